/*
 * Lays out arranged views in a row or a column. layout takes each visible arranged view's fitting
 * size and shrinks views without a fixed size in proportion when the total is longer than the
 * stack. It narrows views wider than the stack unless they are fixed or have a larger minimum, and
 * places them from the start edge with the spacing between them, origins snapped to device pixels.
 * Overflows go to Constraint::breakAtLayout; a layout with none records the stack's own
 * minimum-size constraints as held. Every setter changes its field and calls invalidate. Arranged
 * views are also subviews, and removing a subview also removes it from arranged_ through
 * willRemoveSubview.
 */
#include "platform/ui/StackView.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {
namespace {

// Lets rounding in sums of sizes pass without counting as overflow.
constexpr double kTolerance = 1e-6;
// What gives way when fixed-size views no longer fit.
constexpr const char* kOverflow = "its arranged views keep their sizes past its edges";

bool vertical(UserInterfaceLayoutOrientation o) {
  return o == UserInterfaceLayoutOrientation::vertical;
}

// Along the stack (main) and across it (cross).
double along(const gfx::Size& s, bool isVertical) {
  // Along the stack: the height in a column, the width in a row; across gives the other.
  return isVertical ? s.height : s.width;
}
double across(const gfx::Size& s, bool isVertical) {
  return isVertical ? s.width : s.height;
}

}  // namespace

StackView::StackView(const gfx::Rect& frame) : View(frame) {}
StackView::~StackView() = default;

std::shared_ptr<StackView> StackView::stackViewWithViews(
    const std::vector<std::shared_ptr<View>>& views) {
  auto stack = std::make_shared<StackView>();
  for (const auto& v : views) stack->addArrangedSubview(v);
  return stack;
}

void StackView::invalidate() {
  // Marks each ancestor as well, since a container's layout may depend on this stack's fitting
  // size.
  for (View* v = this; v; v = v->superview()) v->setNeedsLayout(true);
  setNeedsDisplay(true);
}

void StackView::setOrientation(UserInterfaceLayoutOrientation orientation) {
  // Setting the current value does nothing and does not invalidate.
  if (orientation_ == orientation) return;
  orientation_ = orientation;
  // The centre alignment follows the orientation.
  if (vertical(orientation) && alignment_ == LayoutAttribute::centerY)
    alignment_ = LayoutAttribute::centerX;
  else if (!vertical(orientation) && alignment_ == LayoutAttribute::centerX)
    alignment_ = LayoutAttribute::centerY;
  invalidate();
}

void StackView::setAlignment(LayoutAttribute alignment) {
  if (alignment_ == alignment) return;
  alignment_ = alignment;
  invalidate();
}

void StackView::setSpacing(double spacing) {
  if (spacing_ == spacing) return;
  spacing_ = spacing;
  invalidate();
}

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
  insertArrangedSubview(std::move(view), arranged_.size());
}

void StackView::insertArrangedSubview(std::shared_ptr<View> view, std::size_t index) {
  // Null and the stack itself are ignored.
  if (!view || view.get() == this) return;
  // An already arranged view is taken out first, so inserting moves it; the index counts after
  // removal. For [A,B,C], inserting A at 2 gives [B,C] and then [B,C,A].
  arranged_.erase(std::remove(arranged_.begin(), arranged_.end(), view), arranged_.end());
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  // addSubview is skipped when the view is already a subview.
  if (view->superview() != this) addSubview(view);
  // An index past the end appends.
  index = std::min(index, arranged_.size());
  arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(index), std::move(view));
  invalidate();
}

void StackView::removeArrangedSubview(const View& view) {
  // Matched by address; the stack is invalidated only when a view was actually removed.
  const auto before = arranged_.size();
  arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(),
                                 [&](const std::shared_ptr<View>& v) { return v.get() == &view; }),
                  arranged_.end());
  if (arranged_.size() != before) invalidate();
}

void StackView::willRemoveSubview(View& subview) {
  View::willRemoveSubview(subview);
  // Keeps arranged_ from holding a view that is no longer a subview.
  removeArrangedSubview(subview);
}

// Sums sizes along the stack and takes the largest across it. A column with views 100×20 and 80×30
// and spacing 8 gives {100, 58}; with no visible views, {0, 0}.
gfx::Size StackView::fittingSize() const {
  const bool v = vertical(orientation_);
  double main = 0, cross = 0;
  int count = 0;
  for (const auto& view : arranged_) {
    if (view->isHidden()) continue;
    const gfx::Size s = Constraint::fittingSize(*view);
    main += along(s, v);
    cross = std::max(cross, across(s, v));
    ++count;
  }
  if (count > 1) main += spacing_ * (count - 1);
  return v ? gfx::Size{cross, main} : gfx::Size{main, cross};
}

gfx::Size StackView::minimumSize() const {
  const bool v = vertical(orientation_);
  double main = 0, cross = 0;
  int count = 0;
  for (const auto& view : arranged_) {
    if (view->isHidden()) continue;
    // Same sums as fittingSize, from each view's minimum size instead.
    const gfx::Size s = Constraint::minimumSize(*view);
    main += along(s, v);
    cross = std::max(cross, across(s, v));
    ++count;
  }
  if (count > 1) main += spacing_ * (count - 1);
  return v ? gfx::Size{cross, main} : gfx::Size{main, cross};
}

gfx::Size StackView::intrinsicContentSize() const {
  return fittingSize();
}

void StackView::layout() {
  View::layout();
  const bool v = vertical(orientation_);
  const LayoutAttribute a = alignment_;
  // In a row, the start edge is the attribute at y = 0: top when flipped, bottom otherwise.
  const bool startAligned =
      v ? (a == LayoutAttribute::left || a == LayoutAttribute::leading)
        : (isFlipped() ? a == LayoutAttribute::top : a == LayoutAttribute::bottom);
  const bool endAligned =
      v ? (a == LayoutAttribute::right || a == LayoutAttribute::trailing)
        : (isFlipped() ? a == LayoutAttribute::bottom : a == LayoutAttribute::top);
  const bool centred = a == (v ? LayoutAttribute::centerX : LayoutAttribute::centerY);
  // Any other attribute, such as centerY in a column, throws ConstraintError.
  if (!startAligned && !endAligned && !centred)
    throw ConstraintError(std::string("Unsupported constraint: a ") +
                          (v ? "vertical" : "horizontal") +
                          " stack view cannot align its views by layout attribute " +
                          std::to_string(static_cast<int>(a)));

  std::vector<View*> views;
  std::vector<gfx::Size> sizes;
  double total = 0;
  for (const auto& view : arranged_) {
    if (view->isHidden()) continue;
    views.push_back(view.get());
    sizes.push_back(Constraint::fittingSize(*view));
    total += along(sizes.back(), v);
  }
  // With no visible views, no frames are set and no constraints are recorded as held.
  if (views.empty()) return;
  total += spacing_ * static_cast<double>(views.size() - 1);

  const gfx::Rect b = bounds();
  const double room = along(b.size, v);
  const double width = across(b.size, v);
  const LayoutAttribute mainDimension = v ? LayoutAttribute::height : LayoutAttribute::width;
  const LayoutAttribute crossDimension = v ? LayoutAttribute::width : LayoutAttribute::height;

  // Too little room along the stack: views without a fixed size give way,
  // in proportion to their size. When the fixed ones alone do not fit (and
  // have fitted before: see Constraint), every view keeps its size.
  bool broke = false;
  if (total > room + kTolerance) {
    double flexible = 0;
    std::vector<const Constraint*> fixed;
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (!Constraint::hasFixedSize(*views[i], mainDimension)) {
        flexible += along(sizes[i], v);
      } else {
        const auto by = Constraint::minimumSizeConstraints(*views[i], mainDimension);
        fixed.insert(fixed.end(), by.begin(), by.end());
      }
    }
    const double excess = total - room;
    // The flexible views cannot absorb the excess, so the fixed views' minimum-size constraints
    // are reported through breakAtLayout and every size stays as measured.
    if (flexible < excess - kTolerance) {
      Constraint::breakAtLayout("the arranged views of stack view need " +
                                    std::to_string(total - flexible) + " points along it, it has " +
                                    std::to_string(room),
                                fixed, {}, kOverflow);
      broke = true;
    } else {
      // Each flexible view keeps this fraction of its size. With total 300, room 240 and flexible
      // 200: excess 60, keep 0.7, so 200 becomes 140 and the total is 240.
      const double keep = flexible > 0 ? (flexible - excess) / flexible : 0;
      for (std::size_t i = 0; i < views.size(); ++i) {
        if (Constraint::hasFixedSize(*views[i], mainDimension)) continue;
        double& s = v ? sizes[i].height : sizes[i].width;
        s *= keep;
      }
    }
  }

  // Origins on whole device pixels, so edges and text stay sharp.
  const double scale = backingScaleFactor() > 0 ? backingScaleFactor() : 1;
  auto snap = [scale](double x) { return std::round(x * scale) / scale; };
  double cursor = 0;  // from the start edge: the top of a column, the left of a row
  for (std::size_t i = 0; i < views.size(); ++i) {
    View& view = *views[i];
    gfx::Size s = sizes[i];
    double& crossSize = v ? s.width : s.height;
    // A view wider than the stack is narrowed to it unless a constraint fixes its cross size or
    // its minimum is wider; then it overflows and is reported.
    if (crossSize > width + kTolerance) {
      if (Constraint::hasFixedSize(view, crossDimension) ||
          across(Constraint::minimumSize(view), v) > width + kTolerance) {
        // It keeps its size, aligned as the others are.
        Constraint::breakAtLayout(
            "stack view is " + std::to_string(width) + " points across, an arranged view needs " +
                std::to_string(crossSize),
            Constraint::minimumSizeConstraints(view, crossDimension), {}, kOverflow);
        broke = true;
      } else {
        crossSize = width;
      }
    }
    double crossOrigin = 0;
    // Start alignment leaves the origin at 0.
    if (centred) crossOrigin = (width - crossSize) / 2;
    if (endAligned) crossOrigin = width - crossSize;
    const double mainSize = along(s, v);
    gfx::Rect frame;
    if (v) {
      // An unflipped column counts y from the bottom: in a stack 100 high, a first view 20 high
      // gets y = 80.
      const double y = isFlipped() ? cursor : b.height() - cursor - mainSize;
      // Only origins are snapped; sizes keep their exact values.
      frame = {snap(crossOrigin), snap(y), s.width, s.height};
    } else {
      frame = {snap(cursor), snap(crossOrigin), s.width, s.height};
    }
    view.setFrame(frame);
    // The cursor advances by the unsnapped size, so rounding does not accumulate down the stack.
    cursor += mainSize + spacing_;
  }
  // Only a layout that reported no overflow records the stack's own width and height constraints
  // through noteHeld.
  if (!broke) {
    auto held = Constraint::minimumSizeConstraints(*this, LayoutAttribute::width);
    const auto heights = Constraint::minimumSizeConstraints(*this, LayoutAttribute::height);
    held.insert(held.end(), heights.begin(), heights.end());
    Constraint::noteHeld(held);
  }
}

}  // namespace ui
