/*
 * Holds the 4×4 transform arithmetic, the layer tree, and the transaction flag stack. A layer owns
 * its sublayers through shared pointers and keeps only a raw back pointer to its superlayer. Every
 * effective change calls changed(), which climbs to the root and asks the root's host view to
 * redraw. Transactions are a static stack of flags, one for each open transaction.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/View.h"

namespace ui {

Transform3D Transform3D::makeRotation(double angle, double x, double y, double z) {
  const double len = std::sqrt(x * x + y * y + z * z);
  // A zero-length or NaN axis gives the identity.
  if (!(len > 0)) return {};
  x /= len;
  y /= len;
  z /= len;
  // Rodrigues' rotation in row-vector form. A quarter turn about (0,0,1) gives m11 = 0, m12 = 1
  // and m21 = -1, so (1,0) maps to (0,1).
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  Transform3D r;
  r.m11 = t * x * x + c;
  r.m12 = t * x * y + s * z;
  r.m13 = t * x * z - s * y;
  r.m21 = t * x * y - s * z;
  r.m22 = t * y * y + c;
  r.m23 = t * y * z + s * x;
  r.m31 = t * x * z + s * y;
  r.m32 = t * y * z - s * x;
  r.m33 = t * z * z + c;
  return r;
}

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz) {
  Transform3D t;
  // The translation sits in the fourth row because points are row vectors.
  t.m41 = tx;
  t.m42 = ty;
  t.m43 = tz;
  return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz) {
  Transform3D t;
  t.m11 = sx;
  t.m22 = sy;
  t.m33 = sz;
  return t;
}

// Computes this × b; with row vectors, this applies first. Scale 2 concatenated with translation 5
// maps x = 1 to 7.
Transform3D Transform3D::concat(const Transform3D& b) const {
  const double a[4][4] = {
      {m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}};
  const double bb[4][4] = {{b.m11, b.m12, b.m13, b.m14},
                           {b.m21, b.m22, b.m23, b.m24},
                           {b.m31, b.m32, b.m33, b.m34},
                           {b.m41, b.m42, b.m43, b.m44}};
  double r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[i][k] * bb[k][j];
      r[i][j] = sum;
    }
  return {r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3],
          r[2][0], r[2][1], r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]};
}

Layer::~Layer() {
  // Clears the back pointers so sublayers that outlive this layer do not point at it.
  for (auto& sub : sublayers_) sub->superlayer_ = nullptr;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
  insertSublayer(std::move(layer), sublayers_.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
  // A null layer or the layer itself is rejected.
  if (!layer || layer.get() == this) return;
  // The extra reference keeps the layer alive while it is removed from its old superlayer, which
  // may hold its only owner.
  auto keep = layer;
  layer->removeFromSuperlayer();
  // The index counts the list after that removal and is clamped to the end.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
  layer->superlayer_ = this;
  changed();
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (!parent) return;
  // Keeps this layer alive after the parent drops its owning pointer. It requires the layer to be
  // owned by a shared_ptr, which holds while it has a parent.
  auto keep = shared_from_this();
  auto& list = parent->sublayers_;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const std::shared_ptr<Layer>& l) { return l.get() == this; }),
             list.end());
  superlayer_ = nullptr;
  // The parent is notified because this layer no longer reaches the root.
  parent->changed();
}

void Layer::setBounds(const gfx::Rect& bounds) {
  set(bounds_, bounds);
}

void Layer::setPosition(const gfx::Point& position) {
  set(position_, position);
}

// Position (50,30) with bounds 20×10 gives (40,25,20,10); the transform is ignored.
gfx::Rect Layer::frame() const {
  return {position_.x - bounds_.width() / 2, position_.y - bounds_.height() / 2, bounds_.width(),
          bounds_.height()};
}

// Negative sizes are standardised first. The bounds keep their origin and take the new size, and a
// single changed() covers both properties.
void Layer::setFrame(const gfx::Rect& frame) {
  const gfx::Rect f = frame.standardized();
  const gfx::Rect bounds{bounds_.origin.x, bounds_.origin.y, f.size.width, f.size.height};
  const gfx::Point position{f.midX(), f.midY()};
  if (bounds == bounds_ && position == position_) return;
  bounds_ = bounds;
  position_ = position;
  changed();
}

void Layer::setTransform(const Transform3D& transform) {
  set(transform_, transform);
}

void Layer::setContents(std::shared_ptr<const gfx::Bitmap> contents) {
  set(contents_, std::move(contents));
}

void Layer::setBackgroundColor(std::optional<gfx::Color> color) {
  set(backgroundColor_, color);
}

void Layer::setOpacity(float opacity) {
  set(opacity_, opacity);
}

void Layer::setHidden(bool hidden) {
  set(hidden_, hidden);
}

void Layer::changed() {
  const Layer* l = this;
  while (l->superlayer_) l = l->superlayer_;
  // Only the root's host view is asked to redraw; a tree with no host at its root redraws nothing.
  if (l->hostView_) l->hostView_->setNeedsDisplay(true);
}

namespace {
struct TransactionState {
  // One flag for each open transaction; the innermost is at the back.
  std::vector<bool> disable;
};
TransactionState& transactions() {
  static TransactionState state;
  return state;
}
}  // namespace

void Transaction::begin() {
  transactions().disable.push_back(false);
}
void Transaction::commit() {
  // Commit, setDisableActions and disableActions do nothing, or read false, when no transaction is
  // open.
  if (!transactions().disable.empty()) transactions().disable.pop_back();
}
void Transaction::setDisableActions(bool disable) {
  if (!transactions().disable.empty()) transactions().disable.back() = disable;
}
bool Transaction::disableActions() {
  return !transactions().disable.empty() && transactions().disable.back();
}
int Transaction::depth() {
  return static_cast<int>(transactions().disable.size());
}

}  // namespace ui
