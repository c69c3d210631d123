/*
 * Probes the DRM folder and the environment, passes both to a decision function that touches
 * neither, and writes variables only when that picks the processor.
 */
#include "desktop/raster_choice.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

namespace dorvant::desktop {
namespace {

bool mesa_reads_as_on(std::string_view value) {
  std::string lower(value);
  // The unsigned char parameter keeps negative chars out of tolower, where they are undefined;
  // "YES" becomes "yes" and matches.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 4> kOn{"1", "true", "y", "yes"};
  return std::find(kOn.begin(), kOn.end(), lower) != kOn.end();
}

}  // namespace

Raster choose_raster(bool render_node, std::string_view libgl_always_software) {
  if (!render_node || mesa_reads_as_on(libgl_always_software)) return Raster::kProcessor;
  return Raster::kWebKitDefault;
}

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  // A missing or unreadable folder sets ec instead of throwing and counts as no render node, as
  // does one holding only "card0".
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

Raster apply_raster_choice(const std::filesystem::path& dri) {
  if (std::getenv(kProcessorRasterVariable) != nullptr) return Raster::kWebKitDefault;
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Null becomes empty text because a string_view cannot be built from a null pointer.
  const Raster choice = choose_raster(has_render_node(dri), software ? software : "");
  if (choice == Raster::kProcessor) {
    ::setenv(kProcessorRasterVariable, "1", 0);
    ::setenv(kGdkGlVariable, "disable", 0);
  }
  return choice;
}

}  // namespace dorvant::desktop
