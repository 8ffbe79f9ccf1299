/*
 * Builds and runs the plug-in's editor: six AURotaryControl knobs for parameter addresses 0-5, six
 * toggle buttons with word pictures for addresses 8-13, three fading rate labels and a tempo
 * field. viewDidLoad makes the controls, lays them out and then connects them, in that order,
 * because connectViewToAudioUnit copies parameter values into controls that must already exist.
 * Host-side parameter changes reach the controls through one observer whose notifications are
 * numbered per address and applied on the main queue; user changes go back through
 * knobValueChanged and toggleChanged, which write the matching parameter. While the view is shown
 * a repeating timer refreshes the tempo field, and a double click on it lets the user type a
 * tempo.
 */
#include "editor/WobblitudeAUViewControllerMac.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "artwork/KnobsStyleKit.h"
#include "dsp/WobblitudeDSPKernel.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using Editor = WobblitudeAUViewControllerMac;

// A picture of the artwork kit for a frame.
using Picture = std::shared_ptr<gfx::Image> (*)(const gfx::Rect&);

// The knobs' word pictures, by index (= parameter address 0-5).
constexpr Picture kKnobPictures[6] = {&KnobsStyleKit::imageOfBite,  &KnobsStyleKit::imageOfCurve,
                                      &KnobsStyleKit::imageOfHaze,  &KnobsStyleKit::imageOfHeft,
                                      &KnobsStyleKit::imageOfScrub, &KnobsStyleKit::imageOfTilt};

// The switches' word pictures, by address - 8 (harsh, numb, tangy, cheap,
// dizzy, sync).
constexpr Picture kSwitchPictures[6] = {&KnobsStyleKit::imageOfHarsh, &KnobsStyleKit::imageOfNumb,
                                        &KnobsStyleKit::imageOfTangy, &KnobsStyleKit::imageOfCheap,
                                        &KnobsStyleKit::imageOfDizzy, &KnobsStyleKit::imageOfSync};

// Switch addresses run from 8 to 13; addresses 6 and 7 have no control, and this offset turns an
// address into an index into kSwitchPictures.
constexpr uint64_t kFirstSwitchAddress = 8;
// Fade durations in seconds, passed to the animation context in fadeIn and fadeOut.
constexpr double kRateLabelFadeIn = 0.15;
constexpr double kRateLabelFadeOut = 0.25;
// A label without a font is this high.
constexpr double kRateLabelDefaultHeight = 16;
// The smallest knob size at which the controls are shown.
constexpr double kSmallestKnob = 20;
// Typed tempos closer than this to the tempo in effect change nothing.
constexpr double kTempoTolerance = 0.0001;

// Empty holders returned by knobAt, switchFor and labelFor for addresses without a control, so
// callers get a null handle to test rather than a dangling reference.
const Editor::Knob kNoKnob;
const Editor::Switch kNoSwitch;
const Editor::SwitchLabel kNoLabel;

// The LFO-sync division index of a curve value, formed in single precision:
// round(15 c), halves away from zero, limited to 0...15.
std::size_t syncIndex(float curve) {
  // Examples: a curve of 0.5 gives 7.5, rounded away from zero to 8; a curve of 0.03 gives 0.45,
  // rounded to 0.
  const float rounded = std::round(curve * 15.0f);
  // Written as a negated comparison so that a NaN curve, for which every comparison is false, also
  // lands on index 0.
  if (!(rounded > 0.0f)) return 0;
  if (rounded > 15.0f) return 15;
  return static_cast<std::size_t>(rounded);
}

// The "C" locale, for reading numbers whatever the process's locale is.
locale_t cLocale() {
  // Made once, on first use, and kept for the life of the process.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// White space of the tempo field's trimming: tab and the Unicode space
// separators (line breaks are not white space here).
bool isTrimmedSpace(char32_t c) {
  // The caller passes a code point from decodeAt, so a multi-byte separator is tested as one
  // value.
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at text[i] and its length in bytes; a byte that
// does not start a well-formed sequence counts as itself, one byte long.
char32_t decodeAt(std::string_view text, std::size_t i, std::size_t& length) {
  // The lead byte's high bits give the sequence length under UTF-8: 0xxxxxxx is one byte, 110xxxxx
  // two, 1110xxxx three, 11110xxx four; anything else (a continuation byte or an invalid lead)
  // gets 0.
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  // A sequence running past the end of the text is treated like an invalid lead.
  if (n == 0 || i + n > text.size()) {
    length = 1;
    return b;
  }
  // Keeps only the payload bits of the lead byte; each continuation byte then adds six bits.
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto cont = static_cast<unsigned char>(text[i + k]);
    // Every following byte must have the form 10xxxxxx, otherwise only the lead byte is consumed
    // and returned as it stands.
    if ((cont & 0xC0) != 0x80) {
      length = 1;
      return b;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  length = n;
  return c;
}

}  // namespace

// --- Construction ---------------------------------------------------------

WobblitudeAUViewControllerMac::WobblitudeAUViewControllerMac() = default;

// Stops the poll timer and unregisters from the parameter tree; the timer and observer closures
// hold only weak references, so neither keeps the editor alive.
WobblitudeAUViewControllerMac::~WobblitudeAUViewControllerMac() {
  if (tempoPollTimer_) tempoPollTimer_->invalidate();
  removeParameterObserver();
}

// Needs the editor to be owned by a shared_ptr already, as in the extension entry;
// shared_from_this cannot be used during construction.
std::weak_ptr<WobblitudeAUViewControllerMac> WobblitudeAUViewControllerMac::weakSelf() {
  return std::static_pointer_cast<WobblitudeAUViewControllerMac>(shared_from_this());
}

ui::View* WobblitudeAUViewControllerMac::rootView() const {
  // ViewController::view() would load the view; reading it must not.
  return isViewLoaded() ? const_cast<Editor*>(this)->view().get() : nullptr;
}

void WobblitudeAUViewControllerMac::removeParameterObserver() {
  // An empty token means no observer is registered, so a second call does nothing.
  if (paramObserverToken_.empty()) return;
  if (audioUnit_) {
    if (auto tree = audioUnit_->parameterTree()) tree->removeParameterObserver(paramObserverToken_);
  }
  // The token is cleared even when the unit or its tree is gone, so the next
  // connectViewToAudioUnit always registers afresh.
  paramObserverToken_ = {};
}

// --- Factory ----------------------------------------------------------------

std::shared_ptr<au::AudioUnit> WobblitudeAUViewControllerMac::createAudioUnit(
    const au::ComponentDescription& description) {
  // The unit is created first, so if create throws, the editor's current unit and observer are
  // left as they were.
  auto unit = WobblitudeAudioUnit::create(description, au::InstantiationOptions::none);
  // A further unit replaces the first: the editor stops following the old
  // tree, so that the next connection registers with the new one.
  removeParameterObserver();
  audioUnit_ = unit;
  // Connection is deferred to the main queue and skipped if the editor has died by then.
  // connectViewToAudioUnit also returns early while the view is not loaded; viewDidLoad calls it
  // again, so either order of loading and creation ends connected.
  ui::MainQueue::async([weak = weakSelf()] {
    if (auto self = weak.lock()) self->connectViewToAudioUnit();
  });
  return unit;
}

// --- View lifecycle -------------------------------------------------------

void WobblitudeAUViewControllerMac::loadView() {
  // kPreferredWidth and kPreferredHeight are the starting size; the autoresizing mask lets the
  // host stretch the root view, and layoutControls follows whatever bounds it gets.
  auto root = ui::View::make({0, 0, kPreferredWidth, kPreferredHeight});
  root->setWantsLayer(true);
  if (const auto& layer = root->layer()) layer->setBackgroundColor(ui::colorWithRed(1, 1, 1, 1));
  root->setAutoresizingMask(ui::ViewWidthSizable | ui::ViewHeightSizable);
  setView(std::move(root));
}

void WobblitudeAUViewControllerMac::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setPreferredContentSize({kPreferredWidth, kPreferredHeight});
  // makeRateLabels must come after makeKnobs: it wraps the onValueChanged each knob already has,
  // chaining the parameter write before the label update.
  makeKnobs();
  makeToggles();
  makeRateLabels();
  makeBpmField();
  // The knobs were created at the size knobSize_ held before any layout; this first layout gives
  // them, the buttons and the labels their real sizes and places.
  layoutControls();
  // Needs the controls to exist: it copies the current parameter values into them and registers
  // the observer.
  connectViewToAudioUnit();
}

// Every bounds change of the root view redoes the whole layout, including redrawing knob layers
// and button images at the new size.
void WobblitudeAUViewControllerMac::viewDidLayout() {
  ui::ViewController::viewDidLayout();
  layoutControls();
}

void WobblitudeAUViewControllerMac::viewDidAppear() {
  ui::ViewController::viewDidAppear();
  // Polling starts each time the view appears, and the field is refreshed at once rather than
  // after the first timer tick.
  startTempoPolling();
  refreshTempoDisplay();
}

// The timer is stopped while the view is off screen and recreated by the next viewDidAppear.
void WobblitudeAUViewControllerMac::viewDidDisappear() {
  ui::ViewController::viewDidDisappear();
  if (tempoPollTimer_) tempoPollTimer_->invalidate();
  tempoPollTimer_.reset();
}

// --- Connection -------------------------------------------------------------

const Editor::Knob& WobblitudeAUViewControllerMac::knobAt(uint64_t index) const {
  // Knob index equals parameter address: 0 bite, 1 curve, 2 haze, 3 heft, 4 scrub, 5 tilt;
  // anything else yields the null kNoKnob.
  switch (index) {
    case 0:
      return biteKnob_;
    case 1:
      return curveKnob_;
    case 2:
      return hazeKnob_;
    case 3:
      return heftKnob_;
    case 4:
      return scrubKnob_;
    case 5:
      return tiltKnob_;
    default:
      return kNoKnob;
  }
}

// Switch addresses 8-13 in the order harsh, numb, tangy, cheap, dizzy, sync; other addresses yield
// the null kNoSwitch.
const Editor::Switch& WobblitudeAUViewControllerMac::switchFor(uint64_t address) const {
  switch (address) {
    case 8:
      return harshButton_;
    case 9:
      return numbButton_;
    case 10:
      return tangyButton_;
    case 11:
      return cheapButton_;
    case 12:
      return dizzyButton_;
    case 13:
      return syncButton_;
    default:
      return kNoSwitch;
  }
}

// Same address mapping as switchFor, for the word-picture labels beside each button.
const Editor::SwitchLabel& WobblitudeAUViewControllerMac::labelFor(uint64_t address) const {
  switch (address) {
    case 8:
      return harshLabel_;
    case 9:
      return numbLabel_;
    case 10:
      return tangyLabel_;
    case 11:
      return cheapLabel_;
    case 12:
      return dizzyLabel_;
    case 13:
      return syncLabel_;
    default:
      return kNoLabel;
  }
}

void WobblitudeAUViewControllerMac::connectViewToAudioUnit() {
  // Called both from viewDidLoad and after createAudioUnit; whichever runs second does the work,
  // the other returns here.
  if (!isViewLoaded() || !audioUnit_) return;
  auto tree = audioUnit_->parameterTree();
  if (!tree) return;
  for (uint64_t i = 0; i < 6; ++i) {
    // Copies: a knob's callback may run arbitrary code.
    const Knob knob = knobAt(i);
    if (!knob) continue;
    const auto parameter = tree->parameterWithAddress(i);
    // A missing parameter puts the knob at 0.5. A changed knob value fires onValueChanged, which
    // writes the value back to the parameter through knobValueChanged.
    knob->setValue(parameter ? parameter->value() : 0.5f);
  }
  for (uint64_t address = 8; address <= 13; ++address) {
    const Switch& button = switchFor(address);
    if (!button) continue;
    const auto parameter = tree->parameterWithAddress(address);
    // A switch is on only when its parameter exists and is above 0.5; a missing parameter shows
    // off.
    button->setState(parameter && parameter->value() > 0.5f ? ui::ControlStateValueOn
                                                            : ui::ControlStateValueOff);
  }
  // Registers only once per tree; removeParameterObserver clears the token when a new unit
  // replaces the old one, so the next call registers with the new tree.
  if (paramObserverToken_.empty()) {
    // The closure holds only a weak editor and the shared serial counters, so the tree keeps no
    // strong reference to the editor.
    paramObserverToken_ = tree->tokenByAddingParameterObserver(
        [weak = weakSelf(), serials = serials_](au::ParamAddress address, float value) {
          parameterObserver(weak, serials, address, value);
        });
  }
  // Shows the new unit's tempo and tempo source straight away.
  refreshTempoDisplay();
}

// Runs on whatever thread the tree notifies from. Each notification for a numbered address takes
// the next serial for that address; the main-queue block applies the value only if no later
// notification has been numbered since, so a burst of changes to one parameter ends with its last
// value shown.
void WobblitudeAUViewControllerMac::parameterObserver(
    const std::weak_ptr<WobblitudeAUViewControllerMac>& editor,
    const std::shared_ptr<NotificationSerials>& serials, uint64_t address, float value) {
  // Addresses without a control are passed on unnumbered; updateControl
  // ignores them.
  const uint64_t serial = address < NotificationSerials::kAddresses
                              ? serials->latest[address].fetch_add(1, std::memory_order_relaxed) + 1
                              : 0;
  ui::MainQueue::async([weak = editor, serials, address, value, serial] {
    auto self = weak.lock();
    if (!self) return;
    // Example: notifications with serials 3 and 4 arrive before either block runs; the block
    // carrying 3 sees latest = 4 and returns, and only 4 is applied.
    if (serial != 0 && serials->latest[address].load(std::memory_order_relaxed) != serial) return;
    self->updateControl(address, value);
  });
}

void WobblitudeAUViewControllerMac::updateControl(uint64_t address, float value) {
  // Addresses 6 and 7 fall through both branches and change nothing.
  if (address <= 5) {
    const Knob knob = knobAt(address);
    if (knob) knob->setValue(value);
  } else if (address >= 8 && address <= 13) {
    const Switch& button = switchFor(address);
    if (button) button->setState(value > 0.5f ? ui::ControlStateValueOn : ui::ControlStateValueOff);
  }
}

// --- Knobs and switches ---------------------------------------------------

void WobblitudeAUViewControllerMac::makeKnobs() {
  // knobSize_ here is whatever value it holds before the first layout; layoutControls resizes each
  // knob afterwards.
  const double k = knobSize_;
  Knob* fields[6] = {&biteKnob_, &curveKnob_, &hazeKnob_, &heftKnob_, &scrubKnob_, &tiltKnob_};
  for (std::size_t i = 0; i < 6; ++i) {
    // Each knob draws its own word picture under the shared overlay, redrawn at the knob's current
    // size on every layer refresh.
    const Picture picture = kKnobPictures[i];
    *fields[i] = makeKnob({0, 0, k, k}, [picture](gfx::Size size) {
      return picture(gfx::Rect{0, 0, size.width, size.height});
    });
  }
}

Editor::Knob WobblitudeAUViewControllerMac::makeKnob(
    const gfx::Rect& frame, AURotaryControl::ImageProvider underlayProvider) {
  // Every knob spans 0 to 1 and starts and resets at 0.5.
  auto knob = std::make_shared<AURotaryControl>(frame, 0.0f, 1.0f, 0.5f, 0.5f);
  knob->setUnderlayImageProvider(std::move(underlayProvider));
  knob->setOverlayImageProvider([](gfx::Size size) {
    return KnobsStyleKit::imageOfNeoOverlay(gfx::Rect{0, 0, size.width, size.height});
  });
  // Both the editor and the knob are held weakly, so the knob's own callback does not keep the
  // knob alive through a cycle.
  knob->setOnValueChanged([editor = weakSelf(), weakKnob = std::weak_ptr<AURotaryControl>(knob)] {
    auto self = editor.lock();
    auto control = weakKnob.lock();
    if (self && control) self->knobValueChanged(*control);
  });
  // The knob is only added to the view hierarchy when the root view already exists; rootView never
  // loads it.
  if (ui::View* root = rootView()) root->addSubview(knob);
  return knob;
}

// Finds the knob's address by identity among the six held knobs; a knob the editor no longer
// holds, a missing unit or a missing parameter makes this do nothing.
void WobblitudeAUViewControllerMac::knobValueChanged(AURotaryControl& knob) {
  uint64_t index = 0;
  for (; index < 6; ++index) {
    const Knob& held = knobAt(index);
    if (held && held.get() == &knob) break;
  }
  if (index == 6 || !audioUnit_) return;
  const auto tree = audioUnit_->parameterTree();
  if (!tree) return;
  const auto parameter = tree->parameterWithAddress(index);
  if (!parameter) return;
  parameter->setValue(knob.value());
}

void WobblitudeAUViewControllerMac::makeToggles() {
  Switch* buttons[6] = {&harshButton_, &numbButton_,  &tangyButton_,
                        &cheapButton_, &dizzyButton_, &syncButton_};
  // Each button's tag is its parameter address, 8-13, which toggleChanged uses directly as the
  // address.
  for (long i = 0; i < 6; ++i) {
    *buttons[i] = makeToggleButton(static_cast<long>(kFirstSwitchAddress) + i);
  }
  SwitchLabel* labels[6] = {&harshLabel_, &numbLabel_,  &tangyLabel_,
                            &cheapLabel_, &dizzyLabel_, &syncLabel_};
  for (std::size_t i = 0; i < 6; ++i) {
    const double r = radioSize_;
    // Labels start 2r by r; layoutControls widens them to 2.5r and redraws their pictures to
    // match.
    const gfx::Rect frame{0, 0, 2 * r, r};
    auto label = std::make_shared<ui::ImageView>(frame);
    label->setImage(kSwitchPictures[i](frame));
    label->setImageScaling(ui::ImageScaling::proportionallyUpOrDown);
    if (ui::View* root = rootView()) root->addSubview(label);
    *labels[i] = std::move(label);
  }
}

Editor::Switch WobblitudeAUViewControllerMac::makeToggleButton(long tag) {
  const double r = radioSize_;
  auto button = std::make_shared<ui::Button>(gfx::Rect{0, 0, r, r});
  button->setButtonType(ui::ButtonType::toggle);
  button->setBezelStyle(ui::BezelStyle::badge);
  button->setTitle("");
  // The radio pictures are drawn at 64 by 64 for now; layoutControls redraws them at the radio
  // size.
  button->setImage(KnobsStyleKit::imageOfRadioOff(gfx::Rect{0, 0, 64, 64}));
  button->setAlternateImage(KnobsStyleKit::imageOfRadioOn(gfx::Rect{0, 0, 64, 64}));
  button->setImagePosition(ui::ImagePosition::imageOnly);
  button->setImageScaling(ui::ImageScaling::proportionallyUpOrDown);
  button->setBordered(false);
  button->setTag(tag);
  const auto weak = weakSelf();
  // Target and action both hold the editor weakly; the action does nothing once the editor is
  // gone.
  button->setTarget(weak);
  button->setAction([weak](ui::Control& sender) {
    if (auto self = weak.lock()) self->toggleChanged(sender);
  });
  if (ui::View* root = rootView()) root->addSubview(button);
  return button;
}

void WobblitudeAUViewControllerMac::toggleChanged(ui::Control& sender) {
  if (!audioUnit_) return;
  const auto tree = audioUnit_->parameterTree();
  if (!tree) return;
  const long tag = sender.tag();
  // A negative tag cannot be an address and is ignored.
  if (tag < 0) return;
  const auto parameter = tree->parameterWithAddress(static_cast<uint64_t>(tag));
  if (!parameter) return;
  const auto* button = dynamic_cast<ui::Button*>(&sender);
  // A sender that is not a button, or a button in any state other than on, writes 0.
  const bool on = button && button->state() == ui::ControlStateValueOn;
  parameter->setValue(on ? 1.0f : 0.0f);
}

// --- Rate labels --------------------------------------------------------------

bool WobblitudeAUViewControllerMac::syncIsOn() const {
  // The rate labels appear only while the sync switch is on.
  return syncButton_ && syncButton_->state() == ui::ControlStateValueOn;
}

void WobblitudeAUViewControllerMac::makeRateLabels() {
  syncRateLabel_ = makeRateLabel();
  scrubRateLabel_ = makeRateLabel();
  heftRateLabel_ = makeRateLabel();

  // Each callback below looks up the editor through this weak handle and does nothing once it is
  // gone.
  const auto weak = weakSelf();
  // curve: the LFO-sync division.
  if (curveKnob_) {
    // The sync label shows while the curve knob is being dragged and fades when the drag ends or
    // is cancelled.
    curveKnob_->setOnDragBegan([weak] {
      if (auto self = weak.lock()) self->showSyncRateLabel();
    });
    curveKnob_->setOnDragEnded([weak] {
      if (auto self = weak.lock()) fadeOut(self->syncRateLabel_);
    });
    // The previous callback, the parameter write from makeKnob, runs first, then the label text is
    // updated.
    curveKnob_->setOnValueChanged([weak, previous = curveKnob_->onValueChanged()] {
      if (previous) previous();
      if (auto self = weak.lock()) self->updateSyncRateLabel();
    });
  }
  // scrub and heft: the delay division at the unit's tempo.
  using LabelField = TextLabel Editor::*;
  using KnobField = Knob Editor::*;
  // Member pointers let scrub and heft share one set of callbacks; each closure reads the current
  // knob and label fields through the editor when it runs, not copies taken now.
  const std::pair<KnobField, LabelField> delayKnobs[2] = {
      {&Editor::scrubKnob_, &Editor::scrubRateLabel_},
      {&Editor::heftKnob_, &Editor::heftRateLabel_}};
  for (const auto& [knobField, labelField] : delayKnobs) {
    const Knob& knob = this->*knobField;
    if (!knob) continue;
    // The handlers are replaced, but onValueChanged below keeps and calls the previous one.
    knob->setOnDragBegan([weak, knobField, labelField] {
      if (auto self = weak.lock())
        self->showRateLabel(self.get()->*labelField, self.get()->*knobField);
    });
    knob->setOnDragEnded([weak, labelField] {
      if (auto self = weak.lock()) fadeOut(self.get()->*labelField);
    });
    knob->setOnValueChanged([weak, knobField, labelField, previous = knob->onValueChanged()] {
      if (previous) previous();
      if (auto self = weak.lock())
        self->updateRateLabel(self.get()->*labelField, self.get()->*knobField);
    });
  }
}

// The label starts fully transparent; fadeIn and fadeOut animate its alpha between 0 and 1.
Editor::TextLabel WobblitudeAUViewControllerMac::makeRateLabel() {
  auto label = ui::TextField::labelWithString("");
  label->setAlignment(ui::TextAlignment::center);
  label->setTextColor(ui::blackColor());
  label->setBackgroundColor(ui::whiteColor());
  label->setDrawsBackground(true);
  label->setBezeled(false);
  label->setEditable(false);
  label->setAlphaValue(0);
  if (ui::View* root = rootView()) root->addSubview(label);
  return label;
}

void WobblitudeAUViewControllerMac::placeRateLabel(ui::TextField& label,
                                                   const AURotaryControl& knob) {
  const gfx::Rect f = knob.frame();
  const double w = f.width();
  const auto& font = label.font();
  // Example: at a knob size of 144 the rate font is 23.04 points, so the label is 27.04 high; with
  // no font it is 16.
  const double height = font ? font->pointSize() + 4 : kRateLabelDefaultHeight;
  // Same width as the knob and centred on it, its origin 2 points below the knob frame's minY.
  label.setFrame({f.midX() - w / 2, f.minY() - 2, w, height});
}

void WobblitudeAUViewControllerMac::fadeIn(const TextLabel& label) {
  if (!label) return;
  // The alpha change goes through the animator, so it animates over the set duration instead of
  // jumping.
  ui::Animation::runAnimationGroup([&label](ui::AnimationContext& context) {
    context.setDuration(kRateLabelFadeIn);
    label->animator().setAlphaValue(1);
  });
}

void WobblitudeAUViewControllerMac::fadeOut(const TextLabel& label) {
  if (!label) return;
  ui::Animation::runAnimationGroup([&label](ui::AnimationContext& context) {
    context.setDuration(kRateLabelFadeOut);
    label->animator().setAlphaValue(0);
  });
}

void WobblitudeAUViewControllerMac::updateSyncRateLabel() {
  if (!syncRateLabel_ || !curveKnob_) return;
  // Text is kept current only while the label is visible or sync is on; otherwise the next
  // showSyncRateLabel refreshes it before fading in.
  if (!(syncRateLabel_->alphaValue() > 0) && !syncIsOn()) return;
  // syncIndex limits the index to 0-15 whatever the curve value.
  const std::size_t i = syncIndex(curveKnob_->value());
  syncRateLabel_->setStringValue(std::string(WobblitudeDSPKernel::syncDivisionNames[i]));
  placeRateLabel(*syncRateLabel_, *curveKnob_);
}

void WobblitudeAUViewControllerMac::updateRateLabel(const TextLabel& label, const Knob& knob) {
  if (!label || !knob) return;
  if (!(label->alphaValue() > 0) && !syncIsOn()) return;
  // Without a unit the division name is worked out at 120 beats per minute.
  const double tempo = audioUnit_ ? audioUnit_->currentTempo() : 120.0;
  label->setStringValue(WobblitudeDSPKernel::delayDivisionName(knob->value(), tempo));
  placeRateLabel(*label, *knob);
}

// Fills in the text before fading in, so the label never appears with stale text.
void WobblitudeAUViewControllerMac::showSyncRateLabel() {
  if (!syncIsOn()) return;
  updateSyncRateLabel();
  fadeIn(syncRateLabel_);
}

void WobblitudeAUViewControllerMac::showRateLabel(const TextLabel& label, const Knob& knob) {
  if (!syncIsOn()) return;
  if (!label || !knob) return;
  updateRateLabel(label, knob);
  fadeIn(label);
}

// --- Tempo field ----------------------------------------------------------------

void WobblitudeAUViewControllerMac::makeBpmField() {
  // The field starts grey and read-only; bpmDoubleClicked opens it for typing and
  // controlTextDidEndEditing closes it again.
  bpmField_ = ui::TextField::textFieldWithString("120.0");
  bpmField_->setAlignment(ui::TextAlignment::center);
  bpmField_->setDrawsBackground(false);
  bpmField_->setTextColor(ui::grayColor());
  bpmField_->setBordered(false);
  bpmField_->setBezeled(false);
  bpmField_->setEditable(false);
  bpmField_->setSelectable(false);
  const auto weak = weakSelf();
  // The delegate link is weak, so the field does not keep the editor alive; it delivers
  // controlTextDidEndEditing.
  bpmField_->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(
      std::static_pointer_cast<ui::TextFieldDelegate>(weak.lock())));
  if (ui::View* root = rootView()) root->addSubview(bpmField_);
  auto doubleClick = std::make_shared<ui::ClickRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->bpmDoubleClicked();
  });
  doubleClick->setTarget(weak);
  // Two clicks are needed; a single click on the read-only field does nothing.
  doubleClick->setNumberOfClicksRequired(2);
  bpmField_->addGestureRecognizer(std::move(doubleClick));
}

void WobblitudeAUViewControllerMac::refreshTempoDisplay() {
  if (!bpmField_) return;
  // Without a unit the field shows the 120.0 default in grey.
  if (!audioUnit_) {
    bpmField_->setStringValue("120.0");
    bpmField_->setTextColor(ui::grayColor());
    return;
  }
  // While the user is typing, neither the poll timer nor a reconnection overwrites the text.
  if (bpmField_->currentEditor()) return;
  bpmField_->setStringValue(formatTempoDisplay(audioUnit_->effectiveTempo()));
  // Black marks a tempo the user typed; grey marks any other source.
  bpmField_->setTextColor(audioUnit_->tempoSource() == WobblitudeAudioUnit::TempoSource::user
                              ? ui::blackColor()
                              : ui::grayColor());
}

void WobblitudeAUViewControllerMac::startTempoPolling() {
  // Any earlier timer is stopped first so that two timers never poll at once.
  if (tempoPollTimer_) tempoPollTimer_->invalidate();
  tempoPollTimer_ = ui::Timer::scheduledTimerWithTimeInterval(kTempoPollInterval, true,
                                                              [weak = weakSelf()](ui::Timer&) {
                                                                if (auto self = weak.lock())
                                                                  self->refreshTempoDisplay();
                                                              });
}

void WobblitudeAUViewControllerMac::bpmDoubleClicked() {
  if (!audioUnit_ || !bpmField_) return;
  // Already editing: a second double click must not replace the text being typed.
  if (bpmField_->currentEditor()) return;
  // The editing form keeps the tempo's digits exactly, unlike the one-decimal display.
  bpmField_->setStringValue(formatTempoForEditing(audioUnit_->effectiveTempo()));
  bpmField_->setTextColor(ui::blackColor());
  bpmField_->setEditable(true);
  bpmField_->setSelectable(true);
  if (ui::View* root = rootView()) {
    if (ui::Window* window = root->window()) window->makeFirstResponder(bpmField_.get());
  }
  // Selects the whole text so typing replaces it.
  if (ui::FieldEditor* editor = bpmField_->currentEditor()) editor->selectAll();
}

void WobblitudeAUViewControllerMac::controlTextDidEndEditing(const ui::Notification& notification) {
  // Other fields using the editor as delegate are ignored.
  if (!bpmField_ || notification.object != static_cast<const void*>(bpmField_.get())) return;
  if (audioUnit_) {
    const std::string text = trimmedTempoText(bpmField_->stringValue());
    double typed = 0;
    // Example: with 120 in effect, typing 120.00001 differs by 1e-5, within the tolerance, so no
    // user tempo is set and the tempo source stays as it was; typing 121 sets it. Text that fails
    // to parse changes nothing.
    if (parseTempoText(text, typed) &&
        std::fabs(typed - audioUnit_->effectiveTempo()) > kTempoTolerance) {
      audioUnit_->setUserTempo(typed);
    }
  }
  // The field closes whether or not the typed text was accepted, and the refresh then shows the
  // tempo now in effect.
  bpmField_->setEditable(false);
  bpmField_->setSelectable(false);
  refreshTempoDisplay();
}

std::string WobblitudeAUViewControllerMac::trimmedTempoText(std::string_view text) {
  // Skips whole code points of white space from the front.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    if (!isTrimmedSpace(decodeAt(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Back to the start of the last sequence (at most four bytes).
    std::size_t start = end - 1;
    // Walks back over at most three continuation bytes and never past begin, to find where the
    // last sequence starts.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    std::size_t length = 0;
    const char32_t c = decodeAt(text, start, length);
    // If the bytes from start do not form one sequence ending exactly at end, or it is not white
    // space, trimming stops. Example: "120" followed by the three bytes of U+3000 decodes as one
    // three-byte space and is cut back to "120".
    if (start + length != end || !isTrimmedSpace(c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

bool WobblitudeAUViewControllerMac::parseTempoText(const std::string& text, double& value) {
  if (text.empty()) return false;
  // strtod_l would skip leading white space itself; rejecting it here keeps the rule that the
  // trimmed text must be a number from its first byte.
  switch (text.front()) {
    case '\0':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
      return false;
    default:
      break;
  }
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  // Parsing in the C locale means the decimal point is always '.', whatever the user's locale.
  const double v = strtod_l(begin, &end, cLocale());
  const int error = errno;
  // Everything must be read (an embedded NUL stops the reading early).
  if (end != begin + text.size()) return false;
  // An out-of-range result that came back as zero or infinity is refused; any other result, even
  // with ERANGE set, is accepted.
  if (error == ERANGE && (v == 0 || std::isinf(v))) return false;
  value = v;
  return true;
}

// Always one digit after the point, fixed notation: 120 gives "120.0".
std::string WobblitudeAUViewControllerMac::formatTempoDisplay(double bpm) {
  // Fixed notation of the largest double needs 309 integer digits plus sign, point and one
  // decimal, well within 400 characters.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, bpm, std::chars_format::fixed, 1);
  return std::string(buffer, result.ptr);
}

std::string WobblitudeAUViewControllerMac::formatTempoForEditing(double bpm) {
  char buffer[400];
  const double magnitude = std::fabs(bpm);
  // Plain digits across every tempo a host could sensibly report; the
  // shortest form (possibly with an exponent) beyond.
  const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
  // Without a precision both forms are the shortest text that reads back as the same double.
  const auto result =
      plain ? std::to_chars(buffer, buffer + sizeof buffer, bpm, std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, bpm);
  std::string text(buffer, result.ptr);
  // Adds a decimal part to bare integers so the field always shows a decimal number: 120 gives
  // "120.0". Text with a point or exponent is left alone, and 'n' also spares the "inf" and "nan"
  // spellings.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// --- Layout -----------------------------------------------------------------------

void WobblitudeAUViewControllerMac::layoutControls() {
  ui::View* root = rootView();
  if (!root) return;
  const gfx::Rect bounds = root->bounds();
  const double W = bounds.width();
  const double H = bounds.height();
  // A root view without area leaves every control where it was.
  if (W <= 0 || H <= 0) return;

  // Knob size from the short side and the diagonal.
  const double longSide = W <= H ? H : W;
  // Example for 600 by 400 points: short side 400, long side 600.
  const double shortSide = H < W ? H : W;
  // With the example, a = 400 / 2.3 = 173.9.
  const double a = shortSide / 2.3;
  // With the example, the diagonal is about 721.1, so b = 144.2.
  const double b = std::sqrt(longSide * longSide + shortSide * shortSide) / 5;
  // The smaller candidate, floored to whole points: 144 in the example.
  const double k = b < a ? std::floor(b) : std::floor(a);
  knobSize_ = k;
  // Radio buttons are a fifth of the knob: 28.8 in the example.
  radioSize_ = k / 5;

  // Font sizes follow the knob size: 23.04 points for rate labels and 17.28 for the tempo field at
  // a knob size of 144.
  const auto rateFont = ui::Font::monospacedSystemFontOfSize(k * 0.16, ui::FontWeight::medium);
  for (const TextLabel* label : {&syncRateLabel_, &scrubRateLabel_, &heftRateLabel_})
    if (*label) (*label)->setFont(rateFont);
  if (bpmField_)
    bpmField_->setFont(ui::Font::monospacedSystemFontOfSize(k * 0.12, ui::FontWeight::medium));

  for (uint64_t i = 0; i < 6; ++i) {
    const Knob& knob = knobAt(i);
    if (!knob) continue;
    // Keeps the origin for now; the landscape and portrait layouts set it.
    knob->setFrame({knob->frame().origin, {k, k}});
    // Redraws both pictures at the new size.
    knob->updateLayers();
  }

  // s is the margin used by both arrangements: 14.4 in the example.
  const double s = k / 10;
  // Landscape is chosen when height does not exceed width, so a square view is laid out in
  // landscape.
  if (H <= W) {
    layoutLandscape(W, H, s);
  } else {
    layoutPortrait(W, H, s);
  }

  const double r = radioSize_;
  // 2.5r is the label width in both arrangements' offsets, 72 in the example.
  const double labelWidth = 2.5 * r;
  // Below a knob size of 20 points (a short side under about 46 points) the
  // fixed gaps of the arrangements no longer fit and the controls would pile
  // onto each other: they are hidden until a layout gives them room again.
  // Their frames are still set, every size at least 0.
  const bool tooSmall = k < kSmallestKnob;
  for (uint64_t address = 8; address <= 13; ++address) {
    const Switch& button = switchFor(address);
    const SwitchLabel& label = labelFor(address);
    if (button) {
      button->setFrame({button->frame().origin, {r, r}});
      // The radio pictures are redrawn at the exact button size each layout.
      button->setImage(KnobsStyleKit::imageOfRadioOff(gfx::Rect{0, 0, r, r}));
      button->setAlternateImage(KnobsStyleKit::imageOfRadioOn(gfx::Rect{0, 0, r, r}));
    }
    if (label) {
      label->setFrame({label->frame().origin, {labelWidth, r}});
      // Address minus 8 indexes kSwitchPictures; the loop's range keeps it within 0-5.
      label->setImage(kSwitchPictures[address - kFirstSwitchAddress](label->bounds()));
    }
  }

  // Every pass sets the hidden flag both ways, so controls reappear once the knob size reaches 20
  // again.
  for (uint64_t i = 0; i < 6; ++i)
    if (const Knob& knob = knobAt(i)) knob->setHidden(tooSmall);
  for (uint64_t address = 8; address <= 13; ++address) {
    if (const Switch& button = switchFor(address)) button->setHidden(tooSmall);
    if (const SwitchLabel& label = labelFor(address)) label->setHidden(tooSmall);
  }
  for (const TextLabel* label : {&syncRateLabel_, &scrubRateLabel_, &heftRateLabel_})
    if (*label) (*label)->setHidden(tooSmall);
  // Only hides: when the size is large enough, placeTempoField above has already decided the
  // field's visibility from its own height.
  if (bpmField_ && tooSmall) bpmField_->setHidden(true);
}

namespace {

// A null view is skipped, so an arrangement can run before every control exists.
void placeAt(const std::shared_ptr<ui::View>& view, double x, double y) {
  if (view) view->setFrameOrigin({x, y});
}

// The tempo field's frame. Below a knob size of 20 its height, r - 4, would
// be negative: the field is then hidden with a height of 0, its top still at
// the sync label's bottom.
void placeTempoField(const std::shared_ptr<ui::TextField>& field, double x, double top,
                     double width, double height) {
  if (!field) return;
  // The frame hangs down from top, so its top edge stays at top whatever the height.
  const double shown = height > 0 ? height : 0;
  field->setFrame({x, top - shown, width, shown});
  field->setHidden(!(height > 0));
}

}  // namespace

void WobblitudeAUViewControllerMac::layoutLandscape(double W, double H, double s) {
  const double k = knobSize_;
  const double r = radioSize_;

  // Three knobs across with four equal gaps, after reserving the column of buttons and labels
  // (3.5r + 8) and the right margin s. Example at 600 by 400: g = (600 - 108.8 - 14.4 - 432) / 4 =
  // 11.2.
  const double g = (W - (3.5 * r + 8) - s - 3 * k) / 4;
  // Example: x1 = 11.2, x2 = 166.4, x3 = 321.6.
  const double x1 = g, x2 = 2 * g + k, x3 = 3 * g + 2 * k;
  // Top row sits s + 10 below the top edge and bottom row s + 4 above the bottom: 231.6 and 18.4
  // in the example.
  const double yTop = H - k - s - 10;
  const double yBot = s + 4;
  placeAt(biteKnob_, x1, yTop);
  placeAt(curveKnob_, x2, yTop);
  placeAt(hazeKnob_, x3, yTop);
  placeAt(heftKnob_, x1, yBot);
  placeAt(scrubKnob_, x2, yBot);
  placeAt(tiltKnob_, x3, yBot);

  // Button column: r plus the margin in from the right edge; labels sit 2.5r + 4 further left.
  const double xs = W - r - s;
  const double xl = xs - 2.5 * r - 4;
  // Each row of switches is one radio size plus 6 below or above the previous.
  const double d = r + 6;
  // The first upper switch row lines up with the top of the top knob row.
  const double y1 = yTop + k - r;
  placeAt(tangyButton_, xs, y1);
  placeAt(tangyLabel_, xl, y1);
  placeAt(dizzyButton_, xs, y1 - d);
  placeAt(dizzyLabel_, xl, y1 - d);
  placeAt(syncButton_, xs, y1 - 2 * d);
  // The sync label and tempo field are shifted a quarter radio right.
  placeAt(syncLabel_, xl + 0.25 * r, y1 - 2 * d);
  // The field hangs under the sync row and is r - 4 high: 24.8 in the example.
  placeTempoField(bpmField_, xl + 0.25 * r, y1 - 2 * d, 2.5 * r, r - 4);
  // The lower three switches rise from the bottom knob row's baseline.
  placeAt(cheapButton_, xs, yBot);
  placeAt(cheapLabel_, xl, yBot);
  placeAt(numbButton_, xs, yBot + d);
  placeAt(numbLabel_, xl, yBot + d);
  placeAt(harshButton_, xs, yBot + 2 * d);
  placeAt(harshLabel_, xl, yBot + 2 * d);
}

void WobblitudeAUViewControllerMac::layoutPortrait(double W, double H, double s) {
  const double k = knobSize_;
  const double r = radioSize_;

  // Switch rows start at the top edge less the margin and one radio size: 556.8 for 400 by 600.
  const double yTop = H - s - r;
  const double d = r + 6;
  // Sync is the third row on the left and cheap the third on the right: 487.2 in the example.
  const double ySync = yTop - 2 * d;

  // Left column: buttons at s, labels just to their right.
  const double xl = r + s + 4;
  placeAt(tangyButton_, s, yTop);
  placeAt(tangyLabel_, xl, yTop);
  placeAt(dizzyButton_, s, yTop - d);
  placeAt(dizzyLabel_, xl, yTop - d);
  placeAt(syncButton_, s, ySync);
  // The sync label and tempo field are shifted a quarter radio left, the mirror of landscape.
  placeAt(syncLabel_, xl - 0.25 * r, ySync);
  // The bottom of the tempo field, the lowest point of the switch area, bounds the knob grid from
  // above: 462.4 in the example.
  const double yField = ySync - (r - 4);
  placeTempoField(bpmField_, xl - 0.25 * r, ySync, 2.5 * r, r - 4);

  // Right column: buttons r plus the margin in from the right edge, labels 2.5r + 4 further left.
  const double xr = W - r - s;
  const double xrl = xr - 2.5 * r - 4;
  placeAt(harshButton_, xr, yTop);
  placeAt(harshLabel_, xrl, yTop);
  placeAt(numbButton_, xr, yTop - d);
  placeAt(numbLabel_, xrl, yTop - d);
  placeAt(cheapButton_, xr, ySync);
  placeAt(cheapLabel_, xrl, ySync);

  // Two knob columns with three equal gaps: x1 = (400 - 288) / 3 = 37.3 in the example.
  const double x1 = (W - 2 * k) / 3;
  const double x2 = 2 * x1 + k;
  // Three knob rows fill the space between the bottom margin and the tempo field with four equal
  // gaps: (462.4 - 14.4 - 432) / 4 = 4 in the example.
  const double g = (yField - s - 3 * k) / 4;
  // Rows counted from the bottom: scrub and tilt lowest, bite and curve highest.
  const double y1 = g + s, y2 = 2 * g + s + k, y3 = 3 * g + s + 2 * k;
  placeAt(biteKnob_, x1, y3);
  placeAt(curveKnob_, x2, y3);
  placeAt(hazeKnob_, x1, y2);
  placeAt(heftKnob_, x2, y2);
  placeAt(scrubKnob_, x1, y1);
  placeAt(tiltKnob_, x2, y1);
}
