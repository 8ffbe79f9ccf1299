/*
 * Keeps one process-wide list of active layout constraints and uses it to place the subviews of a
 * view. A constraint holds its views weakly and must name width, height or a centre, tied either
 * to a constant or to the same attribute of a view in the same tree. Bounds collects the equal,
 * lower and upper limits on one quantity and finds contradictions. Solver works out each
 * constraint-placed subview's width, then its height, then its centres, recursing into the views
 * it depends on, remembering results and rejecting cycles. At layout time a contradiction can drop
 * one constraint chosen by breakAtLayout, but only when every constraint involved has held in an
 * earlier layout; otherwise it throws ConstraintError.
 */
#include "platform/ui/Constraint.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <typeinfo>
#include <utility>

#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace ui {
namespace {

// Sizes and positions closer than this count as equal.
constexpr double kTolerance = 1e-6;
// The starting upper bound, meaning no limit until a less-than-or-equal constraint sets one.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::vector<std::shared_ptr<Constraint>>& activeList() {
  // Kept in activation order. The list owns its constraints, while each constraint holds its views
  // only weakly.
  static std::vector<std::shared_ptr<Constraint>> list;
  return list;
}

// Drops active constraints whose views are gone.
void purge() {
  auto& list = activeList();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const std::shared_ptr<Constraint>& c) {
                              // hasSecondItem tells a constant constraint, which never had a
                              // second view, from one whose second view has since gone.
                              return !c->firstItem() || (c->hasSecondItem() && !c->secondItem());
                            }),
             list.end());
}

bool isSize(LayoutAttribute a) {
  return a == LayoutAttribute::width || a == LayoutAttribute::height;
}
bool isCentre(LayoutAttribute a) {
  return a == LayoutAttribute::centerX || a == LayoutAttribute::centerY;
}

const char* attributeName(LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::notAnAttribute:
      return "notAnAttribute";
    case LayoutAttribute::left:
      return "left";
    case LayoutAttribute::right:
      return "right";
    case LayoutAttribute::top:
      return "top";
    case LayoutAttribute::bottom:
      return "bottom";
    case LayoutAttribute::leading:
      return "leading";
    case LayoutAttribute::trailing:
      return "trailing";
    case LayoutAttribute::width:
      return "width";
    case LayoutAttribute::height:
      return "height";
    case LayoutAttribute::centerX:
      return "centerX";
    case LayoutAttribute::centerY:
      return "centerY";
    case LayoutAttribute::lastBaseline:
      return "lastBaseline";
    case LayoutAttribute::firstBaseline:
      return "firstBaseline";
  }
  return "?";
}

const char* relationName(LayoutRelation r) {
  switch (r) {
    case LayoutRelation::lessThanOrEqual:
      return "<=";
    case LayoutRelation::equal:
      return "==";
    case LayoutRelation::greaterThanOrEqual:
      return ">=";
  }
  return "?";
}

std::string number(double v) {
  char buffer[32];
  // %g keeps the numbers in messages short: 20 prints as "20" and 0.5 as "0.5".
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// "ui::ImageView 0x5581…" for messages.
std::string viewName(const View* view) {
  if (!view) return "(gone)";
  const char* mangled = typeid(*view).name();
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free. On failure status is nonzero, the
  // mangled name is used, and freeing a null pointer does nothing.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  char address[32];
  std::snprintf(address, sizeof address, " %p", static_cast<const void*>(view));
  return name + address;
}

const View* rootOf(const View& view) {
  const View* v = &view;
  while (v->superview()) v = v->superview();
  return v;
}

// Marks the view and its ancestors: a size that constraints decide can
// change the fitting size of every stack above it.
void markForLayout(View* view) {
  for (View* v = view; v; v = v->superview()) v->setNeedsLayout(true);
}

double component(const gfx::Size& s, LayoutAttribute dimension) {
  return dimension == LayoutAttribute::width ? s.width : s.height;
}

LayoutRelation flipped(LayoutRelation r) {
  if (r == LayoutRelation::lessThanOrEqual) return LayoutRelation::greaterThanOrEqual;
  if (r == LayoutRelation::greaterThanOrEqual) return LayoutRelation::lessThanOrEqual;
  // Equal stays equal; only the two inequalities swap.
  return r;
}

// Collects equal, lower and upper bounds on one quantity, remembering which
// constraint set each, and reports any two that contradict each other.
// Strict bounds throw at the first contradiction; bounds for a layout break
// a constraint instead when Constraint::breakAtLayout allows it.
class Bounds {
 public:
  // With atLayout false the bounds are strict, and any contradiction throws instead of breaking a
  // constraint.
  explicit Bounds(std::string what, bool atLayout = false)
      : what_(std::move(what)), atLayout_(atLayout) {}

  void add(LayoutRelation relation, double value, const Constraint* by) {
    entries_.push_back({relation, value, by});
    // Only clashes between equal values are caught while adding. Lower and upper bounds can only
    // contradict once all are in, so solve checks them.
    if (!atLayout_)
      if (const auto conflict = equalsConflict()) fail(*conflict);
  }

  // A lower bound that the content of the view sets (a stack's arranged
  // views), named by `why`, resting on the constraints `by`.
  void addContentMinimum(double value, std::string why, std::vector<const Constraint*> by) {
    // Only the largest content minimum is kept, together with its reason and the constraints it
    // rests on.
    if (value > contentMinimum_)
      contentMinimum_ = value, contentWhy_ = std::move(why), contentBy_ = std::move(by);
  }

  // The value: the equal one if any, else `natural` within the bounds.
  double solve(double natural) {
    // Each pass removes every entry of one broken constraint and looks again, until nothing
    // conflicts. Outside layout, or when nothing can be broken, fail throws.
    while (const auto conflict = firstConflict()) {
      if (!atLayout_) fail(*conflict);
      const Constraint* broken = Constraint::breakAtLayout(
          what_ + " " + conflict->message, conflict->involved, conflict->candidates);
      if (!broken) fail(*conflict);
      std::erase_if(entries_, [broken](const Entry& e) { return e.by == broken; });
      broke_ = true;
    }
    const State s = state();
    // An equal value wins outright, and the natural value is ignored.
    if (s.equal) return *s.equal;
    // The natural value is raised to the larger of the lower bound and the content minimum, then
    // capped by the upper bound. With lower 60, content 40 and upper 100, a natural 50 gives 60
    // and a natural 150 gives 100.
    return std::min(std::max(natural, std::max(s.lower, contentMinimum_)), s.upper);
  }

  bool hasEqual() const { return state().equal.has_value(); }
  double equal() const { return *state().equal; }
  double lower() const { return state().lower; }

  // After a solve that broke nothing: every constraint here held.
  void noteHeld() const {
    // Once anything was broken, no constraint here is marked as held.
    if (broke_) return;
    // The constraints behind the content minimum count as held too.
    std::vector<const Constraint*> held = contentBy_;
    for (const Entry& e : entries_) held.push_back(e.by);
    Constraint::noteHeld(held);
  }

 private:
  struct Entry {
    LayoutRelation relation;
    double value;
    const Constraint* by;
  };
  struct State {
    std::optional<double> equal;
    const Constraint* equalBy = nullptr;
    double lower = 0;
    const Constraint* lowerBy = nullptr;
    double upper = kInfinity;
    const Constraint* upperBy = nullptr;
  };
  struct Conflict {
    std::string message;
    std::vector<const Constraint*> involved;
    std::vector<const Constraint*> candidates;
  };

  // The tightest bounds; the last of equal values.
  State state() const {
    // Entries are read in the order they were added, so the last equal value wins. The lower bound
    // starts at 0, so a lower bound at or below zero never changes it.
    State s;
    for (const Entry& e : entries_) {
      switch (e.relation) {
        case LayoutRelation::equal:
          s.equal = e.value, s.equalBy = e.by;
          break;
        case LayoutRelation::greaterThanOrEqual:
          if (e.value > s.lower) s.lower = e.value, s.lowerBy = e.by;
          break;
        case LayoutRelation::lessThanOrEqual:
          if (e.value < s.upper) s.upper = e.value, s.upperBy = e.by;
          break;
      }
    }
    return s;
  }

  // The first equal value that differs from the one before it.
  std::optional<Conflict> equalsConflict() const {
    const Entry* previous = nullptr;
    for (const Entry& e : entries_) {
      if (e.relation != LayoutRelation::equal) continue;
      if (previous && std::fabs(previous->value - e.value) > kTolerance)
        return Conflict{"needs " + number(previous->value) + " by " + describe(previous->by) +
                            " and " + number(e.value) + " by " + describe(e.by),
                        {previous->by, e.by},
                        {previous->by, e.by}};
      previous = &e;
    }
    return std::nullopt;
  }

  std::optional<Conflict> firstConflict() const {
    if (auto conflict = equalsConflict()) return conflict;
    const State s = state();
    auto withContent = [this](std::vector<const Constraint*> involved) {
      involved.insert(involved.end(), contentBy_.begin(), contentBy_.end());
      return involved;
    };
    // Checks run in a fixed order: clashing equals, lower above upper, content minimum above
    // upper, then an equal value against the lower bound, the upper bound and the content minimum.
    // Each check allows kTolerance.
    if (s.lower > s.upper + kTolerance)
      return Conflict{"must be at least " + number(s.lower) + " by " + describe(s.lowerBy) +
                          " and at most " + number(s.upper) + " by " + describe(s.upperBy),
                      {s.lowerBy, s.upperBy},
                      {s.lowerBy, s.upperBy}};
    if (contentMinimum_ > s.upper + kTolerance)
      return Conflict{"must be at most " + number(s.upper) + " by " + describe(s.upperBy) +
                          ", but " + contentWhy_ + " need at least " + number(contentMinimum_),
                      withContent({s.upperBy}),
                      {s.upperBy}};
    if (!s.equal) return std::nullopt;
    const double equal = *s.equal;
    if (equal < s.lower - kTolerance)
      return Conflict{"needs " + number(equal) + " by " + describe(s.equalBy) + " but at least " +
                          number(s.lower) + " by " + describe(s.lowerBy),
                      {s.equalBy, s.lowerBy},
                      {s.equalBy, s.lowerBy}};
    if (equal > s.upper + kTolerance)
      return Conflict{"needs " + number(equal) + " by " + describe(s.equalBy) + " but at most " +
                          number(s.upper) + " by " + describe(s.upperBy),
                      {s.equalBy, s.upperBy},
                      {s.equalBy, s.upperBy}};
    if (equal < contentMinimum_ - kTolerance)
      return Conflict{"needs " + number(equal) + " by " + describe(s.equalBy) + ", but " +
                          contentWhy_ + " need at least " + number(contentMinimum_),
                      withContent({s.equalBy}),
                      {s.equalBy}};
    return std::nullopt;
  }

  static std::string describe(const Constraint* c) {
    // A null constraint here stands for a bound nothing set: the default lower of 0, the default
    // upper of infinity, or the content.
    if (!c) return "[its content]";
    std::string s = "[";
    s += c->description();
    s += "]";
    return s;
  }
  [[noreturn]] void fail(const Conflict& conflict) const {
    throw ConstraintError("Unsatisfiable constraints: " + what_ + " " + conflict.message);
  }

  std::string what_;
  bool atLayout_;
  bool broke_ = false;
  std::vector<Entry> entries_;
  double contentMinimum_ = 0;
  std::string contentWhy_;
  std::vector<const Constraint*> contentBy_;
};

// Applies the constraints that fix one dimension of the view by a constant.
void addConstantBounds(const View& view, LayoutAttribute dimension, Bounds& bounds) {
  // Only constant constraints on this view and dimension count, added with their own relation and
  // constant.
  for (const auto& c : activeList()) {
    if (c->hasSecondItem() || c->firstAttribute() != dimension) continue;
    if (c->firstItem().get() != &view) continue;
    bounds.add(c->relation(), c->constant(), c.get());
  }
}

bool isArrangedIn(const View& child, const View& parent) {
  // Arranged views of a stack are placed by the stack, so the Solver leaves them alone.
  const auto* stack = dynamic_cast<const StackView*>(&parent);
  if (!stack) return false;
  const auto& arranged = stack->arrangedSubviews();
  return std::any_of(arranged.begin(), arranged.end(),
                     [&](const std::shared_ptr<View>& v) { return v.get() == &child; });
}

// Resolves the frames of the constraint-placed subviews of one view.
class Solver {
 public:
  explicit Solver(View& parent) : parent_(parent) {}

  bool placesByConstraints(const View& v) const {
    // A subview is placed here only when it is a direct child, has opted out of autoresizing-mask
    // translation, and is not arranged by a stack parent.
    return v.superview() == &parent_ && !v.translatesAutoresizingMaskIntoConstraints() &&
           !isArrangedIn(v, parent_);
  }

  gfx::Rect frameOf(View& v) {
    if (auto it = solved_.find(&v); it != solved_.end()) return it->second;
    // The insert fails when v is already being solved further up the recursion, for example
    // A.width == B.width together with B.width == A.width.
    if (!inProgress_.insert(&v).second)
      throw ConstraintError("Unsatisfiable constraints: " + viewName(&v) +
                            " is placed by constraints that depend on each other");
    // Sizes come before centres because the origin is the centre minus half the size: width 40 and
    // centerX 100 give x 80.
    const double width = solveSize(v, LayoutAttribute::width);
    const double height = solveSize(v, LayoutAttribute::height);
    // The current centre is taken from the present frame, so an axis with no centre constraint
    // keeps its present origin apart from rounding.
    double x = solveCentre(v, LayoutAttribute::centerX, v.frame().origin.x + width / 2) - width / 2;
    double y =
        solveCentre(v, LayoutAttribute::centerY, v.frame().origin.y + height / 2) - height / 2;
    // Whole device pixels for the origin, so edges and text stay sharp.
    const double scale = parent_.backingScaleFactor() > 0 ? parent_.backingScaleFactor() : 1;
    // At scale 2, an x of 10.3 becomes round(20.6) / 2 = 10.5. A scale of zero or less is treated
    // as 1.
    x = std::round(x * scale) / scale;
    y = std::round(y * scale) / scale;
    // Removed before storing, so later lookups find the view in solved_ rather than treating it as
    // a cycle.
    inProgress_.erase(&v);
    const gfx::Rect frame{x, y, width, height};
    solved_[&v] = frame;
    return frame;
  }

 private:
  gfx::Size sizeOf(View& other) {
    // The parent contributes its own bounds size; a sibling placed by constraints is solved first,
    // and any other view keeps its current frame size.
    if (&other == &parent_) return parent_.bounds().size;
    if (placesByConstraints(other)) return frameOf(other).size;
    return {other.frame().width(), other.frame().height()};
  }

  // The centre of `other` in the parent's coordinates.
  gfx::Point centreOf(View& other) {
    if (&other == &parent_) return {parent_.bounds().midX(), parent_.bounds().midY()};
    if (placesByConstraints(other)) {
      const gfx::Rect f = frameOf(other);
      return {f.midX(), f.midY()};
    }
    if (other.superview() == &parent_) return {other.frame().midX(), other.frame().midY()};
    const gfx::Rect b = other.bounds();
    // A view elsewhere in the tree has the centre of its own bounds converted into the parent's
    // coordinates.
    return parent_.convertPointFromView({b.midX(), b.midY()}, &other);
  }

  double solveSize(View& v, LayoutAttribute dimension) {
    Bounds bounds(viewName(&v) + "." + attributeName(dimension), true);
    addConstantBounds(v, dimension, bounds);
    const auto list = activeList();
    for (const auto& c : list) {
      if (!c->hasSecondItem()) continue;
      const auto first = c->firstItem();
      const auto second = c->secondItem();
      if (first.get() == &v && c->firstAttribute() == dimension) {
        const double value =
            c->multiplier() * component(sizeOf(*second), c->secondAttribute()) + c->constant();
        bounds.add(c->relation(), value, c.get());
      } else if (second.get() == &v && c->secondAttribute() == dimension) {
        // other = m × v + k  →  v = (other − k) / m, the relation turned round.
        const double value =
            (component(sizeOf(*first), c->firstAttribute()) - c->constant()) / c->multiplier();
        bounds.add(flipped(c->relation()), value, c.get());
      }
    }
    const gfx::Size least = Constraint::minimumSize(v);
    // Only stack views get a content minimum, taken from their arranged views. Other views are
    // limited only by their own constraints.
    if (dynamic_cast<const StackView*>(&v))
      bounds.addContentMinimum(component(least, dimension), "its arranged views",
                               Constraint::minimumSizeConstraints(v, dimension));
    // The natural value is the fitting size, which already includes the view's constant
    // constraints.
    const double size = bounds.solve(component(Constraint::fittingSize(v), dimension));
    bounds.noteHeld();
    return size;
  }

  double solveCentre(View& v, LayoutAttribute centre, double current) {
    Bounds bounds(viewName(&v) + "." + attributeName(centre), true);
    bool any = false;
    const auto list = activeList();
    for (const auto& c : list) {
      if (!c->hasSecondItem()) continue;
      const auto first = c->firstItem();
      const auto second = c->secondItem();
      auto coordinate = [centre](const gfx::Point& p) {
        return centre == LayoutAttribute::centerX ? p.x : p.y;
      };
      if (first.get() == &v && c->firstAttribute() == centre) {
        // v's centre equals the other centre plus the constant: an other centre of 150 with
        // constant 20 gives 170. In the reversed case below it gives 150 − 20 = 130.
        bounds.add(LayoutRelation::equal, coordinate(centreOf(*second)) + c->constant(), c.get());
        any = true;
      } else if (second.get() == &v && c->secondAttribute() == centre) {
        bounds.add(LayoutRelation::equal, coordinate(centreOf(*first)) - c->constant(), c.get());
        any = true;
      }
    }
    // Nothing places it along this axis: it stays where it is.
    if (!any) return current;
    // When several constraints fix the centre, they must agree within kTolerance, or one of them
    // is broken.
    const double position = bounds.solve(current);
    bounds.noteHeld();
    return position;
  }

  View& parent_;
  std::map<const View*, gfx::Rect> solved_;
  std::set<const View*> inProgress_;
};

}  // namespace

// Views are held through weak_from_this, which is empty for a view not owned by a shared_ptr;
// check rejects that case. hasSecond_ records that a second view was given even after it has gone.
Constraint::Constraint(View& firstItem, LayoutAttribute firstAttribute, LayoutRelation relation,
                       View* secondItem, LayoutAttribute secondAttribute, double multiplier,
                       double constant)
    : first_(firstItem.weak_from_this()),
      second_(secondItem ? secondItem->weak_from_this() : std::weak_ptr<View>()),
      firstAttribute_(firstAttribute),
      secondAttribute_(secondAttribute),
      relation_(relation),
      multiplier_(multiplier),
      constant_(constant),
      hasSecond_(secondItem != nullptr) {}

std::shared_ptr<Constraint> Constraint::constraintWithItem(
    View& firstItem, LayoutAttribute firstAttribute, LayoutRelation relation, View* secondItem,
    LayoutAttribute secondAttribute, double multiplier, double constant) {
  auto c = std::make_shared<Constraint>(firstItem, firstAttribute, relation, secondItem,
                                        secondAttribute, multiplier, constant);
  // Checked at creation and again at activation, since a view may have gone in between.
  c->check();
  return c;
}

void Constraint::check() const {
  auto reject = [this](const std::string& why) {
    throw ConstraintError("Unsupported constraint [" + description() + "]: " + why);
  };
  if (first_.expired()) reject("its view is not a shared object");
  if (hasSecond_ && second_.expired()) reject("its second view is not a shared object");
  if (!std::isfinite(constant_) || !std::isfinite(multiplier_))
    reject("the multiplier and constant must be finite");
  // The accepted forms are a size against a constant, a size against the same size of another
  // view, and a centre equal to the same centre of another view.
  if (!isSize(firstAttribute_) && !isCentre(firstAttribute_))
    reject("only width, height, centerX and centerY are supported");
  if (!hasSecond_) {
    if (!isSize(firstAttribute_)) reject("a position needs a second view");
    if (secondAttribute_ != LayoutAttribute::notAnAttribute)
      reject("a constant needs notAnAttribute as its second attribute");
    if (constant_ < 0) reject("a size cannot be negative");
    return;
  }
  if (first_.lock() == second_.lock()) reject("both sides name the same view");
  if (secondAttribute_ != firstAttribute_)
    reject("both sides must name the same attribute (width to width, centerX to centerX)");
  if (isCentre(firstAttribute_)) {
    if (relation_ != LayoutRelation::equal) reject("a centre can only be equal to another");
    if (multiplier_ != 1) reject("a centre takes no multiplier");
  } else if (!(multiplier_ > 0)) {
    reject("a size relation needs a positive multiplier");
  }
}

std::string Constraint::description() const {
  std::string s = viewName(first_.lock().get()) + "." + attributeName(firstAttribute_) + " " +
                  relationName(relation_) + " ";
  // A constant form reads like "V.width >= 40"; a relation adds "2 × " only when the multiplier is
  // not 1 and a signed constant only when it is nonzero.
  if (!hasSecond_) return s + number(constant_);
  if (multiplier_ != 1) s += number(multiplier_) + " × ";
  s += viewName(second_.lock().get()) + "." + attributeName(secondAttribute_);
  if (constant_ != 0) {
    s += constant_ < 0 ? " - " : " + ";
    s += number(std::fabs(constant_));
  }
  return s;
}

void Constraint::setActive(bool active) {
  if (active) {
    activateConstraints({shared_from_this()});
  } else {
    deactivateConstraints({shared_from_this()});
  }
}

void Constraint::activateConstraints(const std::vector<std::shared_ptr<Constraint>>& constraints) {
  // Every constraint is checked before any is activated, so one bad constraint activates none of
  // them.
  purge();
  for (const auto& c : constraints) {
    if (!c) continue;
    c->check();
    if (c->hasSecond_) {
      const auto a = c->firstItem();
      const auto b = c->secondItem();
      // The views must share a root, that is, sit in the same view tree.
      if (rootOf(*a) != rootOf(*b))
        throw ConstraintError("Cannot activate [" + c->description() +
                              "]: its views have no common ancestor");
    }
  }
  auto& list = activeList();
  static std::uint64_t activations = 0;
  for (const auto& c : constraints) {
    // Already-active constraints are skipped, so a duplicate in the same call is added once.
    if (!c || c->active_) continue;
    c->active_ = true;
    // Each activation gets a later order than any before it, and reactivating a constraint moves
    // it later; breakAtLayout uses this to prefer the newer constraint.
    c->order_ = ++activations;
    // A new activation must hold in a layout before it can ever be broken instead of thrown.
    c->held_ = false;
    list.push_back(c);
    markForLayout(c->firstItem().get());
    if (c->hasSecond_) markForLayout(c->secondItem().get());
  }
}

void Constraint::deactivateConstraints(
    const std::vector<std::shared_ptr<Constraint>>& constraints) {
  auto& list = activeList();
  for (const auto& c : constraints) {
    if (!c || !c->active_) continue;
    c->active_ = false;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    // Both views are marked, since either side's layout can depend on the removed constraint.
    markForLayout(c->firstItem().get());
    if (c->hasSecond_) markForLayout(c->secondItem().get());
  }
}

std::vector<std::shared_ptr<Constraint>> Constraint::constraintsAffecting(const View& view) {
  purge();
  std::vector<std::shared_ptr<Constraint>> found;
  for (const auto& c : activeList())
    if (c->firstItem().get() == &view || (c->hasSecond_ && c->secondItem().get() == &view))
      found.push_back(c);
  return found;
}

void Constraint::layoutSubviewsOfView(View& view) {
  // With no active constraints there is nothing to place, so even the purge is skipped.
  if (activeList().empty()) return;
  purge();
  Solver solver(view);
  // A copy: setting frames must not disturb the walk.
  const auto subviews = view.subviews();
  std::vector<std::pair<View*, gfx::Rect>> frames;
  for (const auto& sub : subviews)
    if (solver.placesByConstraints(*sub)) frames.emplace_back(sub.get(), solver.frameOf(*sub));
  // All frames are solved before any is set, so every subview is worked out from the frames as
  // they stood before this pass.
  for (const auto& [sub, frame] : frames) sub->setFrame(frame);
}

gfx::Size Constraint::fittingSize(const View& view) {
  gfx::Size natural;
  if (const auto* stack = dynamic_cast<const StackView*>(&view)) {
    natural = stack->fittingSize();
  } else {
    natural = view.intrinsicContentSize();
    // A negative intrinsic size is treated as 0.
    natural.width = std::max(0.0, natural.width);
    natural.height = std::max(0.0, natural.height);
  }
  Bounds width(viewName(&view) + ".width"), height(viewName(&view) + ".height");
  addConstantBounds(view, LayoutAttribute::width, width);
  addConstantBounds(view, LayoutAttribute::height, height);
  // Strict bounds: an intrinsic width of 80 with width >= 100 gives 100, and clashing constant
  // constraints throw.
  return {width.solve(natural.width), height.solve(natural.height)};
}

gfx::Size Constraint::minimumSize(const View& view) {
  gfx::Size least;
  if (const auto* stack = dynamic_cast<const StackView*>(&view)) least = stack->minimumSize();
  Bounds width(viewName(&view) + ".width"), height(viewName(&view) + ".height");
  addConstantBounds(view, LayoutAttribute::width, width);
  addConstantBounds(view, LayoutAttribute::height, height);
  // The view's own minimum is its equal value if it has one, else its lower bound (0 when none). A
  // stack minimum of 50 with width == 40 gives 50.
  auto own = [](const Bounds& b) { return b.hasEqual() ? b.equal() : b.lower(); };
  return {std::max(least.width, own(width)), std::max(least.height, own(height))};
}

bool Constraint::hasFixedSize(const View& view, LayoutAttribute dimension) {
  Bounds bounds(viewName(&view) + "." + attributeName(dimension));
  addConstantBounds(view, dimension, bounds);
  return bounds.hasEqual();
}

std::vector<const Constraint*> Constraint::minimumSizeConstraints(const View& view,
                                                                  LayoutAttribute dimension) {
  std::vector<const Constraint*> found;
  for (const auto& c : activeList()) {
    if (c->hasSecondItem() || c->firstAttribute() != dimension) continue;
    // Only == and >= constant constraints set a minimum. The recursion below adds those of every
    // visible arranged view of a stack.
    if (c->firstItem().get() != &view || c->relation() == LayoutRelation::lessThanOrEqual) continue;
    found.push_back(c.get());
  }
  if (const auto* stack = dynamic_cast<const StackView*>(&view)) {
    for (const auto& arranged : stack->arrangedSubviews()) {
      if (arranged->isHidden()) continue;
      const auto more = minimumSizeConstraints(*arranged, dimension);
      found.insert(found.end(), more.begin(), more.end());
    }
  }
  return found;
}

void Constraint::noteHeld(const std::vector<const Constraint*>& constraints) {
  for (const Constraint* c : constraints)
    if (c) c->held_ = true;
}

const Constraint* Constraint::breakAtLayout(const std::string& conflict,
                                            const std::vector<const Constraint*>& involved,
                                            const std::vector<const Constraint*>& candidates,
                                            const std::string& otherwise) {
  const std::string message = "Unsatisfiable constraints: " + conflict;
  // A conflict among constraints not all seen to hold before throws. Breaking happens only when a
  // later change makes constraints that did hold contradict each other.
  for (const Constraint* c : involved)
    if (c && !c->held_) throw ConstraintError(message);
  // A relation to another view before a constant; then the later activation.
  const Constraint* broken = nullptr;
  for (const Constraint* c : candidates) {
    if (!c) continue;
    // The pair compares hasSecond_ first: a constant at (false, 9) against a relation at (true, 3)
    // breaks the relation. Between equals, the larger order wins.
    if (!broken ||
        std::pair(c->hasSecond_, c->order_) > std::pair(broken->hasSecond_, broken->order_))
      broken = c;
  }
  // Once for each set: the layouts that follow meet the same conflict.
  std::vector<std::uint64_t> key;
  for (const Constraint* c : involved)
    if (c) key.push_back(c->order_);
  std::sort(key.begin(), key.end());
  // The key is the sorted orders of the involved constraints plus the broken one's order, or 0
  // when none is broken.
  key.push_back(broken ? broken->order_ : 0);
  static std::set<std::vector<std::uint64_t>> reported;
  // insert reports true only the first time, so each conflict is printed once.
  if (reported.insert(std::move(key)).second) {
    const std::string remedy = broken ? "breaking [" + broken->description() + "]" : otherwise;
    std::fprintf(stderr, "%s; %s\n", message.c_str(), remedy.c_str());
  }
  // May return null when no candidate can be broken; the caller then throws.
  return broken;
}

// --- Anchors -----------------------------------------------------------------

std::shared_ptr<Constraint> LayoutAnchor::constraintEqualToAnchor(const LayoutAnchor& other,
                                                                  double constant) const {
  // The short form uses a multiplier of 1.
  return constraintEqualToAnchor(other, 1, constant);
}

std::shared_ptr<Constraint> LayoutAnchor::constraintEqualToAnchor(const LayoutAnchor& other,
                                                                  double multiplier,
                                                                  double constant) const {
  return Constraint::constraintWithItem(*view_, attribute_, LayoutRelation::equal, other.view_,
                                        other.attribute_, multiplier, constant);
}

std::shared_ptr<Constraint> LayoutAnchor::constraintLessThanOrEqualToAnchor(
    const LayoutAnchor& other, double multiplier, double constant) const {
  return Constraint::constraintWithItem(*view_, attribute_, LayoutRelation::lessThanOrEqual,
                                        other.view_, other.attribute_, multiplier, constant);
}

std::shared_ptr<Constraint> LayoutAnchor::constraintGreaterThanOrEqualToAnchor(
    const LayoutAnchor& other, double multiplier, double constant) const {
  return Constraint::constraintWithItem(*view_, attribute_, LayoutRelation::greaterThanOrEqual,
                                        other.view_, other.attribute_, multiplier, constant);
}

std::shared_ptr<Constraint> LayoutAnchor::constraintEqualToConstant(double constant) const {
  // Constant forms pass no second view and notAnAttribute, the shape check requires for a
  // constant.
  return Constraint::constraintWithItem(*view_, attribute_, LayoutRelation::equal, nullptr,
                                        LayoutAttribute::notAnAttribute, 1, constant);
}

std::shared_ptr<Constraint> LayoutAnchor::constraintLessThanOrEqualToConstant(
    double constant) const {
  return Constraint::constraintWithItem(*view_, attribute_, LayoutRelation::lessThanOrEqual,
                                        nullptr, LayoutAttribute::notAnAttribute, 1, constant);
}

std::shared_ptr<Constraint> LayoutAnchor::constraintGreaterThanOrEqualToConstant(
    double constant) const {
  return Constraint::constraintWithItem(*view_, attribute_, LayoutRelation::greaterThanOrEqual,
                                        nullptr, LayoutAttribute::notAnAttribute, 1, constant);
}

}  // namespace ui
