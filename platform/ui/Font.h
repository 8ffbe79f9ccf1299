#pragma once
// Fonts: a family, a size in points and a weight, laid out and measured by
// Pango. The system font is DejaVu Sans, the monospaced system font DejaVu
// Sans Mono. Fonts are immutable values shared by pointer. Main thread only.

#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

enum class FontWeight {
  ultraLight,
  thin,
  light,
  regular,
  medium,
  semibold,
  bold,
  heavy,
  black,
};

// The default size of text in controls, in points.
inline constexpr double SystemFontSize = 13;

class Font {
 public:
  static std::shared_ptr<Font> systemFontOfSize(double size);
  static std::shared_ptr<Font> systemFontOfSize(double size, FontWeight weight);
  static std::shared_ptr<Font> boldSystemFontOfSize(double size);
  static std::shared_ptr<Font> monospacedSystemFontOfSize(double size, FontWeight weight);
  // Any installed family; Pango picks the nearest match.
  static std::shared_ptr<Font> fontWithName(const std::string& family, double size,
                                            FontWeight weight = FontWeight::regular);

  Font(std::string family, double size, FontWeight weight);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& familyName() const { return family_; }
  double pointSize() const { return size_; }
  FontWeight weight() const { return weight_; }
  bool isFixedPitch() const;

  // Line metrics in points, from Pango.
  double ascender() const;
  double descender() const;  // positive, below the baseline
  double lineHeight() const;
  // The size of one line of text set in this font.
  gfx::Size sizeOfString(const std::string& text) const;

  // The Pango description (owned by the font).
  const PangoFontDescription* pangoDescription() const { return description_; }

 private:
  std::string family_;
  double size_;
  FontWeight weight_;
  PangoFontDescription* description_;
};

}  // namespace ui
