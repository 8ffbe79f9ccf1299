#include "platform/ui/detail/Drawing.h"

#include <algorithm>
#include <cmath>

#include "platform/dl/Cairo.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace ui {
namespace detail {

gfx::Transform toSuperview(const View& view) {
  const gfx::Rect& f = view.frame();
  const bool superFlipped = view.superview() ? view.superview()->isFlipped() : false;
  if (view.isFlipped() != superFlipped) {
    return {1, 0, 0, -1, f.origin.x, f.origin.y + f.size.height};
  }
  return gfx::Transform::translation(f.origin.x, f.origin.y);
}

gfx::Transform toWindow(const View& view) {
  gfx::Transform t;
  for (const View* v = &view; v; v = v->superview()) t = toSuperview(*v).after(t);
  return t;
}

gfx::Transform inverted(const gfx::Transform& t) {
  const double det = t.a * t.d - t.b * t.c;
  if (det == 0) return {};
  const double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
  return {a, b, c, d, -(a * t.tx + c * t.ty), -(b * t.tx + d * t.ty)};
}

gfx::Path rectPath(const gfx::Rect& r) {
  gfx::Path path;
  path.moveTo({r.minX(), r.minY()});
  path.lineTo({r.maxX(), r.minY()});
  path.lineTo({r.maxX(), r.maxY()});
  path.lineTo({r.minX(), r.maxY()});
  path.closePath();
  return path;
}

gfx::Rect onWholeDevicePixels(gfx::Context& context, const gfx::Rect& rect) {
  cairo_t* cr = context.cairoContext();
  if (!cr) return rect;
  cairo_matrix_t m;
  dl::cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return rect;
  const double x = std::round(m.xx * rect.minX() + m.x0);
  const double y = std::round(m.yy * rect.minY() + m.y0);
  const double width = std::max(1.0, std::round(m.xx * rect.width()));
  const double height = std::max(1.0, std::round(m.yy * rect.height()));
  return {(x - m.x0) / m.xx, (y - m.y0) / m.yy, width / m.xx, height / m.yy};
}

gfx::Path roundedRectPath(const gfx::Rect& r, double radius) {
  radius = std::min({radius, r.width() / 2, r.height() / 2});
  if (!(radius > 0)) return rectPath(r);
  // Quarter circles as cubic curves.
  const double k = radius * 0.5522847498;
  const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  gfx::Path p;
  p.moveTo({x0 + radius, y0});
  p.lineTo({x1 - radius, y0});
  p.curveTo({x1, y0 + radius}, {x1 - radius + k, y0}, {x1, y0 + radius - k});
  p.lineTo({x1, y1 - radius});
  p.curveTo({x1 - radius, y1}, {x1, y1 - radius + k}, {x1 - radius + k, y1});
  p.lineTo({x0 + radius, y1});
  p.curveTo({x0, y1 - radius}, {x0 + radius - k, y1}, {x0, y1 - radius + k});
  p.lineTo({x0, y0 + radius});
  p.curveTo({x0 + radius, y0}, {x0, y0 + radius - k}, {x0 + radius - k, y0});
  p.closePath();
  return p;
}

bool beginAlpha(gfx::Context& context, double alpha) {
  cairo_t* cr = context.cairoContext();
  if (!cr || alpha >= 1) return false;
  dl::cairo_push_group(cr);
  context.saveState();
  return true;
}

void endAlpha(gfx::Context& context, double alpha) {
  cairo_t* cr = context.cairoContext();
  context.restoreState();
  dl::cairo_pop_group_to_source(cr);
  dl::cairo_paint_with_alpha(cr, alpha < 0 ? 0 : alpha);
}

TopDown::TopDown(gfx::Context& context, bool flipped, double height) : context_(context) {
  context_.saveState();
  if (!flipped) context_.concat({1, 0, 0, -1, 0, height});
}

TopDown::~TopDown() {
  context_.restoreState();
}

namespace {

void clipTo(gfx::Context& context, const gfx::Rect& rect) {
  if (cairo_t* cr = context.cairoContext()) {
    dl::cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    dl::cairo_clip(cr);
  }
}

// Where to draw a bitmap meant for `dest`. One that has exactly the pixels
// `dest` covers on the device, drawn upright and unturned (the user space is
// a scale and a translation of the device's), goes to the nearest whole
// device pixel: resampled at a fraction of a pixel its edges would blur.
// Anything else (a turned layer, contents of another density, a context
// without pixels) is drawn where it is.
gfx::Rect onDevicePixels(gfx::Context& context, const gfx::Bitmap& bitmap, const gfx::Rect& dest) {
  cairo_t* cr = context.cairoContext();
  if (!cr) return dest;
  cairo_matrix_t m;
  dl::cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return dest;
  constexpr double kSamePixels = 1e-6;
  if (std::fabs(dest.width() * m.xx - bitmap.width()) > kSamePixels ||
      std::fabs(dest.height() * m.yy - bitmap.height()) > kSamePixels)
    return dest;
  const double x = m.xx * dest.minX() + m.x0;
  const double y = m.yy * dest.minY() + m.y0;
  return {dest.minX() + (std::round(x) - x) / m.xx, dest.minY() + (std::round(y) - y) / m.yy,
          dest.width(), dest.height()};
}

// Whether the view's bounds lie wholly outside the clip (both in the user
// space of the view's superview): a pass that repaints part of a window
// skips the views it cannot touch, since each is clipped to its bounds.
bool outsideClip(gfx::Context& context, const View& view) {
  cairo_t* cr = context.cairoContext();
  if (!cr) return false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  dl::cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  const gfx::Transform t = toSuperview(view);
  const gfx::Rect b = view.bounds();
  const gfx::Point p = t.apply({b.minX(), b.minY()}), q = t.apply({b.maxX(), b.maxY()});
  return std::max(p.x, q.x) <= x1 || std::min(p.x, q.x) >= x2 || std::max(p.y, q.y) <= y1 ||
         std::min(p.y, q.y) >= y2;
}

}  // namespace

void drawViewContent(View& view, gfx::Context& context) {
  const gfx::Rect bounds = view.bounds();
  const bool flipped = view.isFlipped();
  context.saveState();
  clipTo(context, bounds);
  if (const auto& layer = view.layer()) {
    if (!layer->isHidden()) layer->renderOwnContent(context, flipped);
  }
  {
    gfx::ContextScope scope(&context);
    context.saveState();
    view.draw(bounds);
    context.restoreState();
  }
  if (const auto& layer = view.layer()) {
    if (!layer->isHidden()) layer->renderSublayers(context, flipped);
  }
  // A copy: drawing code must not change the tree, but be safe if it does.
  const auto subviews = view.subviews();
  for (const auto& sub : subviews) drawView(*sub, context);
  context.restoreState();
}

void drawView(View& view, gfx::Context& context) {
  if (view.isHidden() || !(view.alphaValue() > 0) || outsideClip(context, view)) return;
  const double alpha = view.alphaValue();
  const bool grouped = beginAlpha(context, alpha);
  context.saveState();
  context.concat(toSuperview(view));
  drawViewContent(view, context);
  context.restoreState();
  if (grouped) endAlpha(context, alpha);
}

}  // namespace detail

void Layer::render(gfx::Context& context, bool flipped) const {
  if (hidden_ || !(opacity_ > 0)) return;
  const bool grouped = detail::beginAlpha(context, opacity_);
  context.saveState();
  context.translate(position_.x, position_.y);
  if (!transform_.isIdentity()) context.concat(transform_.affine());
  context.translate(-(bounds_.minX() + bounds_.width() / 2),
                    -(bounds_.minY() + bounds_.height() / 2));
  renderOwnContent(context, flipped);
  renderSublayers(context, flipped);
  context.restoreState();
  if (grouped) detail::endAlpha(context, opacity_);
}

void Layer::renderOwnContent(gfx::Context& context, bool flipped) const {
  const gfx::Rect b = bounds_.standardized();
  if (backgroundColor_ && backgroundColor_->alpha > 0) {
    context.saveState();
    context.setFillColor(*backgroundColor_);
    context.fillPath(detail::rectPath(b));
    context.restoreState();
  }
  if (contents_ && contents_->width() > 0 && contents_->height() > 0 && !b.isEmpty()) {
    // Contents show upright: the bitmap's first row at the top on screen.
    context.saveState();
    if (!flipped) context.concat({1, 0, 0, -1, 0, b.minY() + b.maxY()});
    context.drawBitmap(*contents_, detail::onDevicePixels(context, *contents_, b));
    context.restoreState();
  }
}

void Layer::renderSublayers(gfx::Context& context, bool flipped) const {
  const auto sublayers = sublayers_;
  for (const auto& sub : sublayers) sub->render(context, flipped);
}

}  // namespace ui
