#pragma once
// Layers: a tree of rectangles that show a bitmap, a background colour and an
// opacity, under a transform about their centre. A view that wants a layer
// gets a backing layer; sublayers added to it draw above the view's own
// drawing, later sublayers above earlier ones.
//
// Geometry: a layer's `position` is its centre in its superlayer's
// coordinates, its `bounds` its own rectangle. A layer's coordinates have the
// orientation of the view it belongs to (y down in a flipped view, y up in a
// plain one), so a positive rotation about z turns clockwise on screen in a
// flipped view. Contents are shown upright, scaled to fill the bounds;
// contents with exactly the bounds' pixels on the device, shown unturned,
// are drawn on the nearest whole device pixel (sharp at a fractional
// origin; the layer's geometry is unchanged).
//
// There is no implicit animation: every change shows at the next redraw.
// Transactions group changes and carry the "disable actions" flag that code
// written for animated layers sets. Main thread only.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class View;

// A 4 × 4 transform acting on row vectors (x, y, z, 1): x' = x m11 + y m21 +
// z m31 + m41, and so on. Only its x/y part (m11, m12, m21, m22, m41, m42)
// affects drawing; z is kept for completeness.
struct Transform3D {
  double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
  double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
  double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
  double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

  static Transform3D identity() { return {}; }
  // A rotation by `angle` radians about the axis (x, y, z), counter-clockwise
  // when looking down the axis towards the origin.
  static Transform3D makeRotation(double angle, double x, double y, double z);
  static Transform3D makeTranslation(double tx, double ty, double tz);
  static Transform3D makeScale(double sx, double sy, double sz);
  // This transform followed by `then`.
  Transform3D concat(const Transform3D& then) const;
  bool isIdentity() const { return *this == Transform3D{}; }
  // The x/y part as a 2-D affine transform.
  gfx::Transform affine() const { return {m11, m12, m21, m22, m41, m42}; }

  friend bool operator==(const Transform3D&, const Transform3D&) = default;
};

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }
  Layer() = default;
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // Sublayers, back to front. Adding a layer that has a superlayer moves it.
  void addSublayer(std::shared_ptr<Layer> layer);
  void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
  void removeFromSuperlayer();
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  Layer* superlayer() const { return superlayer_; }

  const gfx::Rect& bounds() const { return bounds_; }
  void setBounds(const gfx::Rect& bounds);
  // The centre of the layer in its superlayer's coordinates.
  const gfx::Point& position() const { return position_; }
  void setPosition(const gfx::Point& position);
  // The untransformed rectangle in the superlayer's coordinates; setting it
  // sets the bounds' size and the position.
  gfx::Rect frame() const;
  void setFrame(const gfx::Rect& frame);

  // Applied about the layer's centre.
  const Transform3D& transform() const { return transform_; }
  void setTransform(const Transform3D& transform);

  // A bitmap shown scaled to the bounds (its pixel density is its own
  // business: a 2× bitmap on a 1-point bounds shows sharp at scale 2).
  const std::shared_ptr<const gfx::Bitmap>& contents() const { return contents_; }
  void setContents(std::shared_ptr<const gfx::Bitmap> contents);

  const std::optional<gfx::Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<gfx::Color> color);

  float opacity() const { return opacity_; }
  void setOpacity(float opacity);

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);

  // The view this layer backs, if it is a view's backing layer.
  View* hostView() const { return hostView_; }

  // Draws this layer and its sublayers with the context's user space set to
  // the superlayer's coordinates; `flipped` is the orientation of those
  // coordinates (true: y down). Used by the toolkit's drawing pass.
  void render(gfx::Context& context, bool flipped) const;
  // Draws only the background and contents, in the layer's own coordinates.
  void renderOwnContent(gfx::Context& context, bool flipped) const;
  // Draws the sublayers, in the layer's own coordinates.
  void renderSublayers(gfx::Context& context, bool flipped) const;

 private:
  friend class View;
  void changed();
  // Sets a property, telling of the change only when the value changes.
  template <class T, class V>
  void set(T& property, V&& value) {
    if (property == value) return;
    property = std::forward<V>(value);
    changed();
  }

  std::vector<std::shared_ptr<Layer>> sublayers_;
  Layer* superlayer_ = nullptr;
  View* hostView_ = nullptr;
  gfx::Rect bounds_;
  gfx::Point position_;
  Transform3D transform_;
  std::shared_ptr<const gfx::Bitmap> contents_;
  std::optional<gfx::Color> backgroundColor_;
  float opacity_ = 1.0f;
  bool hidden_ = false;
};

// Groups layer changes. Our layers never animate implicitly, so a transaction
// only records the flag; changes show at once either way. Nesting is allowed;
// the flag belongs to the innermost open transaction. Main thread only.
class Transaction {
 public:
  static void begin();
  static void commit();  // ignored when none is open
  static void setDisableActions(bool disable);
  static bool disableActions();
  // How many transactions are open.
  static int depth();
};

}  // namespace ui
