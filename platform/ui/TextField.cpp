/*
 * Implements a one-line text field and the field editor it uses while editing. The field owns
 * text_; an editor exists only between beginEditing and finishEditing and holds just an anchor and
 * a caret as byte offsets into text_. The editor edits text_ directly and calls editorChanged
 * after each change, so the field recomputes its horizontal scroll and redraws. Drawing, hit
 * testing and caret placement each build a Pango layout of the text, measure it, take the start x
 * from layoutX and unref the layout. Keyboard and mouse input acts only while an editor exists.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/dl/Pango.h"
#include "platform/ui/Window.h"
#include "platform/ui/detail/Dispatch.h"
#include "platform/ui/detail/Drawing.h"
#include "platform/ui/detail/Text.h"

namespace ui {
namespace {

// Space between the text and the field's edge, besides any bezel.
constexpr double kPadding = 2;
// Fill behind selected text; kBezel strokes the edge when not editing, kFocusRing while editing.
constexpr gfx::Color kSelection{0.70, 0.84, 1.0, 1};
constexpr gfx::Color kBezel{0.55, 0.55, 0.55, 1};
constexpr gfx::Color kFocusRing{0.25, 0.5, 0.95, 1};

// A UTF-8 continuation byte has its top two bits 10.
bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Steps back over continuation bytes to the first byte of the previous character. In "aé" (bytes
// a, C3, A9), from 3 it returns 1.
std::size_t previousBoundary(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && continuation(s[i])) --i;
  return i;
}

// Steps forward past the current character's continuation bytes; at or past the end it answers the
// size.
std::size_t nextBoundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && continuation(s[i])) ++i;
  return i;
}

}  // namespace

// The default handlers do nothing, so a delegate overrides only the ones it needs.
void TextFieldDelegate::controlTextDidEndEditing(const Notification&) {}
void TextFieldDelegate::controlTextDidBeginEditing(const Notification&) {}

// --- Field editor ------------------------------------------------------------

FieldEditor::FieldEditor(TextField& field) : field_(field) {}

// The editor keeps no copy of its own; it reads and edits the field's text.
const std::string& FieldEditor::string() const {
  return field_.text_;
}

FieldEditor::Range FieldEditor::selectedRange() const {
  // Normalised so that location is the lower end: anchor 5 and caret 2 give {2, 3}.
  return anchor_ <= caret_ ? Range{anchor_, caret_ - anchor_} : Range{caret_, anchor_ - caret_};
}

// The range's start becomes the anchor and its end the caret.
void FieldEditor::setSelectedRange(Range range) {
  setSelection(range.location, range.location + range.length);
}

void FieldEditor::setSelection(std::size_t anchor, std::size_t caret) {
  // Within the text and on character boundaries: the lower end moves down to
  // one, the higher up, so that a cut character is selected whole.
  const std::string& s = field_.text_;
  // Both ends are clamped to the text's length before they are moved to boundaries.
  std::size_t start = std::min(std::min(anchor, caret), s.size());
  std::size_t end = std::min(std::max(anchor, caret), s.size());
  while (start > 0 && start < s.size() && continuation(s[start])) --start;
  while (end < s.size() && continuation(s[end])) ++end;
  // The anchor and caret keep their original order after snapping.
  if (anchor <= caret)
    select(start, end);
  else
    select(end, start);
}

void FieldEditor::selectAll() {
  select(0, field_.text_.size());
}

void FieldEditor::select(std::size_t anchor, std::size_t caret) {
  // An unchanged selection does not trigger editorChanged or a redraw.
  if (anchor == anchor_ && caret == caret_) return;
  anchor_ = anchor;
  caret_ = caret;
  field_.editorChanged();
}

// Replaces the selection, or inserts at the caret when it is empty, and leaves an empty selection
// after the new text; an empty string deletes the selection.
void FieldEditor::insertText(const std::string& text) {
  const Range r = selectedRange();
  field_.text_.replace(r.location, r.length, text);
  anchor_ = caret_ = r.location + text.size();
  field_.editorChanged();
}

void FieldEditor::deleteBackward() {
  const Range r = selectedRange();
  // A non-empty selection is deleted as a whole instead of one character.
  if (r.length > 0) return insertText({});
  if (caret_ == 0) return;
  const std::size_t from = previousBoundary(field_.text_, caret_);
  field_.text_.erase(from, caret_ - from);
  anchor_ = caret_ = from;
  field_.editorChanged();
}

void FieldEditor::deleteForward() {
  const Range r = selectedRange();
  if (r.length > 0) return insertText({});
  // Nothing happens at the end of the text.
  if (caret_ >= field_.text_.size()) return;
  const std::size_t to = nextBoundary(field_.text_, caret_);
  // The caret keeps its offset; the anchor already equals it because the selection was empty.
  field_.text_.erase(caret_, to - caret_);
  field_.editorChanged();
}

void FieldEditor::moveLeft(bool extend) {
  const Range r = selectedRange();
  // Without shift, a selection collapses to its left end and the caret does not move further.
  if (!extend && r.length > 0) return place(r.location, false);
  place(previousBoundary(field_.text_, caret_), extend);
}

void FieldEditor::moveRight(bool extend) {
  const Range r = selectedRange();
  if (!extend && r.length > 0) return place(r.location + r.length, false);
  place(nextBoundary(field_.text_, caret_), extend);
}

void FieldEditor::moveToBeginning(bool extend) {
  place(0, extend);
}
void FieldEditor::moveToEnd(bool extend) {
  place(field_.text_.size(), extend);
}

// Clamped to the text; when extending, the anchor stays and only the caret moves.
void FieldEditor::place(std::size_t caret, bool extend) {
  caret = std::min(caret, field_.text_.size());
  select(extend ? anchor_ : caret, caret);
}

// --- Text field --------------------------------------------------------------

TextField::TextField(const gfx::Rect& frame) : Control(frame) {}

TextField::~TextField() = default;

// A label can be neither edited nor selected, so it refuses first responder and beginEditing. It
// is sized after its flags are set because the insets depend on the bezel and border.
std::shared_ptr<TextField> TextField::labelWithString(const std::string& text) {
  auto field = std::make_shared<TextField>();
  field->text_ = text;
  field->editable_ = false;
  field->selectable_ = false;
  field->bezeled_ = false;
  field->bordered_ = false;
  field->drawsBackground_ = false;
  field->setFrameSize(field->intrinsicContentSize());
  return field;
}

// bordered_ keeps its default.
std::shared_ptr<TextField> TextField::textFieldWithString(const std::string& text) {
  auto field = std::make_shared<TextField>();
  field->text_ = text;
  field->editable_ = true;
  field->selectable_ = true;
  field->bezeled_ = true;
  field->drawsBackground_ = true;
  field->setFrameSize(field->intrinsicContentSize());
  return field;
}

void TextField::setStringValue(const std::string& text) {
  // An editing field's selection then collapses to a caret at the end of the new text.
  setDisplayed(text_, text);
  if (editor_) editor_->setSelectedRange({text_.size(), 0});
}

double TextField::doubleValue() const {
  // strtod reads a leading number and ignores the rest: "12abc" gives 12, and text with no number
  // gives 0.
  return std::strtod(text_.c_str(), nullptr);
}

void TextField::setAlignment(TextAlignment alignment) {
  setDisplayed(alignment_, alignment);
}
void TextField::setTextColor(const gfx::Color& color) {
  setDisplayed(textColor_, color);
}
void TextField::setBackgroundColor(const gfx::Color& color) {
  setDisplayed(backgroundColor_, color);
}
void TextField::setDrawsBackground(bool draws) {
  setDisplayed(drawsBackground_, draws);
}
void TextField::setBezeled(bool bezeled) {
  setDisplayed(bezeled_, bezeled);
}
void TextField::setBordered(bool bordered) {
  setDisplayed(bordered_, bordered);
}

void TextField::setEditable(bool editable) {
  if (editable_ == editable) return;
  editable_ = editable;
  // A field that becomes neither editable nor selectable stops editing without telling its
  // delegate.
  if (editor_ && !editable_ && !selectable_) finishEditing(false);
  setNeedsDisplay(true);
}

void TextField::setSelectable(bool selectable) {
  if (selectable_ == selectable) return;
  selectable_ = selectable;
  if (editor_ && !editable_ && !selectable_) finishEditing(false);
  setNeedsDisplay(true);
}

void TextField::setFont(std::shared_ptr<Font> font) {
  setDisplayed(font_, std::move(font));
}

std::shared_ptr<Font> TextField::effectiveFont() const {
  return font_ ? font_ : Font::systemFontOfSize(SystemFontSize);
}

bool TextField::beginEditing() {
  // Already editing counts as success; scroll is reset and all the text is selected only when the
  // editor is new.
  if (editor_) return true;
  if (!editable_ && !selectable_) return false;
  editor_ = std::make_unique<FieldEditor>(*this);
  scrollX_ = 0;
  editor_->selectAll();
  setNeedsDisplay(true);
  if (auto d = delegate_.lock())
    d->controlTextDidBeginEditing({"ControlTextDidBeginEditingNotification", this});
  return true;
}

void TextField::endEditing() {
  if (!editor_) return;
  // While the field is first responder, resigning goes through resignFirstResponder, which already
  // finishes editing; the check after it avoids finishing twice.
  if (detail::Dispatcher* d = detail::dispatcherFor(*this); d && d->firstResponder() == this) {
    d->makeFirstResponder(nullptr);  // resigning ends editing and tells the delegate
    if (!editor_) return;
  }
  finishEditing(true);
}

void TextField::finishEditing(bool notify) {
  if (!editor_) return;
  // The editor goes first, so that the delegate sees a field at rest.
  editor_.reset();
  setNeedsDisplay(true);
  if (!notify) {
    // Without notification, the dispatcher is told to drop the field so it does not stay first
    // responder with no editor.
    if (detail::Dispatcher* d = detail::dispatcherFor(*this)) d->dropFirstResponder(*this);
    return;
  }
  // Holds a strong reference during the callback so a delegate that removes the field does not
  // destroy it mid-call; it stays empty if no shared_ptr owns the field.
  auto keep = weak_from_this().lock();
  if (auto d = delegate_.lock())
    d->controlTextDidEndEditing({ControlTextDidEndEditingNotification, this});
}

bool TextField::acceptsFirstResponder() const {
  return editable_ || selectable_;
}

// Always accepts; acceptsFirstResponder is what refuses fields that are neither editable nor
// selectable.
bool TextField::becomeFirstResponder() {
  beginEditing();
  return true;
}

bool TextField::resignFirstResponder() {
  finishEditing(true);
  return true;
}

// A bezel insets 2 points and a border 1, plus kPadding horizontally only. Bounds of 100×22,
// bezeled, give {4, 2, 92, 18}.
gfx::Rect TextField::textRect() const {
  double inset = 0;
  if (bezeled_)
    inset = 2;
  else if (bordered_)
    inset = 1;
  const gfx::Rect b = bounds();
  return {b.minX() + inset + kPadding, b.minY() + inset,
          std::max(0.0, b.width() - 2 * (inset + kPadding)), std::max(0.0, b.height() - 2 * inset)};
}

gfx::Size TextField::intrinsicContentSize() const {
  const auto font = effectiveFont();
  const gfx::Size text = font->sizeOfString(text_);
  double inset = 0;
  if (bezeled_)
    inset = 2;
  else if (bordered_)
    inset = 1;
  // Text 50.3 wide in a bezeled field gives ceil(50.3 + 8) = 59.
  return {std::ceil(text.width + 2 * (inset + kPadding)),
          std::ceil(font->lineHeight() + 2 * inset)};
}

namespace {
// The x of the layout's start inside the text rectangle for an alignment.
double alignedX(TextAlignment alignment, const gfx::Rect& rect, double width) {
  // Any alignment other than center or right starts at the left edge.
  switch (alignment) {
    case TextAlignment::center:
      return rect.minX() + (rect.width() - width) / 2;
    case TextAlignment::right:
      return rect.maxX() - width;
    default:
      return rect.minX();
  }
}

// The caret's x in the layout while editing, else 0.
double caretXIn(PangoLayout* layout, const FieldEditor* editor) {
  return editor ? detail::xOfIndex(layout, editor->caretLocation()) : 0;
}
}  // namespace

double TextField::layoutX(double width, double caret) const {
  const gfx::Rect rect = textRect();
  // Text that fits, or any text when not editing, is aligned; only wider text being edited
  // scrolls.
  if (!editor_ || width <= rect.width()) return alignedX(alignment_, rect, width);
  // Scrolled by as little as keeps the caret inside, and never past either
  // end of the text.
  const double low = std::max(caret - rect.width(), 0.0);
  // With rect width 100 at x 4, text width 300, caret 250 and scrollX_ 50: low 150, high 200,
  // scroll 150, so x = −146 and the caret sits at 104, the right edge.
  const double high = std::max(low, std::min(caret, width - rect.width()));
  return rect.minX() - std::clamp(scrollX_, low, high);
}

void TextField::editorChanged() {
  if (editor_) {
    PangoLayout* layout = detail::makeLayout(*effectiveFont(), text_);
    const double width = detail::measure(layout).width;
    // The scroll offset is stored so that the next computation moves the text only as far as the
    // caret needs; text that fits resets it to 0.
    scrollX_ = width > textRect().width()
                   ? textRect().minX() - layoutX(width, caretXIn(layout, editor_.get()))
                   : 0;
    dl::g_object_unref(layout);
  }
  setNeedsDisplay(true);
}

gfx::Rect TextField::caretRect() const {
  if (!editor_) return {};
  const auto font = effectiveFont();
  PangoLayout* layout = detail::makeLayout(*font, text_);
  const gfx::Size size = detail::measure(layout);
  const double caret = caretXIn(layout, editor_.get());
  // Rounded to a whole point, as the caret is drawn.
  const double cx = std::round(layoutX(size.width, caret) + caret);
  dl::g_object_unref(layout);
  const gfx::Rect r = textRect();
  // One point wide, with the line height, centred vertically in the text rectangle.
  return {cx, r.minY() + (r.height() - size.height) / 2, 1, size.height};
}

void TextField::draw(const gfx::Rect&) {
  gfx::Context* context = gfx::Context::current();
  if (!context) return;
  const gfx::Rect b = bounds();
  // Everything below in a top-down space of the field's size.
  detail::TopDown topDown(*context, isFlipped(), b.height());
  if (drawsBackground_ || bezeled_) {
    // A bezel with drawsBackground off still gets a white fill.
    context->setFillColor(drawsBackground_ ? backgroundColor_ : gfx::Color{1, 1, 1, 1});
    context->fillPath(detail::rectPath(b));
  }
  if (bezeled_ || bordered_) {
    context->setStrokeColor(editor_ ? kFocusRing : kBezel);
    // The half-point inset puts the whole one-point line inside the bounds.
    gfx::Path edge =
        detail::rectPath({b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1});
    edge.setLineWidth(1);
    context->strokePath(edge);
  }
  const auto font = effectiveFont();
  PangoLayout* layout = detail::makeLayout(*font, text_);
  const gfx::Size size = detail::measure(layout);
  const gfx::Rect r = textRect();  // bottom-up rectangle; mirror into top-down
  // With height 22 and a text rectangle from y 2 to 20, the top-down y is 22 − 20 = 2.
  const gfx::Rect rect{r.minX(), b.height() - r.maxY(), r.width(), r.height()};
  const double x = layoutX(size.width, caretXIn(layout, editor_.get()));
  const double y = rect.minY() + (rect.height() - size.height) / 2;
  if (editor_) {
    const FieldEditor::Range sel = editor_->selectedRange();
    if (sel.length > 0) {
      const double x0 = x + detail::xOfIndex(layout, sel.location);
      const double x1 = x + detail::xOfIndex(layout, sel.location + sel.length);
      context->setFillColor(kSelection);
      // min and abs keep the rectangle valid whichever end lies further left.
      context->fillPath(detail::rectPath({std::min(x0, x1), y, std::abs(x1 - x0), size.height}));
    }
  }
  detail::drawText(*context, *font, text_, {x, y}, textColor_);
  if (editor_ && editor_->selectedRange().length == 0) {
    // A bar a point wide at caretRect(), on the nearest whole device pixels:
    // the field may sit at any fraction of a pixel, and the caret stays sharp.
    const double cx = std::round(x + detail::xOfIndex(layout, editor_->caretLocation()));
    context->setFillColor(textColor_);
    context->fillPath(
        detail::rectPath(detail::onWholeDevicePixels(*context, {cx, y, 1, size.height})));
  }
  dl::g_object_unref(layout);
}

std::size_t TextField::offsetAtPoint(const gfx::Point& point) const {
  const auto font = effectiveFont();
  PangoLayout* layout = detail::makeLayout(*font, text_);
  const double x = layoutX(detail::measure(layout).width, caretXIn(layout, editor_.get()));
  const std::size_t index = detail::indexAtX(layout, point.x - x);
  dl::g_object_unref(layout);
  // Clamped so the offset never passes the end of the text.
  return std::min(index, text_.size());
}

void TextField::mouseDown(const Event& event) {
  // Presses do nothing unless the field is editing.
  if (!editor_) return;
  // Every press sets what its drag does: a pointer that trembles between a
  // double click's second press and its release must not turn the selection
  // into one from the first click's place.
  dragSelectsAll_ = event.clickCount >= 2;
  if (dragSelectsAll_) {
    editor_->selectAll();
    return;
  }
  const std::size_t at = offsetAtPoint(event.locationInView(*this));
  // Shift extends from the existing anchor; otherwise the press sets both ends to the clicked
  // offset.
  dragAnchor_ = event.modifierFlags & ModifierShift ? editor_->anchorLocation() : at;
  editor_->setSelection(dragAnchor_, at);
}

void TextField::mouseDragged(const Event& event) {
  // After a double click, dragging leaves the whole selection as it is.
  if (!editor_ || dragSelectsAll_) return;
  // The caret follows the pointer, and the view the caret, either way.
  editor_->setSelection(dragAnchor_, offsetAtPoint(event.locationInView(*this)));
}

void TextField::keyDown(const Event& event) {
  if (!editor_) return;
  const bool shift = event.modifierFlags & ModifierShift;
  switch (event.key) {
    // Return and tab end editing with notification to the delegate.
    case Key::returnKey:
    case Key::tab:
      endEditing();
      return;
    case Key::backspace:
      // A field that is selectable but not editable can move and select but not delete.
      if (editable_) editor_->deleteBackward();
      return;
    case Key::forwardDelete:
      if (editable_) editor_->deleteForward();
      return;
    case Key::left:
      editor_->moveLeft(shift);
      return;
    case Key::right:
      editor_->moveRight(shift);
      return;
    case Key::home:
    // The field has only one line, so up and down go to its start and end.
    case Key::up:
      editor_->moveToBeginning(shift);
      return;
    case Key::end:
    case Key::down:
      editor_->moveToEnd(shift);
      return;
    case Key::character:
      // Control-A or Command-A selects all; any other character key is ignored here.
      if ((event.modifierFlags & (ModifierControl | ModifierCommand)) && event.characters == "a")
        editor_->selectAll();
      return;
    default:
      return;
  }
}

void TextField::insertText(const std::string& text) {
  // Ignored unless editing and editable.
  if (!editor_ || !editable_) return;
  // One line: line breaks are not typed into a field.
  std::string clean;
  // Both CR and LF are dropped: "a\nb" inserts "ab".
  for (char c : text)
    if (c != '\n' && c != '\r') clean += c;
  editor_->insertText(clean);
}

}  // namespace ui
