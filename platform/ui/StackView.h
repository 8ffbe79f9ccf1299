#pragma once
// A stack view: arranged views in a row or a column, in order, a fixed
// spacing apart, aligned along the other axis.
//
// A vertical stack puts its first arranged view at the top; a horizontal
// one at the left. Each arranged view takes its fitting size (constant size
// constraints, else its intrinsic content size); hidden ones are left out.
// The stack's own fitting size (its intrinsic content size) is what the
// views need: the largest width and the sum of the heights and spacings of a
// column. Laid out in less room than that, views without a fixed size give
// way; a view whose size is fixed by a constraint and does not fit is a
// ConstraintError, unless it has fitted at an earlier layout (the stack has
// shrunk since): then the views keep their sizes past the stack's edges, and
// the conflict is reported once on stderr (see Constraint.h). Arranging, spacing and orientation
// changes mark the stack and its ancestors for layout; a view hidden or shown takes effect at the
// stack's next layout. Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/Constraint.h"
#include "platform/ui/View.h"

namespace ui {

enum class UserInterfaceLayoutOrientation : int { horizontal = 0, vertical = 1 };

class StackView : public View {
 public:
  explicit StackView(const gfx::Rect& frame = {});
  ~StackView() override;

  // A stack of the views (horizontal, as a new stack is).
  static std::shared_ptr<StackView> stackViewWithViews(
      const std::vector<std::shared_ptr<View>>& views);

  UserInterfaceLayoutOrientation orientation() const { return orientation_; }
  void setOrientation(UserInterfaceLayoutOrientation orientation);
  // Across the stack: centerX, left/leading or right/trailing for a column;
  // centerY, top or bottom for a row. Default centerY (a row's centre).
  LayoutAttribute alignment() const { return alignment_; }
  void setAlignment(LayoutAttribute alignment);
  // Points between neighbouring views (default 8).
  double spacing() const { return spacing_; }
  void setSpacing(double spacing);

  // Appends the view to the arranged views (and to the subviews); it is
  // laid out by the stack from now on.
  void addArrangedSubview(std::shared_ptr<View> view);
  void insertArrangedSubview(std::shared_ptr<View> view, std::size_t index);
  // Stops arranging the view (it stays a subview, as in the usual toolkit).
  void removeArrangedSubview(const View& view);
  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }

  // What the visible arranged views need, with the spacing between them.
  gfx::Size fittingSize() const;
  // What the views whose size constraints fix it need, with the spacing.
  gfx::Size minimumSize() const;

  gfx::Size intrinsicContentSize() const override;
  void layout() override;
  void willRemoveSubview(View& subview) override;

 private:
  void invalidate();

  std::vector<std::shared_ptr<View>> arranged_;
  UserInterfaceLayoutOrientation orientation_ = UserInterfaceLayoutOrientation::horizontal;
  LayoutAttribute alignment_ = LayoutAttribute::centerY;
  double spacing_ = 8;
};

}  // namespace ui
