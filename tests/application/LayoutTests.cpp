#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UI.h"

namespace {

using ui::Constraint;
using ui::ConstraintError;

std::shared_ptr<ui::View> fixed(double width, double height) {
  auto v = ui::View::make();
  v->setTranslatesAutoresizingMaskIntoConstraints(false);
  ui::widthAnchor(*v).constraintEqualToConstant(width)->setActive(true);
  ui::heightAnchor(*v).constraintEqualToConstant(height)->setActive(true);
  return v;
}

// A column in a content view, centred and at most `share` of its width.
struct Column {
  explicit Column(double width, double height, double share = 0.85) {
    content = ui::View::make({0, 0, width, height});
    stack = std::make_shared<ui::StackView>();
    stack->setOrientation(ui::UserInterfaceLayoutOrientation::vertical);
    stack->setAlignment(ui::LayoutAttribute::centerX);
    stack->setSpacing(10);
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(stack);
    limit =
        ui::widthAnchor(*stack).constraintLessThanOrEqualToAnchor(ui::widthAnchor(*content), share);
    Constraint::activateConstraints({
        ui::centerXAnchor(*stack).constraintEqualToAnchor(ui::centerXAnchor(*content)),
        ui::centerYAnchor(*stack).constraintEqualToAnchor(ui::centerYAnchor(*content)),
        limit,
    });
  }
  std::shared_ptr<ui::View> content;
  std::shared_ptr<ui::StackView> stack;
  std::shared_ptr<Constraint> limit;
};

// The message of the ConstraintError that `f` throws, or "" when it throws
// none.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ConstraintError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST(Layout, AColumnCentredByConstraintsStacksItsViewsTopDownAtTheirSizes) {
  Column c(400, 300);
  auto big = fixed(100, 100);
  auto label = ui::TextField::labelWithString("v1.0.0 (1)");
  auto line = fixed(180, 1);
  for (const auto& v : {big, std::static_pointer_cast<ui::View>(label), line})
    c.stack->addArrangedSubview(v);
  c.content->layoutSubtreeIfNeeded();

  const gfx::Size text = label->intrinsicContentSize();
  const double height = 100 + 10 + text.height + 10 + 1;
  EXPECT_EQ(c.stack->frame(), (gfx::Rect{110, std::round((300 - height) / 2), 180, height}));
  // In the stack (y up): the first view at the top, each centred across.
  EXPECT_EQ(big->frame(), (gfx::Rect{40, height - 100, 100, 100}));
  EXPECT_EQ(label->frame(),
            (gfx::Rect{std::round((180 - text.width) / 2), 1 + 10, text.width, text.height}));
  EXPECT_EQ(line->frame(), (gfx::Rect{0, 0, 180, 1}));

  // A hidden view leaves no gap.
  label->setHidden(true);
  c.stack->setNeedsLayout(true);
  c.content->setNeedsLayout(true);
  c.content->layoutSubtreeIfNeeded();
  EXPECT_EQ(c.stack->frame().size, (gfx::Size{180, 111}));
  EXPECT_EQ(line->frame().origin.y, 0);
  EXPECT_EQ(big->frame().origin.y, 11);
}

TEST(Layout, AnUpperBoundNarrowsTheColumnAndTextGivesWay) {
  Column c(200, 100, 0.5);
  auto label = ui::TextField::labelWithString("a line of text far wider than a hundred points");
  auto box = fixed(80, 10);
  c.stack->addArrangedSubview(label);
  c.stack->addArrangedSubview(box);
  ASSERT_GT(label->intrinsicContentSize().width, 100);
  c.content->layoutSubtreeIfNeeded();
  EXPECT_EQ(c.stack->frame().size.width, 100);
  EXPECT_EQ(c.stack->frame().origin.x, 50);
  EXPECT_EQ(label->frame().size.width, 100);
  EXPECT_EQ(box->frame(), (gfx::Rect{10, 0, 80, 10}));

  // A row puts its views left to right, centred top to bottom.
  auto row = std::make_shared<ui::StackView>();
  row->setSpacing(4);
  auto a = fixed(10, 20);
  auto b = fixed(30, 6);
  row->addArrangedSubview(a);
  row->addArrangedSubview(b);
  row->setFrame({0, 0, 44, 20});
  row->layoutSubtreeIfNeeded();
  EXPECT_EQ(a->frame(), (gfx::Rect{0, 0, 10, 20}));
  EXPECT_EQ(b->frame(), (gfx::Rect{14, 7, 30, 6}));
}

TEST(Layout, ConstraintsThatCannotAllHoldFailNamingThem) {
  {
    // A fixed width wider than the column may grow.
    Column c(200, 200, 0.5);
    c.stack->addArrangedSubview(fixed(180, 1));
    const std::string message = errorOf([&] { c.content->layoutSubtreeIfNeeded(); });
    EXPECT_NE(message.find("Unsatisfiable"), std::string::npos) << message;
    EXPECT_NE(message.find("<= 0.5 × ui::View"), std::string::npos) << message;
    EXPECT_NE(message.find("at least 180"), std::string::npos) << message;
  }
  {
    // Two different fixed widths.
    auto content = ui::View::make({0, 0, 100, 100});
    auto v = fixed(40, 40);
    ui::widthAnchor(*v).constraintEqualToConstant(50)->setActive(true);
    content->addSubview(v);
    const std::string message = errorOf([&] { content->layoutSubtreeIfNeeded(); });
    EXPECT_NE(message.find("width == 40"), std::string::npos) << message;
    EXPECT_NE(message.find("width == 50"), std::string::npos) << message;
  }
  {
    // A fixed width above an upper bound.
    auto content = ui::View::make({0, 0, 100, 100});
    auto v = fixed(40, 40);
    content->addSubview(v);
    ui::widthAnchor(*v)
        .constraintLessThanOrEqualToAnchor(ui::widthAnchor(*content), 0.3)
        ->setActive(true);
    const std::string message = errorOf([&] { content->layoutSubtreeIfNeeded(); });
    EXPECT_NE(message.find("at most 30"), std::string::npos) << message;
  }
}

TEST(Layout, OnlyTheSupportedKindsOfConstraintCanBeMadeOrActivated) {
  auto content = ui::View::make({0, 0, 100, 100});
  auto v = ui::View::make();
  content->addSubview(v);
  auto elsewhere = ui::View::make();
  ui::View notShared;
  using A = ui::LayoutAttribute;
  using R = ui::LayoutRelation;
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> rejected = {
      {"an edge",
       [&] {
         Constraint::constraintWithItem(*v, A::left, R::equal, content.get(), A::left, 1, 0);
       }},
      {"a centre to a size",
       [&] {
         Constraint::constraintWithItem(*v, A::centerX, R::equal, content.get(), A::width, 1, 0);
       }},
      {"a centre bounded",
       [&] {
         ui::centerXAnchor(*v).constraintLessThanOrEqualToAnchor(ui::centerXAnchor(*content));
       }},
      {"a centre with a multiplier",
       [&] {
         ui::centerYAnchor(*v).constraintEqualToAnchor(ui::centerYAnchor(*content), 2.0, 0.0);
       }},
      {"a width to a height",
       [&] { ui::widthAnchor(*v).constraintEqualToAnchor(ui::heightAnchor(*content), 1.0, 0.0); }},
      {"a centre to a constant", [&] { ui::centerXAnchor(*v).constraintEqualToConstant(5); }},
      {"a negative size", [&] { ui::widthAnchor(*v).constraintEqualToConstant(-1); }},
      {"a view not shared", [&] { ui::widthAnchor(notShared).constraintEqualToConstant(5); }},
      {"views without a common ancestor",
       [&] {
         ui::centerXAnchor(*v)
             .constraintEqualToAnchor(ui::centerXAnchor(*elsewhere))
             ->setActive(true);
       }},
  };
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.make(), ConstraintError);
  }

  // Activated together: one that cannot be leaves all of them inactive.
  auto good = ui::widthAnchor(*v).constraintEqualToConstant(10);
  auto bad = ui::centerXAnchor(*v).constraintEqualToAnchor(ui::centerXAnchor(*elsewhere));
  EXPECT_THROW(Constraint::activateConstraints({good, bad}), ConstraintError);
  EXPECT_FALSE(good->isActive());
  EXPECT_TRUE(Constraint::constraintsAffecting(*v).empty());
}

TEST(Layout, ConstraintsGoWhenDeactivatedOrWhenTheirViewsGo) {
  auto content = ui::View::make({0, 0, 100, 100});
  auto v = fixed(20, 20);
  content->addSubview(v);
  auto centre = ui::centerXAnchor(*v).constraintEqualToAnchor(ui::centerXAnchor(*content), 10);
  centre->setActive(true);
  content->layoutSubtreeIfNeeded();
  EXPECT_EQ(v->frame().origin.x, 50);
  EXPECT_EQ(Constraint::constraintsAffecting(*v).size(), 3u);

  centre->setActive(false);
  EXPECT_EQ(Constraint::constraintsAffecting(*v).size(), 2u);
  EXPECT_TRUE(content->needsLayout());

  std::weak_ptr<ui::View> gone = v;
  content->subviews().front()->removeFromSuperview();
  v.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(Constraint::constraintsAffecting(*content).empty());
}

namespace {

// What `f` wrote to stderr; what it throws is thrown on once the capture
// has ended.
std::string stderrOf(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
  return testing::internal::GetCapturedStderr();
}

int lines(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

void relayout(ui::View& content, const gfx::Size& size) {
  content.setFrameSize(size);
  content.layoutSubtreeIfNeeded();
}

}  // namespace

TEST(Layout, AColumnThatHeldAndIsMadeTooNarrowBreaksItsBoundOnceAndLaysOutTheRest) {
  // The host application's column: at most 0.85 of the width, a 180 line.
  Column c(400, 300);
  auto big = fixed(100, 100);
  auto line = fixed(180, 1);
  c.stack->addArrangedSubview(big);
  c.stack->addArrangedSubview(line);
  c.content->layoutSubtreeIfNeeded();
  const gfx::Rect stack = c.stack->frame(), bigFrame = big->frame(), lineFrame = line->frame();
  ASSERT_EQ(stack, (gfx::Rect{110, 95, 180, 111}));

  // 200 wide: at most 170, but the line needs 180. The bound to the window's
  // width gives way: the column keeps its size, centred.
  std::string said;
  ASSERT_NO_THROW(said = stderrOf([&] { relayout(*c.content, {200, 600}); }));
  EXPECT_EQ(c.stack->frame(), (gfx::Rect{10, 245, 180, 111}));
  EXPECT_EQ(line->frame(), lineFrame);
  EXPECT_EQ(big->frame(), bigFrame);
  EXPECT_EQ(lines(said), 1) << said;
  EXPECT_NE(said.find("Unsatisfiable constraints"), std::string::npos) << said;
  EXPECT_NE(said.find("at least 180"), std::string::npos) << said;
  EXPECT_NE(said.find("breaking [" + c.limit->description() + "]"), std::string::npos) << said;

  // The same conflict at other sizes and on every later layout: said once.
  said = stderrOf([&] {
    relayout(*c.content, {190, 500});
    c.content->setNeedsLayout(true);
    c.content->layoutSubtreeIfNeeded();
    relayout(*c.content, {100, 100});
  });
  EXPECT_EQ(said, "");
  EXPECT_EQ(c.stack->frame().size, stack.size);

  // Wide again: everything as it was.
  said = stderrOf([&] { relayout(*c.content, {400, 300}); });
  EXPECT_EQ(said, "");
  EXPECT_EQ(c.stack->frame(), stack);
  EXPECT_EQ(line->frame(), lineFrame);

  // A view added now that never fitted is wrong as installed: an error.
  c.stack->addArrangedSubview(fixed(400, 1));
  const std::string message = errorOf([&] { c.content->layoutSubtreeIfNeeded(); });
  EXPECT_NE(message.find("at least 400"), std::string::npos) << message;
}

TEST(Layout, TheConstraintThatGivesWayIsARelationBeforeAConstantThenTheLaterActivated) {
  // A view between a lower and an upper bound, or fixed under an upper one,
  // in a superview made smaller after a layout where all held.
  enum class First { lower, upper };
  struct Case {
    const char* name;
    bool fixedWidth;  // width == 40, else width >= a sibling's (30); and
                      // width <= 0.5 × the superview's
    First activated;
    double width;  // of the view once the superview is 40 wide (its natural
                   // width is 0)
    bool upperBreaks;
  };
  const Case cases[] = {
      {"a constant activated later and a relation: the relation", true, First::upper, 40, true},
      {"two relations, the upper one later: the upper", false, First::lower, 30, true},
      {"two relations, the lower one later: the lower", false, First::upper, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto content = ui::View::make({0, 0, 100, 100});
    auto sibling = ui::View::make({0, 0, 30, 10});  // placed by its frame
    auto v = ui::View::make();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(sibling);
    content->addSubview(v);
    auto lower =
        k.fixedWidth
            ? ui::widthAnchor(*v).constraintEqualToConstant(40)
            : ui::widthAnchor(*v).constraintGreaterThanOrEqualToAnchor(ui::widthAnchor(*sibling));
    auto upper =
        ui::widthAnchor(*v).constraintLessThanOrEqualToAnchor(ui::widthAnchor(*content), 0.5);
    if (k.activated == First::lower) {
      lower->setActive(true);
      upper->setActive(true);
    } else {
      upper->setActive(true);
      lower->setActive(true);
    }
    content->layoutSubtreeIfNeeded();
    const std::string said = stderrOf([&] { relayout(*content, {40, 100}); });
    EXPECT_EQ(v->frame().size.width, k.width);
    EXPECT_EQ(lines(said), 1) << said;
    const auto& broken = k.upperBreaks ? upper : lower;
    EXPECT_NE(said.find("breaking [" + broken->description() + "]"), std::string::npos) << said;
  }
}

TEST(Layout, AStackThatShrinksBelowItsFixedViewsLetsThemKeepTheirSizes) {
  // A row of two fixed views, 44 points with its spacing.
  auto makeRow = [](gfx::Rect frame) {
    auto row = std::make_shared<ui::StackView>(frame);
    row->setSpacing(4);
    row->addArrangedSubview(fixed(10, 20));
    row->addArrangedSubview(fixed(30, 6));
    return row;
  };
  {
    // Too small the first time: an error, as any wrong set.
    auto row = makeRow({0, 0, 30, 20});
    const std::string message = errorOf([&] { row->layoutSubtreeIfNeeded(); });
    EXPECT_NE(message.find("need 44"), std::string::npos) << message;
  }
  auto row = makeRow({0, 0, 44, 20});
  row->layoutSubtreeIfNeeded();
  const auto& a = row->arrangedSubviews()[0];
  const auto& b = row->arrangedSubviews()[1];
  // Narrower, then lower than the taller view: each said once, the views at
  // their sizes past the row's edges.
  std::string said;
  ASSERT_NO_THROW(said = stderrOf([&] { relayout(*row, {30, 20}); }));
  EXPECT_EQ(a->frame(), (gfx::Rect{0, 0, 10, 20}));
  EXPECT_EQ(b->frame(), (gfx::Rect{14, 7, 30, 6}));
  EXPECT_EQ(lines(said), 1) << said;
  EXPECT_NE(said.find("keep their sizes past its edges"), std::string::npos) << said;
  ASSERT_NO_THROW(said = stderrOf([&] { relayout(*row, {44, 10}); }));
  EXPECT_EQ(a->frame(), (gfx::Rect{0, -5, 10, 20}));
  EXPECT_EQ(b->frame(), (gfx::Rect{14, 2, 30, 6}));
  EXPECT_EQ(lines(said), 1) << said;
  said = stderrOf([&] { relayout(*row, {30, 10}); });
  EXPECT_EQ(said, "");
}
