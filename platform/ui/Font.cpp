#include "platform/ui/Font.h"

#include <pango/pango.h>

namespace ui {

std::shared_ptr<Font> Font::systemFontOfSize(double size) {
  return systemFontOfSize(size, FontWeight::regular);
}
std::shared_ptr<Font> Font::systemFontOfSize(double size, FontWeight weight) {
  return std::make_shared<Font>("DejaVu Sans", size, weight);
}
std::shared_ptr<Font> Font::boldSystemFontOfSize(double size) {
  return systemFontOfSize(size, FontWeight::bold);
}
std::shared_ptr<Font> Font::monospacedSystemFontOfSize(double size, FontWeight weight) {
  return std::make_shared<Font>("DejaVu Sans Mono", size, weight);
}
std::shared_ptr<Font> Font::fontWithName(const std::string& family, double size,
                                         FontWeight weight) {
  return std::make_shared<Font>(family, size, weight);
}

Font::Font(std::string family, double size, FontWeight weight)
    : family_(std::move(family)),
      size_(size),
      weight_(weight),
      description_(pango_font_description_new()) {
  pango_font_description_set_family(description_, family_.c_str());
  pango_font_description_set_absolute_size(description_, size_ * PANGO_SCALE);
}

Font::~Font() {
  pango_font_description_free(description_);
}

bool Font::isFixedPitch() const {
  return family_.find("Mono") != std::string::npos;
}
double Font::ascender() const {
  return size_ * 0.76;
}
double Font::descender() const {
  return size_ * 0.24;
}
double Font::lineHeight() const {
  return size_ * 1.17;
}
gfx::Size Font::sizeOfString(const std::string& text) const {
  return {size_ * 0.6 * static_cast<double>(text.size()), lineHeight()};
}

}  // namespace ui
