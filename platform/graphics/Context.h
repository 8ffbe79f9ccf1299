#pragma once
// Graphics contexts. A context fills and strokes paths in its current fill
// and stroke colours under an affine transform, saves and restores that
// state, and draws images into rectangles. Each thread has one current
// context (or none); drawing code reaches it through Context::current().
//
// User space has its origin at the top left with y growing downward, the
// orientation of raster images; an unflipped image is turned upright when
// it is drawn (see Image).

#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace gfx {

class Bitmap;
class Path;

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This transform applied after `first`.
  Transform after(const Transform& first) const;
  static Transform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static Transform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  friend bool operator==(const Transform&, const Transform&) = default;
};

class Context {
 public:
  Context() = default;
  virtual ~Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The calling thread's current context, or null.
  static Context* current();
  static void setCurrent(Context* context);

  const Color& fillColor() const { return state_.fill; }
  const Color& strokeColor() const { return state_.stroke; }
  void setFillColor(const Color& color);
  void setStrokeColor(const Color& color);

  // The transform from user space to the context's device space.
  const Transform& transform() const { return state_.ctm; }
  // Concatenates t: user points go through t first, then the old transform.
  void concat(const Transform& t);
  void translate(double dx, double dy) { concat(Transform::translation(dx, dy)); }
  void scale(double sx, double sy) { concat(Transform::scaling(sx, sy)); }

  void saveState();
  void restoreState();  // ignored when nothing is saved

  void fillPath(const Path& path);
  void strokePath(const Path& path);
  // The bitmap scaled to fill dest (in user space), smoothly filtered.
  void drawBitmap(const Bitmap& bitmap, const Rect& dest);

  // The native drawing context behind this one, if it has one.
  virtual cairo_t* cairoContext() { return nullptr; }

 protected:
  struct State {
    Color fill = Color::black();
    Color stroke = Color::black();
    Transform ctm;
  };
  const State& state() const { return state_; }

  virtual void doFill(const Path& path) = 0;
  virtual void doStroke(const Path& path) = 0;
  virtual void doDrawBitmap(const Bitmap& bitmap, const Rect& dest) = 0;
  // Hooks for backends that mirror the state; the base keeps it already.
  virtual void onSetFillColor(const Color&) {}
  virtual void onSetStrokeColor(const Color&) {}
  virtual void onConcat(const Transform&) {}
  virtual void onSave() {}
  virtual void onRestore() {}

 private:
  State state_;
  std::vector<State> saved_;
};

// Makes a context current on this thread for the scope, then puts back the
// one that was current before.
class ContextScope {
 public:
  explicit ContextScope(Context* context) : previous_(Context::current()) {
    Context::setCurrent(context);
  }
  ~ContextScope() { Context::setCurrent(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  Context* previous_;
};

}  // namespace gfx
