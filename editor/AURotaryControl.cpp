#include "editor/AURotaryControl.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"

namespace {

// The degree-to-radian constant of the turn (64-bit).
constexpr double kPi = 3.141592653589793;
// The drag's divisor, the largest float below pi. Drag figures depend on this
// exact constant, so it must not become the nearest float to pi.
constexpr float kDragPi = 3.14159250f;
// 1 / sqrt(2): projects a translation onto the up-right diagonal.
constexpr double kDiagonal = 0.7071067811865476;

// Opens a transaction with implicit animation disabled for its scope.
class QuietTransaction {
 public:
  QuietTransaction() {
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
  }
  ~QuietTransaction() { ui::Transaction::commit(); }
  QuietTransaction(const QuietTransaction&) = delete;
  QuietTransaction& operator=(const QuietTransaction&) = delete;
};

// A dark-gray disc 2 points inside the edge of (0, 0, w, h).
std::shared_ptr<gfx::Image> fallbackUnderlay(gfx::Size size) {
  return gfx::Image::make(size, false, [size](const gfx::Rect&) {
    gfx::Path disc = gfx::Path::ovalIn(gfx::Rect{2, 2, size.width - 4, size.height - 4});
    gfx::Color::darkGray().setFill();
    disc.fill();
    return true;
  });
}

// A white line of width 2 from the centre to 4 points above the bottom edge,
// in the image's own y-up coordinates.
std::shared_ptr<gfx::Image> fallbackOverlay(gfx::Size size) {
  return gfx::Image::make(size, false, [size](const gfx::Rect&) {
    gfx::Path line;
    line.moveTo({size.width / 2, size.height / 2});
    line.lineTo({size.width / 2, 4});
    line.setLineWidth(2);
    gfx::Color::white().setStroke();
    line.stroke();
    return true;
  });
}

}  // namespace

AURotaryControl::AURotaryControl(const gfx::Rect& frame) : ui::View(frame) {
  commonInit();
}

AURotaryControl::AURotaryControl(const gfx::Rect& frame, float lowerBound, float upperBound,
                                 float value, float resetValue)
    : AURotaryControl(frame) {
  lowerBound_ = lowerBound;
  upperBound_ = upperBound;
  resetValue_ = resetValue;
  // Stored without a turn or a callback: the next updateLayers shows it.
  float c = upperBound_ < value ? upperBound_ : value;
  c = lowerBound_ <= c ? c : lowerBound_;
  value_ = c;
}

AURotaryControl::~AURotaryControl() = default;

void AURotaryControl::commonInit() {
  setWantsLayer(true);
  if (const auto& backing = layer()) {
    backing->addSublayer(underlayLayer_);
    backing->addSublayer(overlayLayer_);
  }
  // The recognisers belong to this view and die with it, so their actions
  // may hold `this`.
  pan_ = std::make_shared<ui::PanRecognizer>(
      [this](ui::GestureRecognizer& r) { handleDrag(static_cast<ui::PanRecognizer&>(r)); });
  addGestureRecognizer(pan_);
  doubleClick_ = std::make_shared<ui::ClickRecognizer>(
      [this](ui::GestureRecognizer& r) { handleDoubleClick(r); });
  doubleClick_->setNumberOfClicksRequired(2);
  addGestureRecognizer(doubleClick_);
  updateLayers();
}

void AURotaryControl::setValue(float newValue) {
  // Written so that a NaN fails both comparisons and ends at lowerBound.
  float c = upperBound_ < newValue ? upperBound_ : newValue;
  c = lowerBound_ <= c ? c : lowerBound_;
  if (c == value_) return;
  value_ = c;
  updateRotation();
  if (onValueChanged_) onValueChanged_();
}

float AURotaryControl::angle() const {
  return lowAngle_ +
         ((value_ - lowerBound_) * (highAngle_ - lowAngle_)) / (upperBound_ - lowerBound_);
}

void AURotaryControl::setAngle(float degrees) {
  // A NaN fails the first comparison and ends at lowAngle.
  float c = lowAngle_ <= degrees ? degrees : lowAngle_;
  c = c < highAngle_ ? c : highAngle_;
  setValue(lowerBound_ +
           ((c - lowAngle_) * (upperBound_ - lowerBound_)) / (highAngle_ - lowAngle_));
}

void AURotaryControl::updateRotation() {
  const double radians = (static_cast<double>(angle()) * kPi) / 180;
  QuietTransaction transaction;
  overlayLayer_->setTransform(ui::Transform3D::makeRotation(radians, 0, 0, 1));
}

void AURotaryControl::updateLayers() {
  const gfx::Rect b = bounds();
  const double w = b.size.width;
  const double h = b.size.height;
  // Also false for NaN: a view with no area keeps its pictures and turn.
  if (!(w > 0) || !(h > 0)) return;
  const gfx::Point centre{b.origin.x + w / 2, b.origin.y + h / 2};
  const gfx::Size size{w, h};
  {
    QuietTransaction transaction;
    underlayLayer_->setBounds(b);
    underlayLayer_->setPosition(centre);
    const auto underlay =
        underlayImageProvider_ ? underlayImageProvider_(size) : fallbackUnderlay(size);
    underlayLayer_->setContents(underlay ? bitmapForImage(*underlay) : nullptr);

    overlayLayer_->setBounds(b);
    overlayLayer_->setPosition(centre);
    const auto overlay =
        overlayImageProvider_ ? overlayImageProvider_(size) : fallbackOverlay(size);
    overlayLayer_->setContents(overlay ? bitmapForImage(*overlay) : nullptr);
  }
  updateRotation();
}

void AURotaryControl::layout() {
  ui::View::layout();
  updateLayers();
}

void AURotaryControl::handleDrag(ui::PanRecognizer& recognizer) {
  switch (recognizer.state()) {
    case ui::GestureRecognizerState::began:
      dragHome_ = angle();
      dragStartValue_ = value_;
      if (onDragBegan_) onDragBegan_();
      break;
    case ui::GestureRecognizerState::changed: {
      const gfx::Point t = recognizer.translationInView(this);
      const double d = (t.x - t.y) * kDiagonal;
      const double r = d / (bounds().size.width * 0.25);
      const float g = (static_cast<float>(r) * 180.0f) / kDragPi;
      const float target = dragHome_ + g;
      // The angle-to-value mapping does not always give back the value an
      // angle was read from, so the home angle itself restores the start
      // value: no turn along the diagonal means no change.
      if (target == dragHome_)
        setValue(dragStartValue_);
      else
        setAngle(target);
      break;
    }
    case ui::GestureRecognizerState::ended:
      if (onDragEnded_) onDragEnded_();
      break;
    case ui::GestureRecognizerState::cancelled:
      setValue(dragStartValue_);
      if (onDragEnded_) onDragEnded_();
      break;
    default:
      break;
  }
}

void AURotaryControl::handleDoubleClick(ui::GestureRecognizer&) {
  setValue(resetValue_);
}
