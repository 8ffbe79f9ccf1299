#pragma once
// Gesture recognisers attached to views.
//
// A recogniser sees the presses, drags and releases that reach its view or a
// descendant of it (the press went to the deepest visible view under the
// pointer; drags and the release follow the press wherever the pointer goes).
// Recognisers of the pressed view see the events first, then those of its
// ancestors; each view's in the order they were added. A recogniser's action
// is called with the recogniser whenever its state changes to began,
// changed, ended (or, for a discrete gesture, recognised) or cancelled.
//
// Pan: a drag begins once the pointer has moved PanRecognizer::threshold
// points from the press with the button down; the translation is the total
// movement since the press. Escape or the loss of the pointer grab cancels
// it. A press that never moves that far begins no pan.
//
// Click: recognised at the release of the press whose window-system click
// count equals numberOfClicksRequired, when the pointer stayed within the
// threshold; one action per double click with 2. Main thread only.

#include <functional>
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"

namespace ui {

class View;

enum class GestureRecognizerState {
  possible,
  began,
  changed,
  ended,  // also "recognised" for a discrete gesture such as a click
  cancelled,
  failed,
};

class GestureRecognizer {
 public:
  using Action = std::function<void(GestureRecognizer& recognizer)>;

  GestureRecognizer() = default;
  explicit GestureRecognizer(Action action) : action_(std::move(action)) {}
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // Held weakly; once it is gone the action is no longer called. Without a
  // target the action is always called.
  void setTarget(std::weak_ptr<void> target);
  void setAction(Action action) { action_ = std::move(action); }

  GestureRecognizerState state() const { return state_; }
  // The view it is attached to, or null.
  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  // Disabling cancels a gesture in progress.
  void setEnabled(bool enabled);
  // Which mouse buttons it follows: bit 0 primary, bit 1 secondary.
  unsigned buttonMask() const { return buttonMask_; }
  void setButtonMask(unsigned mask) { buttonMask_ = mask; }

  // The pointer's location at the last event seen, in `view`'s coordinates
  // (null: the window's).
  gfx::Point locationInView(const View* view) const;

  // Event input, called by the event dispatch.
  virtual void mouseDown(const Event& event);
  virtual void mouseDragged(const Event& event);
  virtual void mouseUp(const Event& event);
  virtual void keyDown(const Event& event);
  // The pointer grab was lost: a gesture in progress is cancelled.
  virtual void cancel();

 protected:
  // Sets the state; calls the action for began, changed, ended and
  // cancelled. After ended, cancelled or failed the recogniser returns to
  // possible at the next press.
  void setState(GestureRecognizerState state);
  bool follows(const Event& event) const;
  gfx::Point lastLocationInWindow_;

 private:
  friend class View;
  View* view_ = nullptr;
  Action action_;
  bool hasTarget_ = false;
  std::weak_ptr<void> target_;
  GestureRecognizerState state_ = GestureRecognizerState::possible;
  bool enabled_ = true;
  unsigned buttonMask_ = 1;
};

class PanRecognizer : public GestureRecognizer {
 public:
  // Points the pointer must move from the press before a drag begins.
  static constexpr double threshold = 3.0;

  using GestureRecognizer::GestureRecognizer;

  // The total movement since the press, in `view`'s coordinates (null: the
  // window's): x to the right, y as that view's y grows.
  gfx::Point translationInView(const View* view) const;
  // Restarts the measurement so that the translation now reads `translation`.
  void setTranslation(const gfx::Point& translation, const View* view);

  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  void keyDown(const Event& event) override;
  void cancel() override;

 private:
  bool pressed_ = false;
  gfx::Point startInWindow_;
  gfx::Point reported_;
};

class ClickRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;

  int numberOfClicksRequired() const { return clicksRequired_; }
  void setNumberOfClicksRequired(int clicks) { clicksRequired_ = clicks; }

  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  void cancel() override;

 private:
  int clicksRequired_ = 1;
  bool pressed_ = false;
  int pressCount_ = 0;
  gfx::Point startInWindow_;
};

}  // namespace ui
