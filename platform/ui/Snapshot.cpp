#include "platform/ui/Snapshot.h"

#include <cmath>

#include "platform/ui/View.h"

namespace ui {
namespace {
double& headlessScale() {
  static double scale = 1.0;
  return scale;
}
}  // namespace

double headlessBackingScaleFactor() {
  return headlessScale();
}
void setHeadlessBackingScaleFactor(double scale) {
  headlessScale() = scale;
}

gfx::Bitmap snapshot(View& view, double scale) {
  const gfx::Rect b = view.bounds();
  gfx::Bitmap bitmap(static_cast<int>(std::ceil(b.width() * scale)),
                     static_cast<int>(std::ceil(b.height() * scale)));
  return bitmap;
}

}  // namespace ui
