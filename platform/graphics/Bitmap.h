#pragma once
// A raster of premultiplied 8-bit RGBA pixels (Cairo ARGB32), for rendering
// images and writing them to PNG.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class Image;

class Bitmap {
 public:
  struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;  // premultiplied by a
    friend bool operator==(const Pixel&, const Pixel&) = default;
  };

  // The most pixels a side can have (Cairo's limit); a bitmap that would be
  // larger, or that memory cannot hold, is empty.
  static constexpr int kMaxSide = 32767;

  // A fully transparent bitmap; negative sizes count as 0.
  Bitmap(int width, int height);

  // The image drawn at `scale` pixels per point into a transparent bitmap
  // of ceil(size × scale) pixels (none for a size of 0 or less).
  static Bitmap of(const Image& image, double scale = 1.0);
  // The pixels that `points` take in of(): ceil(points × scale), 0 for none.
  static double pixelsFor(double points, double scale);

  int width() const { return width_; }
  int height() const { return height_; }
  double scale() const { return scale_; }
  // Transparent outside the bitmap.
  Pixel pixel(int x, int y) const;
  // The pixel under a point given in points (scaled, floored).
  Pixel pixelAtPoint(double x, double y) const;

  // False when the file cannot be written; `why`, when given, then says why
  // in the system's words ("No such file or directory", "No space left on
  // device") or that the bitmap is empty.
  bool writePNG(const std::string& path, std::string* why = nullptr) const;
  // The same into the open descriptor `fd`, from where it stands, every write
  // checked; the descriptor stays open, and what reaches the disk when is
  // for its owner to see to.
  bool writePNG(int fd, std::string* why = nullptr) const;

  cairo_surface_t* surface() const { return surface_.get(); }

 private:
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1.0;
  std::shared_ptr<cairo_surface_t> surface_;
};

}  // namespace gfx
