#pragma once
// The editor's knob: a square, flipped, layer-backed view holding one 32-bit
// float value between two bounds. It shows the value as a picture (the
// overlay) turned about the view's centre over a still picture (the
// underlay). A drag along the up-right diagonal turns it, a double click sets
// the reset value, and callbacks report value changes and the start and end
// of a drag.
//
// All value and angle arithmetic is 32-bit float, in a fixed order, so that a
// given drag always lands on the same value bit for bit.
//
// Threads: everything runs on the main thread. Make knobs with
// std::make_shared.

#include <functional>
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

class AURotaryControl final : public ui::View {
 public:
  // Draws a picture at the given size (called anew on every layer refresh;
  // the image is used once and not kept).
  using ImageProvider = std::function<std::shared_ptr<gfx::Image>(gfx::Size)>;
  using Callback = std::function<void()>;

  // [main thread] Every field at its default, then the layers and the two
  // recognisers, and the fallback pictures drawn at the frame's size.
  explicit AURotaryControl(const gfx::Rect& frame = {});
  // [main thread] As above, then sets the bounds and the reset value and
  // stores `value` clamped to the bounds, without turning the overlay or
  // calling onValueChanged (the next updateLayers shows it).
  AURotaryControl(const gfx::Rect& frame, float lowerBound, float upperBound, float value,
                  float resetValue);
  ~AURotaryControl() override;

  // --- Range and angles. The caller keeps lowerBound < upperBound and
  // lowAngle < highAngle; changing a bound does not re-clamp the value.
  float lowerBound() const { return lowerBound_; }
  void setLowerBound(float bound) { lowerBound_ = bound; }
  float upperBound() const { return upperBound_; }
  void setUpperBound(float bound) { upperBound_ = bound; }
  float resetValue() const { return resetValue_; }
  void setResetValue(float reset) { resetValue_ = reset; }
  // Degrees shown at lowerBound and upperBound (default -160 and 160).
  float lowAngle() const { return lowAngle_; }
  void setLowAngle(float degrees) { lowAngle_ = degrees; }
  float highAngle() const { return highAngle_; }
  void setHighAngle(float degrees) { highAngle_ = degrees; }

  // --- Pictures. Without a provider a plain fallback picture is drawn.
  const ImageProvider& underlayImageProvider() const { return underlayImageProvider_; }
  void setUnderlayImageProvider(ImageProvider provider) {
    underlayImageProvider_ = std::move(provider);
  }
  const ImageProvider& overlayImageProvider() const { return overlayImageProvider_; }
  void setOverlayImageProvider(ImageProvider provider) {
    overlayImageProvider_ = std::move(provider);
  }

  // --- Callbacks. onValueChanged follows every effective change of the
  // value, after the overlay has been turned.
  const Callback& onValueChanged() const { return onValueChanged_; }
  void setOnValueChanged(Callback callback) { onValueChanged_ = std::move(callback); }
  const Callback& onDragBegan() const { return onDragBegan_; }
  void setOnDragBegan(Callback callback) { onDragBegan_ = std::move(callback); }
  // Called when a drag ends or is cancelled.
  const Callback& onDragEnded() const { return onDragEnded_; }
  void setOnDragEnded(Callback callback) { onDragEnded_ = std::move(callback); }

  // --- Value and angle.
  // [main thread] The stored value.
  float value() const { return value_; }
  // [main thread] Clamps to the bounds (a NaN gives lowerBound); an unchanged
  // value does nothing; otherwise stores it, turns the overlay, then calls
  // onValueChanged.
  void setValue(float newValue);
  // [main thread] The value mapped linearly onto lowAngle...highAngle,
  // degrees.
  float angle() const;
  // [main thread] Clamps to lowAngle...highAngle (a NaN gives lowAngle) and
  // writes the value that maps to it through setValue.
  void setAngle(float degrees);

  // --- Layers.
  // [main thread] Refills both layers from the providers (or the fallback
  // pictures) at the current bounds size and turns the overlay. Does nothing
  // while the bounds have no area.
  void updateLayers();
  // [main thread] Turns the overlay layer to the current angle.
  void updateRotation();
  // The still picture's layer, and the turning one above it.
  const std::shared_ptr<ui::Layer>& underlayLayer() const { return underlayLayer_; }
  const std::shared_ptr<ui::Layer>& overlayLayer() const { return overlayLayer_; }
  // The angle at which the current (or last) drag began.
  float dragHome() const { return dragHome_; }

  // --- Gestures (the actions of the knob's two recognisers; callable
  // directly to drive the knob without events).
  // [main thread] Began records the start angle and value; changed turns
  // by the movement along the up-right diagonal; ended reports; cancelled
  // puts the start value back.
  void handleDrag(ui::PanRecognizer& recognizer);
  // [main thread] Sets the reset value.
  void handleDoubleClick(ui::GestureRecognizer& recognizer);
  const std::shared_ptr<ui::PanRecognizer>& panRecognizer() const { return pan_; }
  const std::shared_ptr<ui::ClickRecognizer>& doubleClickRecognizer() const { return doubleClick_; }

  // --- View.
  void layout() override;
  bool isFlipped() const override { return true; }

 private:
  void commonInit();

  float lowerBound_ = 0;
  float upperBound_ = 1;
  float resetValue_ = 0;
  ImageProvider underlayImageProvider_;
  ImageProvider overlayImageProvider_;
  float lowAngle_ = -160;
  float highAngle_ = 160;
  Callback onValueChanged_;
  Callback onDragBegan_;
  Callback onDragEnded_;
  float value_ = 0;
  std::shared_ptr<ui::Layer> underlayLayer_ = ui::Layer::make();
  std::shared_ptr<ui::Layer> overlayLayer_ = ui::Layer::make();
  float dragHome_ = 0;
  // The value when the current drag began: what a cancel puts back.
  float dragStartValue_ = 0;
  std::shared_ptr<ui::PanRecognizer> pan_;
  std::shared_ptr<ui::ClickRecognizer> doubleClick_;
};
