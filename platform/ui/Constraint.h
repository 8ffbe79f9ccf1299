#pragma once
// Layout constraints: linear relations between attributes of views, the few
// kinds that place a view by its centre and size it by a constant or by a
// multiple of another view's size.
//
// Supported, for views whose translatesAutoresizingMaskIntoConstraints is
// false:
//   view.width|height  ==, <=, >=  constant
//   view.width|height  ==, <=, >=  multiplier × other.width|height + constant
//   view.centerX|centerY  ==  other.centerX|centerY + constant
// where `other` is the view's superview or a sibling (either side of the
// relation). A view's natural size (its intrinsic content size, a stack's
// fitting size) fills in what the constraints leave open, within their
// bounds. A view's superview places it in its layout() (the base View::layout
// runs the resolution); a stack view places its arranged views itself.
//
// Anything else is rejected with a ConstraintError when the constraint is
// made or activated (an unsupported kind, views without a common ancestor),
// and a system that cannot hold at layout time (two different equal sizes, a
// size below a lower bound or above an upper one, a stack narrower than a
// view it must hold) throws a ConstraintError that names the constraints.
// Except after a change of size: when every constraint of the conflict has
// held at an earlier layout, sizes have changed under a system that was
// right (a window made smaller than its content needs, by a window manager
// that ignores its size hints, or none). Then the layout breaks one of them
// and goes on with the rest, and says so once on stderr (once for each set
// of constraints it breaks, however many layouts follow). Every constraint
// is required, so none is weaker by priority; the one that gives way is a
// relation to another view's size or centre before a constant size (a
// window's size reaches the views through such relations), and among those
// alike the one activated last. A stack whose fixed-size views no longer fit
// lets them keep their sizes past its edges.
//
// Constraints refer to their views weakly; active constraints are kept by
// the toolkit until deactivated or until one of their views is gone. Main
// thread only.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;

// Attributes of a view's alignment rectangle (the raw values are the usual
// ones: centerX is 9).
enum class LayoutAttribute : int {
  notAnAttribute = 0,
  left = 1,
  right = 2,
  top = 3,
  bottom = 4,
  leading = 5,
  trailing = 6,
  width = 7,
  height = 8,
  centerX = 9,
  centerY = 10,
  lastBaseline = 11,
  firstBaseline = 12,
};

enum class LayoutRelation : int { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

// A constraint that is not supported, or a system of constraints that cannot
// be satisfied.
class ConstraintError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Constraint : public std::enable_shared_from_this<Constraint> {
 public:
  // firstItem.firstAttribute (relation) multiplier × secondItem.secondAttribute
  // + constant; with no second item (and notAnAttribute), firstItem.attribute
  // (relation) constant. Throws ConstraintError for a kind not supported.
  static std::shared_ptr<Constraint> constraintWithItem(View& firstItem,
                                                        LayoutAttribute firstAttribute,
                                                        LayoutRelation relation, View* secondItem,
                                                        LayoutAttribute secondAttribute,
                                                        double multiplier, double constant);

  // The views, or null once they are gone.
  std::shared_ptr<View> firstItem() const { return first_.lock(); }
  std::shared_ptr<View> secondItem() const { return second_.lock(); }
  LayoutAttribute firstAttribute() const { return firstAttribute_; }
  LayoutAttribute secondAttribute() const { return secondAttribute_; }
  LayoutRelation relation() const { return relation_; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  bool hasSecondItem() const { return hasSecond_; }

  // Activating adds the constraint to the layout of its views (throws
  // ConstraintError when a two-view constraint's views share no ancestor);
  // deactivating removes it. Either marks the views for layout.
  bool isActive() const { return active_; }
  void setActive(bool active);
  // All or none: nothing is activated when one of them cannot be.
  static void activateConstraints(const std::vector<std::shared_ptr<Constraint>>& constraints);
  static void deactivateConstraints(const std::vector<std::shared_ptr<Constraint>>& constraints);

  // The active constraints that name the view (as either item).
  static std::vector<std::shared_ptr<Constraint>> constraintsAffecting(const View& view);

  // "ImageView 0x… .width == 100" and the like, for error messages.
  std::string description() const;

  // --- For the toolkit's layout --------------------------------------------
  // Places the subviews of `view` that are laid out by constraints, from the
  // active constraints. View::layout runs it; a stack view's arranged views
  // are left to the stack.
  static void layoutSubviewsOfView(View& view);
  // The size a view takes when nothing but its own constraints (constants)
  // and its natural size decide: a constant equal size wins, otherwise the
  // natural size (intrinsic content size, 0 where it has none; a stack's
  // fitting size) held within the constant bounds.
  static gfx::Size fittingSize(const View& view);
  // The least size the view can take: what its constant constraints require
  // (an equal or lower bound), 0 where nothing does; for a stack view, what
  // its arranged views require.
  static gfx::Size minimumSize(const View& view);
  // Whether the view has an active constant constraint fixing that
  // dimension (width or height) to an exact value.
  static bool hasFixedSize(const View& view, LayoutAttribute dimension);
  // The active constant constraints that hold up that dimension of the view
  // (equal to, or at least, a constant) and, for a stack view, those of its
  // visible arranged views: what its least size rests on.
  static std::vector<const Constraint*> minimumSizeConstraints(const View& view,
                                                               LayoutAttribute dimension);
  // Records that the constraints held together at a layout.
  static void noteHeld(const std::vector<const Constraint*>& constraints);
  // A layout that cannot meet all of `involved` (`conflict` says how). When
  // one of them has not held at an earlier layout, throws
  // ConstraintError("Unsatisfiable constraints: " + conflict). Otherwise
  // answers the one of `candidates` that gives way (null when there are
  // none; `otherwise` then says what gives way) after reporting the
  // conflict on stderr, once for each such set.
  static const Constraint* breakAtLayout(const std::string& conflict,
                                         const std::vector<const Constraint*>& involved,
                                         const std::vector<const Constraint*>& candidates,
                                         const std::string& otherwise = {});

  Constraint(View& firstItem, LayoutAttribute firstAttribute, LayoutRelation relation,
             View* secondItem, LayoutAttribute secondAttribute, double multiplier, double constant);

 private:
  void check() const;

  std::weak_ptr<View> first_;
  std::weak_ptr<View> second_;
  LayoutAttribute firstAttribute_;
  LayoutAttribute secondAttribute_;
  LayoutRelation relation_;
  double multiplier_;
  double constant_;
  bool hasSecond_;
  bool active_ = false;
  // Set when activated: later activations have higher numbers.
  std::uint64_t order_ = 0;
  // Whether it has held at a layout since it was activated.
  mutable bool held_ = false;
};

// One attribute of a view, to make constraints from (the anchors of the
// view: widthAnchor(view), centerXAnchor(view), ...).
class LayoutAnchor {
 public:
  LayoutAnchor(View& view, LayoutAttribute attribute) : view_(&view), attribute_(attribute) {}
  View& view() const { return *view_; }
  LayoutAttribute attribute() const { return attribute_; }

  // this == other + constant (positions); this == multiplier × other +
  // constant (sizes).
  std::shared_ptr<Constraint> constraintEqualToAnchor(const LayoutAnchor& other,
                                                      double constant = 0) const;
  std::shared_ptr<Constraint> constraintEqualToAnchor(const LayoutAnchor& other, double multiplier,
                                                      double constant) const;
  std::shared_ptr<Constraint> constraintLessThanOrEqualToAnchor(const LayoutAnchor& other,
                                                                double multiplier = 1,
                                                                double constant = 0) const;
  std::shared_ptr<Constraint> constraintGreaterThanOrEqualToAnchor(const LayoutAnchor& other,
                                                                   double multiplier = 1,
                                                                   double constant = 0) const;
  // Sizes only.
  std::shared_ptr<Constraint> constraintEqualToConstant(double constant) const;
  std::shared_ptr<Constraint> constraintLessThanOrEqualToConstant(double constant) const;
  std::shared_ptr<Constraint> constraintGreaterThanOrEqualToConstant(double constant) const;

 private:
  View* view_;
  LayoutAttribute attribute_;
};

inline LayoutAnchor widthAnchor(View& view) {
  return {view, LayoutAttribute::width};
}
inline LayoutAnchor heightAnchor(View& view) {
  return {view, LayoutAttribute::height};
}
inline LayoutAnchor centerXAnchor(View& view) {
  return {view, LayoutAttribute::centerX};
}
inline LayoutAnchor centerYAnchor(View& view) {
  return {view, LayoutAttribute::centerY};
}

}  // namespace ui
