#pragma once
// How the window paints. WebKit paints page content through Skia on the GPU by default and
// composites the page's layers with GL, and GTK opens GL on the display at its start. A machine
// with no GPU (no DRM render node), or one whose Mesa is told to draw in software, has Mesa's
// llvmpipe as its GL: loading it links LLVM into the process (tens of milliseconds of symbol
// lookups before the window can open), and it compiles each new kind of drawing or compositing
// (a rounded border, an image, text over a translucent card) into machine code the first time,
// so a page's first frame waited hundreds of milliseconds of processor time. On such machines
// the program paints the soonest way there is without a GPU: Skia paints on the processor, the
// page is drawn without accelerated compositing (the web views' hardware acceleration policy
// "never"), and GTK opens no GL at all (GDK_GL=disable). The pages are the same; only a blur
// behind a translucent toast is not drawn.
//
// Rules:
//   - A WEBKIT_SKIA_ENABLE_CPU_RENDERING already in the environment is the user's choice: the
//     program then changes nothing, whatever its value.
//   - A GDK_GL already in the environment is left as it is.
//   - A machine with a render node keeps WebKit's and GTK's own choices, unless
//     LIBGL_ALWAYS_SOFTWARE tells Mesa to draw in software there too.
//   - Applied before GTK starts, so no other thread reads the environment meanwhile, and the web
//     processes WebKit spawns inherit it.

#include <filesystem>
#include <string_view>

namespace dorvant::desktop {

inline constexpr const char* kProcessorRasterVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
inline constexpr const char* kGdkGlVariable = "GDK_GL";

enum class Raster { kWebKitDefault, kProcessor };

// The choice for a machine: whether it has a DRM render node, and the value of Mesa's
// LIBGL_ALWAYS_SOFTWARE (empty when unset; Mesa reads "1", "true", "y" and "yes", in any case,
// as on).
Raster choose_raster(bool has_render_node, std::string_view libgl_always_software);

// True when `dri` (normally /dev/dri) holds a render node ("renderD128" and on).
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

// Reads the machine and, for Raster::kProcessor, sets kProcessorRasterVariable to "1" and
// kGdkGlVariable to "disable" by the rules above; returns the choice it made (kWebKitDefault when
// kProcessorRasterVariable was already set). The shell draws its web views without accelerated
// compositing for Raster::kProcessor.
Raster apply_raster_choice(const std::filesystem::path& dri = "/dev/dri");

}  // namespace dorvant::desktop
