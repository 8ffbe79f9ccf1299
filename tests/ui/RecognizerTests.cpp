#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/UI.h"

namespace {

using State = ui::GestureRecognizerState;

struct FlippedView : ui::View {
  using View::View;
  bool isFlipped() const override { return true; }
};

// A flipped 100-point view (like the knob) with a pan and a double-click
// recogniser, inside a plain root view.
class Recognizers : public ::testing::Test {
 protected:
  void SetUp() override {
    root = ui::View::make({0, 0, 300, 200});
    knob = std::make_shared<FlippedView>(gfx::Rect{50, 50, 100, 100});
    root->addSubview(knob);
    pan = std::make_shared<ui::PanRecognizer>([this](ui::GestureRecognizer& r) {
      auto& p = static_cast<ui::PanRecognizer&>(r);
      states.push_back(p.state());
      translations.push_back(p.translationInView(knob.get()));
    });
    click = std::make_shared<ui::ClickRecognizer>(
        [this](ui::GestureRecognizer& r) { clicks.push_back(r.state()); });
    click->setNumberOfClicksRequired(2);
    knob->addGestureRecognizer(pan);
    knob->addGestureRecognizer(click);
  }

  std::shared_ptr<ui::View> root;
  std::shared_ptr<FlippedView> knob;
  std::shared_ptr<ui::PanRecognizer> pan;
  std::shared_ptr<ui::ClickRecognizer> click;
  std::vector<State> states;
  std::vector<gfx::Point> translations;
  std::vector<State> clicks;
};

}  // namespace

TEST_F(Recognizers, PanTranslationIsTheTotalSincePressInTheFlippedViewsCoordinates) {
  ui::EventInjector events(root);
  events.mouseDown(*knob, {50, 50});
  events.mouseDragged(*knob, {52, 50});  // within the threshold: nothing yet
  EXPECT_TRUE(states.empty());
  events.mouseDragged(*knob, {60, 45});  // right and up on screen
  events.mouseDragged(*knob, {75, 40});
  events.mouseUp(*knob, {75, 40});
  EXPECT_EQ(states, (std::vector<State>{State::began, State::changed, State::ended}));
  // In the flipped view, up is negative y.
  EXPECT_EQ(translations.back(), (gfx::Point{25, -10}));
  // The same drag read in the plain root: up is positive y.
  EXPECT_EQ(pan->translationInView(root.get()), (gfx::Point{25, 10}));
  EXPECT_EQ(pan->translationInView(nullptr), (gfx::Point{25, 10}));
  EXPECT_TRUE(clicks.empty());  // a drag is no click
}

TEST_F(Recognizers, EscapeAndTheLossOfThePointerGrabCancelADrag) {
  ui::EventInjector events(root);
  for (int how = 0; how < 2; ++how) {
    states.clear();
    events.mouseDown(*knob, {50, 50});
    events.mouseDragged(*knob, {50, 70});
    if (how == 0)
      events.keyDown(ui::Key::escape);
    else
      events.cancelPointer();
    events.mouseDragged(*knob, {50, 90});  // ignored after the cancel
    events.mouseUp(*knob, {50, 90});
    EXPECT_EQ(states, (std::vector<State>{State::began, State::cancelled})) << how;
    EXPECT_EQ(translations.back(), (gfx::Point{0, 20}));
  }
}

TEST_F(Recognizers, ADoubleClickIsRecognisedOnceAndBeginsNoPan) {
  ui::EventInjector events(root);
  events.click(*knob, {30, 30}, 1);
  EXPECT_TRUE(clicks.empty());
  events.click(*knob, {30, 30}, 2);
  EXPECT_EQ(clicks, (std::vector<State>{State::ended}));
  events.click(*knob, {30, 30}, 3);  // a third click is not another double click
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_TRUE(states.empty());

  // A second press that moves is no double click.
  events.click(*knob, {30, 30}, 1);
  events.drag(*knob, {30, 30}, {30, 60});
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(Recognizers, AncestorsRecognisersSeeTheEventsOfTheirDescendants) {
  int rootPans = 0;
  root->addGestureRecognizer(
      std::make_shared<ui::PanRecognizer>([&](ui::GestureRecognizer&) { ++rootPans; }));
  ui::EventInjector events(root);
  events.drag(*knob, {10, 10}, {10, 50}, 2);
  EXPECT_EQ(states, (std::vector<State>{State::began, State::changed, State::ended}));
  EXPECT_EQ(rootPans, 3);
  // Drags and the release follow the press outside the view.
  states.clear();
  events.drag(*knob, {10, 10}, {-80, 300}, 2);
  EXPECT_EQ(states.back(), State::ended);
  EXPECT_EQ(translations.back(), (gfx::Point{-90, 290}));
}
