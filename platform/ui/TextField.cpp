#include "platform/ui/TextField.h"

#include <cstdlib>

namespace ui {

void TextFieldDelegate::controlTextDidEndEditing(const Notification&) {}
void TextFieldDelegate::controlTextDidBeginEditing(const Notification&) {}

FieldEditor::FieldEditor(TextField& field) : field_(field) {}
const std::string& FieldEditor::string() const {
  return field_.text_;
}
FieldEditor::Range FieldEditor::selectedRange() const {
  return anchor_ < caret_ ? Range{anchor_, caret_ - anchor_} : Range{caret_, anchor_ - caret_};
}
void FieldEditor::setSelectedRange(Range range) {
  anchor_ = range.location;
  caret_ = range.location + range.length;
}
void FieldEditor::selectAll() {
  anchor_ = 0;
  caret_ = field_.text_.size();
}
void FieldEditor::insertText(const std::string&) {}
void FieldEditor::deleteBackward() {}
void FieldEditor::deleteForward() {}
void FieldEditor::moveLeft(bool) {}
void FieldEditor::moveRight(bool) {}
void FieldEditor::moveToBeginning(bool) {}
void FieldEditor::moveToEnd(bool) {}
void FieldEditor::place(std::size_t caret, bool extend) {
  caret_ = caret;
  if (!extend) anchor_ = caret;
}

TextField::TextField(const gfx::Rect& frame) : Control(frame) {}
TextField::~TextField() = default;

std::shared_ptr<TextField> TextField::labelWithString(const std::string& text) {
  auto field = std::make_shared<TextField>();
  field->setStringValue(text);
  field->editable_ = false;
  field->selectable_ = false;
  return field;
}

std::shared_ptr<TextField> TextField::textFieldWithString(const std::string& text) {
  auto field = std::make_shared<TextField>();
  field->setStringValue(text);
  field->bezeled_ = true;
  field->drawsBackground_ = true;
  return field;
}

void TextField::setStringValue(const std::string& text) {
  text_ = text;
  setNeedsDisplay(true);
}
double TextField::doubleValue() const {
  return std::strtod(text_.c_str(), nullptr);
}
void TextField::setAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay(true);
}
void TextField::setTextColor(const gfx::Color& color) {
  textColor_ = color;
  setNeedsDisplay(true);
}
void TextField::setBackgroundColor(const gfx::Color& color) {
  backgroundColor_ = color;
  setNeedsDisplay(true);
}
void TextField::setDrawsBackground(bool draws) {
  drawsBackground_ = draws;
  setNeedsDisplay(true);
}
void TextField::setBezeled(bool bezeled) {
  bezeled_ = bezeled;
  setNeedsDisplay(true);
}
void TextField::setBordered(bool bordered) {
  bordered_ = bordered;
  setNeedsDisplay(true);
}
void TextField::setEditable(bool editable) {
  editable_ = editable;
  setNeedsDisplay(true);
}
void TextField::setSelectable(bool selectable) {
  selectable_ = selectable;
  setNeedsDisplay(true);
}
void TextField::setFont(std::shared_ptr<Font> font) {
  font_ = std::move(font);
  setNeedsDisplay(true);
}

bool TextField::beginEditing() {
  return false;
}
void TextField::endEditing() {
  finishEditing(true);
}
void TextField::finishEditing(bool) {
  editor_.reset();
}

void TextField::draw(const gfx::Rect&) {}
gfx::Size TextField::intrinsicContentSize() const {
  return View::intrinsicContentSize();
}
void TextField::mouseDown(const Event&) {}
void TextField::mouseDragged(const Event&) {}
bool TextField::acceptsFirstResponder() const {
  return editable_ || selectable_;
}
bool TextField::becomeFirstResponder() {
  return true;
}
bool TextField::resignFirstResponder() {
  return true;
}
void TextField::keyDown(const Event&) {}
void TextField::insertText(const std::string&) {}
std::shared_ptr<Font> TextField::effectiveFont() const {
  return font_ ? font_ : Font::systemFontOfSize(SystemFontSize);
}
gfx::Rect TextField::textRect() const {
  return bounds();
}
std::size_t TextField::offsetAtPoint(const gfx::Point&) const {
  return 0;
}

}  // namespace ui
