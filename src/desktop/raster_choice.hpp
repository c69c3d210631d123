#pragma once
// How the web view paints page content. WebKit paints it through Skia on the GPU by default.
// A machine with no GPU (no DRM render node), or one whose Mesa is told to draw in software,
// has Mesa's llvmpipe as its GL: it compiles each new kind of drawing (a rounded border, an
// image, text over a translucent card) into machine code with LLVM the first time it is drawn,
// so a page's first frame waits some 150–250 ms of processor time for those compiles, and again
// at each new kind of drawing. Skia's raster path paints the same pages on the processor with no
// such compile, so on such machines the program asks WebKit for it.
//
// Rules:
//   - A WEBKIT_SKIA_ENABLE_CPU_RENDERING already in the environment is the user's choice and is
//     left as it is, whatever its value.
//   - A machine with a render node keeps WebKit's own choice, unless LIBGL_ALWAYS_SOFTWARE tells
//     Mesa to draw in software there too.
//   - Applied before GTK starts, so no other thread reads the environment meanwhile, and the web
//     processes WebKit spawns inherit it.

#include <filesystem>
#include <string_view>

namespace dorvant::desktop {

inline constexpr const char* kProcessorRasterVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

enum class Raster { kWebKitDefault, kProcessor };

// The choice for a machine: whether it has a DRM render node, and the value of Mesa's
// LIBGL_ALWAYS_SOFTWARE (empty when unset; Mesa reads "1", "true", "y" and "yes", in any case,
// as on).
Raster choose_raster(bool has_render_node, std::string_view libgl_always_software);

// True when `dri` (normally /dev/dri) holds a render node ("renderD128" and on).
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

// Reads the machine and sets kProcessorRasterVariable to "1" for Raster::kProcessor, by the
// rules above; returns the choice it made (kWebKitDefault when the variable was already set).
Raster apply_raster_choice(const std::filesystem::path& dri = "/dev/dri");

}  // namespace dorvant::desktop
