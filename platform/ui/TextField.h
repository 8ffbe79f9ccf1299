#pragma once
// Text fields and labels.
//
// A field shows one line of text in its font, colour and alignment, over its
// background colour when it draws one, inside a bezel or border when it has
// one. An editable (or selectable) field that becomes its window's first
// responder starts editing: it gets a field editor (currentEditor()), which
// holds the caret and selection and takes typing, backspace, delete, arrows,
// home and end. A press puts the caret under the pointer and a drag selects
// from there to the pointer, the caret being the end under the pointer; with
// Shift the press keeps the selection's anchor and moves the caret, and the
// drag goes on from that anchor. A double click selects everything, and a
// drag from its second press keeps everything selected.
// While editing, text wider than the field scrolls so that the caret stays
// inside it. Return, Tab, a click outside the field or any other loss of
// focus ends editing: the field editor goes away first, then the delegate is
// told (controlTextDidEndEditing). Main thread only.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Notification.h"

namespace ui {

class TextField;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  // Editing of a field ended; the notification's object is the field.
  virtual void controlTextDidEndEditing(const Notification& notification);
  // Editing of a field began.
  virtual void controlTextDidBeginEditing(const Notification& notification);
};

// The editing state of a field being edited: text, caret and selection.
// Positions are byte offsets into the UTF-8 text, always on character
// boundaries.
class FieldEditor {
 public:
  struct Range {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };

  explicit FieldEditor(TextField& field);

  const std::string& string() const;
  Range selectedRange() const;
  // The caret: the end of the selection that moves (the selection's end
  // after selectAll).
  std::size_t caretLocation() const { return caret_; }
  // The anchor: the end of the selection that stays while the caret moves.
  std::size_t anchorLocation() const { return anchor_; }
  // Selects the range, the caret at its end.
  void setSelectedRange(Range range);
  // Selects from `anchor` to `caret`, either way round; the caret is the end
  // that moves (with Shift and the arrows, or under a drag's pointer).
  void setSelection(std::size_t anchor, std::size_t caret);
  void selectAll();

  // Replaces the selection with the text and puts the caret after it.
  void insertText(const std::string& text);
  void deleteBackward();
  void deleteForward();
  // Caret movement; with `extend` the selection grows or shrinks instead.
  void moveLeft(bool extend = false);
  void moveRight(bool extend = false);
  void moveToBeginning(bool extend = false);
  void moveToEnd(bool extend = false);

 private:
  void place(std::size_t caret, bool extend);
  // Sets the selection, marking the field when it changes.
  void select(std::size_t anchor, std::size_t caret);
  TextField& field_;
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
};

class TextField : public Control {
 public:
  explicit TextField(const gfx::Rect& frame = {});
  ~TextField() override;

  // A label: not editable, not selectable, no bezel or border, no background,
  // the system font; sized to its text.
  static std::shared_ptr<TextField> labelWithString(const std::string& text);
  // An editable, selectable, bezeled field with a white background, the
  // system font; sized to its text.
  static std::shared_ptr<TextField> textFieldWithString(const std::string& text);

  // The text; while editing, the field editor's text.
  const std::string& stringValue() const { return text_; }
  void setStringValue(const std::string& text);
  double doubleValue() const;

  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment);
  const gfx::Color& textColor() const { return textColor_; }
  void setTextColor(const gfx::Color& color);
  const gfx::Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const gfx::Color& color);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool draws);
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool bezeled);
  bool isBordered() const { return bordered_; }
  void setBordered(bool bordered);
  // Turning both off while editing ends editing without telling the
  // delegate.
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable);
  // May be null: the text is then set in the system font.
  const std::shared_ptr<Font>& font() const { return font_; }
  void setFont(std::shared_ptr<Font> font);

  // Held weakly.
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

  // The field editor while the field is being edited, else null.
  FieldEditor* currentEditor() const { return editor_.get(); }
  // Starts editing as focus does, without a window (headless use); answers
  // whether editing began. Within a window, use Window::makeFirstResponder.
  bool beginEditing();
  // Ends editing and tells the delegate, as Return does.
  void endEditing();

  void draw(const gfx::Rect& dirtyRect) override;
  gfx::Size intrinsicContentSize() const override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  bool acceptsFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void keyDown(const Event& event) override;
  void insertText(const std::string& text) override;

  // The font the text is set in: font(), or the system font.
  std::shared_ptr<Font> effectiveFont() const;
  // The rectangle the text is laid out in, in the field's coordinates.
  gfx::Rect textRect() const;
  // While editing, the one-point-wide rectangle of the caret (drawn when the
  // selection is empty, on the nearest whole device pixels), in the field's
  // coordinates; else an empty rectangle.
  gfx::Rect caretRect() const;

 private:
  friend class FieldEditor;
  void finishEditing(bool notify);
  std::size_t offsetAtPoint(const gfx::Point& point) const;
  // The x where the layout of the text (`width` wide, the caret `caretX`
  // into it) starts: by the alignment when it fits or when not editing, else
  // scrolled so that the caret lies inside the text rectangle.
  double layoutX(double width, double caretX) const;
  // Keeps the scroll that layoutX settles on, so that the view moves only
  // when the caret would leave it; and redraws.
  void editorChanged();

  std::string text_;
  TextAlignment alignment_ = TextAlignment::natural;
  gfx::Color textColor_{0, 0, 0, 1};
  gfx::Color backgroundColor_{1, 1, 1, 1};
  bool drawsBackground_ = false;
  bool bezeled_ = false;
  bool bordered_ = false;
  bool editable_ = true;
  bool selectable_ = true;
  std::shared_ptr<Font> font_;
  std::weak_ptr<TextFieldDelegate> delegate_;
  std::unique_ptr<FieldEditor> editor_;
  // Where a drag selects from: the press's place, or with Shift the
  // selection's anchor.
  std::size_t dragAnchor_ = 0;
  // The press was a double click's second: its drag keeps everything
  // selected.
  bool dragSelectsAll_ = false;
  // While editing text wider than the field: how far the text is scrolled
  // left from the text rectangle's left edge.
  double scrollX_ = 0;
};

}  // namespace ui
