/*
 * Owns a Cairo ARGB32 image surface: of() sizes it from an Image and draws the image in through a
 * CairoContext, pixel() reads single pixels straight from the surface memory, and writePNG encodes
 * it. A surface that Cairo rejects is replaced by a 0×0 one, so the bitmap reads as empty. The
 * path overload of writePNG opens the file and hands it to the descriptor overload. That overload
 * streams Cairo's encoder output through writePngBytesTo, which keeps the first errno.
 */
#include "platform/graphics/Bitmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    // With both sides at 0, pixel() answers transparent for every coordinate and writePNG reports
    // an empty picture.
    width_ = height_ = 0;
    surface_.reset(dl::cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0),
                   dl::cairo_surface_destroy);
  }
}

double Bitmap::pixelsFor(double points, double scale) {
  // For example, 10.2 points at scale 2 give 20.4, which ceils to 21. Zero, negative and NaN
  // products all give 0, because n > 0 is false for each of them.
  const double n = std::ceil(points * scale);
  return n > 0 ? n : 0;
}

namespace {
int sidePixels(double points, double scale) {
  const double n = Bitmap::pixelsFor(points, scale);
  // Clamping before the int cast keeps huge or infinite sizes from overflowing int; 1000000 is
  // above kMaxSide, so the constructor ends up with an empty bitmap.
  return n > 1e6 ? 1000000 : static_cast<int>(n);  // beyond Cairo's limit: empty
}
}  // namespace

Bitmap Bitmap::of(const Image& image, double scale) {
  Bitmap bitmap(sidePixels(image.size().width, scale), sidePixels(image.size().height, scale));
  // The scale is kept even for an empty bitmap, so pixelAtPoint still maps points consistently.
  bitmap.scale_ = scale;
  if (bitmap.width_ > 0 && bitmap.height_ > 0) {
    CairoContext context(bitmap, scale);
    // The rectangle is in points; the context's scale maps it onto the whole pixel grid.
    image.draw(context, Rect{0, 0, image.size().width, image.size().height});
  }
  // Flushes pending drawing into the surface memory before pixel() reads it directly.
  dl::cairo_surface_flush(bitmap.surface());
  return bitmap;
}

Bitmap::Pixel Bitmap::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  cairo_surface_t* s = surface_.get();
  const unsigned char* row =
      dl::cairo_image_surface_get_data(s) + y * dl::cairo_image_surface_get_stride(s);
  std::uint32_t argb;
  // Each pixel is one native-endian 32-bit word with alpha in the top byte. For example,
  // 0x80800000 unpacks to r=128, g=0, b=0, a=128, which is half-transparent red, premultiplied.
  std::memcpy(&argb, row + 4 * x, sizeof argb);
  return {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
          static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
}

Bitmap::Pixel Bitmap::pixelAtPoint(double x, double y) const {
  // For example, the point (1.5, 0.2) at scale 2 reads pixel (3, 0). Negative points floor to
  // negative indices and so read as transparent.
  return pixel(static_cast<int>(std::floor(x * scale_)), static_cast<int>(std::floor(y * scale_)));
}

namespace {
// Where the PNG encoder's bytes go, with the first write error kept: Cairo's
// own file writer answers only that writing failed, not why. Unbuffered: the
// encoder hands over large blocks.
struct PngDescriptor {
  int fd = -1;
  int error = 0;
};

cairo_status_t writePngBytesTo(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<PngDescriptor*>(closure);
  // Loops because write may take only part of the block; a partial write advances data and length.
  while (length > 0) {
    const ssize_t n = ::write(out->fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<unsigned int>(n);
    } else if (n == 0 || errno != EINTR) {
      // Only the first error is kept, since later failures may only follow from it.
      if (out->error == 0) out->error = n == 0 ? EIO : errno;
      return CAIRO_STATUS_WRITE_ERROR;
    }
  }
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

bool Bitmap::writePNG(int fd, std::string* why) const {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  // Checked before Cairo sees the surface, so the reason given is this one rather than an encoder
  // status.
  if (width_ == 0 || height_ == 0) return fail("the picture is empty");
  PngDescriptor out{fd, 0};
  const cairo_status_t status =
      dl::cairo_surface_write_to_png_stream(surface_.get(), writePngBytesTo, &out);
  // The errno kept by the callback takes precedence, because Cairo's status would say only that
  // writing failed.
  if (out.error != 0) return fail(std::strerror(out.error));
  if (status != CAIRO_STATUS_SUCCESS) return fail(dl::cairo_status_to_string(status));
  return true;
}

bool Bitmap::writePNG(const std::string& path, std::string* why) const {
  if (width_ == 0 || height_ == 0) {
    if (why) *why = "the picture is empty";
    return false;
  }
  // Truncates any existing file; the 0666 mode is reduced by the process umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  const bool written = writePNG(fd, why);
  // A late write error may show first on closing.
  if (::close(fd) != 0 && written && errno != EINTR) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  return written;
}

}  // namespace gfx
