#pragma once
// Pictures and cairo, for the printing code that draws with it (PDF and picture receipts).
// Only those sources include this header: it brings in cairo.h.

#include <cairo.h>

#include <memory>

#include "devices/printing/escpos_raster.hpp"

namespace dorvant::printing {

struct CairoRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoRelease>;
using CairoContext = std::unique_ptr<cairo_t, CairoRelease>;

// The picture laid on white as an opaque RGB image surface; null when cairo refuses the size.
CairoSurface opaque_surface(const PixelImage& image);

// The red channel of an opaque image surface as 8-bit grey (black text on white stays exact).
PixelImage grey_of(cairo_surface_t* surface);

}  // namespace dorvant::printing
