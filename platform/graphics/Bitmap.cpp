#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dl/Cairo.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Image.h"

namespace gfx {

Bitmap::Bitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      surface_(dl::cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_),
               dl::cairo_surface_destroy) {
  // Cairo refuses sizes beyond its limit (32767 pixels a side) or memory;
  // such a bitmap is empty rather than one that cannot be read.
  if (dl::cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) {
    width_ = height_ = 0;
    surface_.reset(dl::cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0),
                   dl::cairo_surface_destroy);
  }
}

double Bitmap::pixelsFor(double points, double scale) {
  const double n = std::ceil(points * scale);
  return n > 0 ? n : 0;
}

namespace {
int sidePixels(double points, double scale) {
  const double n = Bitmap::pixelsFor(points, scale);
  return n > 1e6 ? 1000000 : static_cast<int>(n);  // beyond Cairo's limit: empty
}
}  // namespace

Bitmap Bitmap::of(const Image& image, double scale) {
  Bitmap bitmap(sidePixels(image.size().width, scale), sidePixels(image.size().height, scale));
  bitmap.scale_ = scale;
  if (bitmap.width_ > 0 && bitmap.height_ > 0) {
    CairoContext context(bitmap, scale);
    image.draw(context, Rect{0, 0, image.size().width, image.size().height});
  }
  dl::cairo_surface_flush(bitmap.surface());
  return bitmap;
}

Bitmap::Pixel Bitmap::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  cairo_surface_t* s = surface_.get();
  const unsigned char* row =
      dl::cairo_image_surface_get_data(s) + y * dl::cairo_image_surface_get_stride(s);
  std::uint32_t argb;
  std::memcpy(&argb, row + 4 * x, sizeof argb);
  return {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
          static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
}

Bitmap::Pixel Bitmap::pixelAtPoint(double x, double y) const {
  return pixel(static_cast<int>(std::floor(x * scale_)), static_cast<int>(std::floor(y * scale_)));
}

bool Bitmap::writePNG(const std::string& path) const {
  if (width_ == 0 || height_ == 0) return false;
  return dl::cairo_surface_write_to_png(surface_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace gfx
