#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UI.h"

namespace {

struct Delegate : ui::TextFieldDelegate {
  std::vector<std::string> ended;  // the field's text at each end of editing
  const void* object = nullptr;
  bool editorGone = false;
  void controlTextDidEndEditing(const ui::Notification& n) override {
    object = n.object;
    auto* field = static_cast<const ui::TextField*>(n.object);
    editorGone = field->currentEditor() == nullptr;
    ended.push_back(field->stringValue());
  }
};

}  // namespace

TEST(Button, AClickFlipsTheStateThenSendsTheActionAndSettingTheStateSendsNothing) {
  auto root = ui::View::make({0, 0, 100, 100});
  auto button = std::make_shared<ui::Button>(gfx::Rect{10, 10, 20, 20});
  button->setButtonType(ui::ButtonType::toggle);
  button->setTag(12);
  std::vector<int> statesSeen;
  button->setAction([&](ui::Control& sender) {
    statesSeen.push_back(static_cast<ui::Button&>(sender).state());
    EXPECT_EQ(sender.tag(), 12);
  });
  root->addSubview(button);
  ui::EventInjector events(root);

  events.click(*button, {10, 10});
  events.click(*button, {10, 10});
  EXPECT_EQ(statesSeen, (std::vector<int>{ui::ControlStateValueOn, ui::ControlStateValueOff}));

  button->setState(ui::ControlStateValueOn);
  EXPECT_EQ(statesSeen.size(), 2u);
  EXPECT_EQ(button->state(), ui::ControlStateValueOn);

  // A press that leaves the button before the release is no click.
  events.mouseDown(*button, {10, 10});
  events.mouseUp(*button, {40, 10});
  EXPECT_EQ(statesSeen.size(), 2u);
  EXPECT_EQ(button->state(), ui::ControlStateValueOn);
}

TEST(Button, AGoneTargetReceivesNothing) {
  auto button = std::make_shared<ui::Button>(gfx::Rect{0, 0, 20, 20});
  int sent = 0;
  {
    auto target = std::make_shared<int>(0);
    button->setTarget(target);
    button->setAction([&](ui::Control&) { ++sent; });
    button->performClick();
  }
  button->performClick();
  EXPECT_EQ(sent, 1);
}

class TextFieldEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Window::setHeadless(true);
    window = ui::Window::make({0, 0, 300, 100}, ui::WindowStyleMaskTitled);
    window->setContentView(ui::View::make());
    field = ui::TextField::textFieldWithString("120.0");
    field->setFrame({10, 10, 100, 22});
    other = ui::View::make({200, 10, 50, 50});
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(other);
    field->setDelegate(delegate);
    window->makeKeyAndOrderFront();
  }
  void TearDown() override { window->close(); }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::TextField> field;
  std::shared_ptr<ui::View> other;
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(TextFieldEditing, TypingReplacesTheSelectionAndEditsInPlace) {
  ui::EventInjector events(window->contentView());
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  ASSERT_NE(field->currentEditor(), nullptr);
  field->currentEditor()->selectAll();
  events.typeText("14");
  events.typeText("5");
  events.keyDown(ui::Key::backspace);
  events.typeText("0");
  EXPECT_EQ(field->stringValue(), "140");
  events.keyDown(ui::Key::home);
  events.keyDown(ui::Key::forwardDelete);
  events.keyDown(ui::Key::end);
  events.keyDown(ui::Key::left, ui::ModifierShift);
  events.typeText("é");
  EXPECT_EQ(field->stringValue(), "4é");
  events.keyDown(ui::Key::backspace);
  EXPECT_EQ(field->stringValue(), "4");
  EXPECT_TRUE(delegate->ended.empty());
}

TEST_F(TextFieldEditing, ReturnTabAndAClickOutsideEndEditingAndTellTheDelegate) {
  ui::EventInjector events(window->contentView());
  struct Case {
    const char* how;
    std::function<void()> end;
  };
  const std::vector<Case> cases = {
      {"return", [&] { events.keyDown(ui::Key::returnKey); }},
      {"tab", [&] { events.keyDown(ui::Key::tab); }},
      {"click outside",
       [&] {
         events.click(*other, {5, 5});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    delegate->ended.clear();
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    events.typeText(std::string("t-") + c.how);
    c.end();
    EXPECT_EQ(delegate->ended, (std::vector<std::string>{std::string("t-") + c.how}));
    EXPECT_EQ(delegate->object, field.get());
    EXPECT_TRUE(delegate->editorGone);
    EXPECT_EQ(field->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), nullptr);
  }
  // A click inside the field keeps it editing.
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  delegate->ended.clear();
  events.click(*field, {5, 5});
  EXPECT_NE(field->currentEditor(), nullptr);
  EXPECT_TRUE(delegate->ended.empty());
}

TEST_F(TextFieldEditing, ALabelTakesNoFocusAndClosingAFieldInCodeTellsNoOne) {
  auto label = ui::TextField::labelWithString("3/8");
  EXPECT_FALSE(label->isEditable());
  EXPECT_FALSE(label->isSelectable());
  EXPECT_FALSE(label->drawsBackground());
  EXPECT_GT(label->frame().size.width, 0);
  window->contentView()->addSubview(label);
  EXPECT_FALSE(window->makeFirstResponder(label.get()));

  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  field->setEditable(false);
  field->setSelectable(false);
  EXPECT_EQ(field->currentEditor(), nullptr);
  EXPECT_EQ(window->firstResponder(), nullptr);
  EXPECT_TRUE(delegate->ended.empty());
}

// A key held with Control, Alt or Super is a shortcut: the text the window
// system makes of it types nothing. Shift alone types.
TEST_F(TextFieldEditing, KeysWithControlAltOrSuperTypeNothing) {
  ui::EventInjector events(window->contentView());
  struct Case {
    const char* name;
    unsigned modifiers;
    const char* key;   // the key's character
    const char* text;  // the text the window system makes of it
    const char* result;
  };
  const std::vector<Case> cases = {
      {"Alt+x", ui::ModifierOption, "x", "x", "1"},
      {"Alt+5", ui::ModifierOption, "5", "5", "1"},
      {"Super+q", ui::ModifierCommand, "q", "q", "1"},
      {"Ctrl+1", ui::ModifierControl, "1", "1", "1"},
      {"Shift+Alt+x", ui::ModifierShift | ui::ModifierOption, "x", "X", "1"},
      {"Shift+x", ui::ModifierShift, "x", "X", "1X"},
      {"x", 0, "x", "x", "1x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    field->currentEditor()->selectAll();
    events.typeText("1");
    events.keyDown(ui::Key::character, c.modifiers, c.key);
    events.typeText(c.text, c.modifiers);
    EXPECT_EQ(field->stringValue(), c.result);
  }
}

TEST(Font, SystemFontsAreDejaVuMeasuredByPango) {
  auto mono = ui::Font::monospacedSystemFontOfSize(14.72, ui::FontWeight::medium);
  auto sans = ui::Font::systemFontOfSize(13);
  EXPECT_EQ(mono->familyName(), "DejaVu Sans Mono");
  EXPECT_EQ(sans->familyName(), "DejaVu Sans");
  EXPECT_DOUBLE_EQ(mono->pointSize(), 14.72);
  EXPECT_TRUE(mono->isFixedPitch());
  EXPECT_FALSE(sans->isFixedPitch());
  // Monospaced: every character as wide as the next; DejaVu Sans Mono's
  // advance is a little over 0.6 em.
  const double w1 = mono->sizeOfString("1").width;
  EXPECT_NEAR(mono->sizeOfString("1/32").width, 4 * w1, 1e-6);
  EXPECT_NEAR(w1 / 14.72, 0.602, 0.01);
  EXPECT_GT(sans->sizeOfString("WWW").width, sans->sizeOfString("iii").width);
  EXPECT_GT(mono->lineHeight(), 14.72);
}

TEST(TextField, AFieldRemovedWhileEditingLeavesNoFocusBehind) {
  auto root = ui::View::make({0, 0, 200, 50});
  auto field = ui::TextField::textFieldWithString("abc");
  field->setFrame({0, 0, 100, 22});
  root->addSubview(field);
  ui::EventInjector events(root);
  ASSERT_TRUE(events.makeFirstResponder(field.get()));
  EXPECT_NE(field->currentEditor(), nullptr);
  field->removeFromSuperview();
  field.reset();
  EXPECT_EQ(events.firstResponder(), nullptr);
  events.typeText("x");  // reaches no one, touches nothing freed
}

namespace {

// A field like the editor's tempo field: centred monospaced black text, no
// bezel or border, here on white and 60 points wide.
std::shared_ptr<ui::TextField> tempoLikeField(const std::string& text,
                                              ui::TextAlignment alignment) {
  auto field = ui::TextField::textFieldWithString(text);
  field->setBezeled(false);
  field->setBordered(false);
  field->setAlignment(alignment);
  field->setTextColor(ui::blackColor());
  field->setFont(ui::Font::monospacedSystemFontOfSize(12, ui::FontWeight::medium));
  field->setFrame({0, 0, 60, 20});
  return field;
}

// A left-aligned tempo-like field, first responder in a root view, with
// `text` typed into it; at(i) is the point of the boundary before character i.
struct TypedField {
  explicit TypedField(const std::string& text)
      : root(ui::View::make({0, 0, 200, 40})),
        field(tempoLikeField("", ui::TextAlignment::left)),
        events(root) {
    root->addSubview(field);
    EXPECT_TRUE(events.makeFirstResponder(field.get()));
    events.typeText(text);
  }
  gfx::Point at(std::size_t i) const {
    const double advance = field->effectiveFont()->sizeOfString("0").width;
    return {field->textRect().minX() + static_cast<double>(i) * advance, 10};
  }
  std::shared_ptr<ui::View> root;
  std::shared_ptr<ui::TextField> field;
  ui::EventInjector events;
};

// The pixels in which two shots differ, leaving out the columns that the
// points from x0 to x1 cover.
int differingPixels(const gfx::Bitmap& a, const gfx::Bitmap& b, double x0, double x1) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const bool skipped = x >= std::floor(x0 * a.scale()) && x < std::ceil(x1 * a.scale());
      if (!skipped && !(a.pixel(x, y) == b.pixel(x, y))) ++n;
    }
  return n;
}

}  // namespace

// While editing, the text is laid out from a scroll that keeps the caret in
// the field: typed past the width it shows its end, Home its start, and the
// caret moving inside the view leaves it where it is. Each state is compared
// with the same text drawn at rest, left or right aligned (or centred, for
// text that fits), apart from the caret's column.
TEST(TextField, WhileEditingTextWiderThanTheFieldScrollsToKeepTheCaretInside) {
  using K = ui::Key;
  const std::string kLong = "1234567890ABCDEFG";
  enum class Shows { end, start, same, neither };
  struct Case {
    const char* name;
    std::string typed;
    std::vector<K> keys;
    Shows shows;    // as the text at rest right aligned, left aligned, centred
    int caretEdge;  // -1: the caret at the text rectangle's left, +1 its right, 0 either
  };
  const std::vector<Case> cases = {
      {"typed", kLong, {}, Shows::end, +1},
      {"home", kLong, {K::home}, Shows::start, -1},
      {"home then end", kLong, {K::home, K::end}, Shows::end, +1},
      {"left within the view", kLong, {K::left, K::left, K::left}, Shows::end, 0},
      {"right within the view", kLong, {K::home, K::right, K::right, K::right}, Shows::start, 0},
      {"left past the view's start", kLong, std::vector<K>(15, K::left), Shows::neither, -1},
      {"backspace at the end", kLong, {K::backspace, K::backspace}, Shows::end, +1},
      {"delete at the start", kLong, {K::home, K::forwardDelete}, Shows::start, -1},
      {"short text", "140", {}, Shows::same, 0},
      {"deleted back until it fits", kLong, std::vector<K>(14, K::backspace), Shows::same, 0},
  };
  for (const double scale : {1.0, 2.0})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
      auto root = ui::View::make({0, 0, 200, 40});
      auto field = tempoLikeField("120.0", ui::TextAlignment::center);
      root->addSubview(field);
      ui::EventInjector events(root);
      ASSERT_TRUE(events.makeFirstResponder(field.get()));
      events.typeText(c.typed);
      for (K key : c.keys) events.keyDown(key);
      const std::string text = field->stringValue();

      const gfx::Rect caret = field->caretRect();
      const gfx::Rect inside = field->textRect();
      EXPECT_EQ(caret.width(), 1);
      EXPECT_GE(caret.minX(), std::floor(inside.minX()));
      EXPECT_LE(caret.minX(), std::ceil(inside.maxX()));
      if (c.caretEdge < 0) {
        EXPECT_EQ(caret.minX(), std::round(inside.minX()));
      } else if (c.caretEdge > 0) {
        EXPECT_EQ(caret.minX(), std::round(inside.maxX()));
      }

      const gfx::Bitmap shot = ui::snapshot(*field, scale);
      // The caret is drawn: its column is dark halfway down.
      const int cx = static_cast<int>(std::floor((caret.minX() + 0.5) * scale));
      EXPECT_LT(shot.pixel(cx, shot.height() / 2).r, 128);

      if (c.shows == Shows::neither) continue;
      const ui::TextAlignment at = c.shows == Shows::end     ? ui::TextAlignment::right
                                   : c.shows == Shows::start ? ui::TextAlignment::left
                                                             : ui::TextAlignment::center;
      auto rest = tempoLikeField(text, at);
      const gfx::Bitmap expected = ui::snapshot(*rest, scale);
      EXPECT_EQ(differingPixels(shot, expected, caret.minX(), caret.maxX()), 0);
    }
}

// A press in a scrolled field puts the caret at the character under the
// pointer, in the text as it is shown.
TEST(TextField, APressInAScrolledFieldPlacesTheCaretUnderThePointer) {
  auto root = ui::View::make({0, 0, 200, 40});
  auto field = tempoLikeField("", ui::TextAlignment::center);
  root->addSubview(field);
  ui::EventInjector events(root);
  ASSERT_TRUE(events.makeFirstResponder(field.get()));
  events.typeText("1234567890ABCDEFG");
  const double advance = field->effectiveFont()->sizeOfString("0").width;
  for (const double x : {4.0, 20.0, 45.0}) {
    SCOPED_TRACE(x);
    events.click(*field, {x, 10});
    EXPECT_EQ(field->currentEditor()->selectedRange().length, 0u);
    EXPECT_NEAR(field->caretRect().minX(), x, advance / 2 + 1);
  }
  // The view stayed put: the last character is still at the right edge.
  events.keyDown(ui::Key::end);
  EXPECT_EQ(field->caretRect().minX(), std::round(field->textRect().maxX()));
}

// A drag selects from the press to the pointer, and the end under the pointer
// is the caret whichever way the drag went: Shift with an arrow moves that
// end, and typing replaces what is then selected.
TEST(TextField, TheEndOfADragUnderThePointerIsTheCaret) {
  struct Case {
    const char* name;
    std::size_t from, to;  // boundaries in "98765"
    ui::Key key;           // pressed with Shift after the drag
    const char* result;    // once "4" is typed
  };
  const std::vector<Case> cases = {
      {"leftwards, then Shift+Left", 5, 2, ui::Key::left, "94"},
      {"leftwards, then Shift+Right", 5, 2, ui::Key::right, "9874"},
      {"rightwards, then Shift+Left", 2, 5, ui::Key::left, "9845"},
      {"rightwards, then Shift+Right", 2, 5, ui::Key::right, "984"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypedField typed("98765");
    const auto& field = typed.field;
    auto& events = typed.events;
    events.drag(*field, typed.at(c.from), typed.at(c.to));
    const ui::FieldEditor& editor = *field->currentEditor();
    EXPECT_EQ(editor.selectedRange(),
              (ui::FieldEditor::Range{std::min(c.from, c.to),
                                      c.from > c.to ? c.from - c.to : c.to - c.from}));
    EXPECT_EQ(editor.caretLocation(), c.to);
    events.keyDown(c.key, ui::ModifierShift);
    events.typeText("4");
    EXPECT_EQ(field->stringValue(), c.result);
  }
}

// Presses as an entry takes them. Shift+click keeps the selection's anchor
// and puts the caret under the pointer, and a drag from it goes on from that
// anchor. A double click selects everything, and keeps it so when the pointer
// trembles between its second press and release.
TEST(TextField, ShiftClickExtendsTheSelectionAndADoubleClickSelectsAllThroughATremor) {
  using At = std::function<gfx::Point(std::size_t)>;  // the point of a boundary
  using K = ui::Key;
  struct Case {
    const char* name;
    std::vector<K> keys;  // after "29876" is typed
    std::function<void(ui::EventInjector&, const ui::View&, const At&)> press;
    std::size_t caret;   // after the press
    const char* result;  // once "4" is typed
  };
  const std::vector<Case> cases = {
      {"a still double click",
       {},
       [](ui::EventInjector& e, const ui::View& f, const At& at) { e.doubleClick(f, at(2)); },
       5,
       "4"},
      {"a double click whose second press moves a point",
       {},
       [](ui::EventInjector& e, const ui::View& f, const At& at) {
         e.click(f, at(2));
         e.mouseDown(f, at(2), 2);
         e.mouseDragged(f, {at(2).x + 1, at(2).y});
         e.mouseUp(f, {at(2).x + 1, at(2).y}, 2);
       },
       5,
       "4"},
      {"Shift+click after the anchor",
       {K::left, K::left, K::left, K::left},
       [](ui::EventInjector& e, const ui::View& f, const At& at) {
         e.click(f, at(4), 1, ui::ModifierShift);
       },
       4,
       "246"},
      {"Shift+click before the anchor",
       {},
       [](ui::EventInjector& e, const ui::View& f, const At& at) {
         e.click(f, at(2), 1, ui::ModifierShift);
       },
       2,
       "294"},
      {"a drag from Shift+click, back past the anchor",
       {K::left, K::left, K::left, K::left},
       [](ui::EventInjector& e, const ui::View& f, const At& at) {
         e.mouseDown(f, at(4), 1, ui::ModifierShift);
         e.mouseDragged(f, at(5), ui::ModifierShift);
         e.mouseDragged(f, at(0));
         e.mouseUp(f, at(0));
       },
       0,
       "49876"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypedField typed("29876");
    const auto& field = typed.field;
    auto& events = typed.events;
    for (K key : c.keys) events.keyDown(key);
    c.press(events, *field, [&](std::size_t i) { return typed.at(i); });
    EXPECT_EQ(field->currentEditor()->caretLocation(), c.caret);
    events.typeText("4");
    EXPECT_EQ(field->stringValue(), c.result);
  }
}

// Dragged past an edge of scrolled text, the view follows the pointer: the
// caret comes into view at that edge, with the selection reaching text that
// was hidden when the drag began.
TEST(TextField, ADragPastAnEdgeOfScrolledTextShowsTheCaretThere) {
  struct Case {
    const char* name;
    ui::Key first;  // where the view is before the drag
    double from, to;
    int edge;  // -1: leftwards, the caret at the left edge; +1 rightwards, at the right
  };
  const std::vector<Case> cases = {
      {"leftwards from the end", ui::Key::end, 57, -20, -1},
      {"rightwards from the start", ui::Key::home, 3, 80, +1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = ui::View::make({0, 0, 200, 40});
    auto field = tempoLikeField("", ui::TextAlignment::center);
    root->addSubview(field);
    ui::EventInjector events(root);
    ASSERT_TRUE(events.makeFirstResponder(field.get()));
    events.typeText("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    events.keyDown(c.first);
    events.drag(*field, {c.from, 10}, {c.to, 10});
    const ui::FieldEditor& editor = *field->currentEditor();
    const ui::FieldEditor::Range sel = editor.selectedRange();
    EXPECT_EQ(editor.caretLocation(), c.edge < 0 ? sel.location : sel.location + sel.length);
    const gfx::Rect inside = field->textRect();
    EXPECT_EQ(field->caretRect().minX(), std::round(c.edge < 0 ? inside.minX() : inside.maxX()));
    const double advance = field->effectiveFont()->sizeOfString("0").width;
    EXPECT_GT(sel.length * advance, inside.width());
  }
}
