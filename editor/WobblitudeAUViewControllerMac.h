#pragma once
// The extension's principal class: the factory that makes the audio unit for
// a host, and the view controller of the effect's editor. It keeps the unit it
// made, builds the editor's view (six knobs, six switches with their word
// pictures, three rate labels and a tempo field) and binds the controls to
// the unit's parameter tree in both directions.
//
// Lifecycle, in either order of the first two steps:
//  1. createAudioUnit: the unit is kept and one connection is scheduled on
//     the main queue.
//  2. view(): loadView makes the white 400 x 230 root view, viewDidLoad makes
//     and lays out the controls and tries a connection.
//  3. The first connection that finds both a loaded view and a unit loads the
//     controls from the tree and registers one parameter observer; a later
//     connection loads the values again and registers nothing new.
//  4. Visible (viewDidAppear ... viewDidDisappear): a 0.25 s timer refreshes
//     the tempo field. Every layout pass lays the controls out anew.
//  5. Destroyed: the timer stops, the observer is removed; tasks still
//     scheduled for the editor find it gone and do nothing.
//
// Threads: createAudioUnit runs on the thread the host calls it on; the
// parameter observer runs on whichever thread writes through the tree and
// only schedules work on the main queue; everything else runs on the main
// thread. Every callback the editor hands out holds it (and a knob) weakly.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "audiounit/WobblitudeAudioUnit.h"
#include "editor/AURotaryControl.h"
#include "platform/audio/Factory.h"
#include "platform/audio/Parameter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"

class WobblitudeAUViewControllerMac : public ui::ViewController,
                                      public au::Factory,
                                      public ui::TextFieldDelegate {
 public:
  using Knob = std::shared_ptr<AURotaryControl>;
  using Switch = std::shared_ptr<ui::Button>;
  using SwitchLabel = std::shared_ptr<ui::ImageView>;
  using TextLabel = std::shared_ptr<ui::TextField>;

  // The preferred and initial size of the editor's view, in points.
  static constexpr double kPreferredWidth = 400;
  static constexpr double kPreferredHeight = 230;
  // The tempo field's refresh interval while the view is visible, seconds.
  static constexpr double kTempoPollInterval = 0.25;

  // Every field at its initial value: no unit, no token, no controls,
  // knobSize 90, radioSize 20. Make editors with std::make_shared.
  WobblitudeAUViewControllerMac();
  ~WobblitudeAUViewControllerMac() override;

  // --- Factory -----------------------------------------------------------
  // [any thread] Makes a unit, keeps it (replacing any earlier one), schedules
  // one connection of the editor on the main queue and returns the unit.
  // Throws the unit's construction error, leaving the controller as it was.
  std::shared_ptr<au::AudioUnit> createAudioUnit(
      const au::ComponentDescription& description) override;

  // --- View lifecycle [main thread] -----------------------------------------
  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayout() override;
  void viewDidAppear() override;
  void viewDidDisappear() override;

  // --- Connection to the parameter tree [main thread] -------------------
  // Loads the controls from the tree and registers the parameter observer
  // once; does nothing unless the view is loaded and a unit with a tree is
  // held. Ends by refreshing the tempo display.
  virtual void connectViewToAudioUnit();
  // Shows one parameter change on its control: knobs 0-5, switches 8-13
  // (on above 0.5); every other address is ignored.
  virtual void updateControl(uint64_t address, float value);

  // --- Knobs and switches [main thread] ------------------------------------
  // Makes the six knobs at (0, 0, knobSize, knobSize).
  virtual void makeKnobs();
  // One knob (bounds 0...1, value and reset value 0.5) with the given
  // underlay, the knob-cap overlay and knobValueChanged as its value
  // callback, added to the root view.
  virtual Knob makeKnob(const gfx::Rect& frame, AURotaryControl::ImageProvider underlayProvider);
  // Writes the knob's value to the parameter whose address is the knob's
  // index; does nothing for a knob the editor does not hold, or without a
  // unit, tree or parameter.
  virtual void knobValueChanged(AURotaryControl& knob);
  // Makes the six switches (tags 8-13) and then their six word pictures.
  virtual void makeToggles();
  virtual Switch makeToggleButton(long tag);
  // The action of every switch: writes 1 or 0 (its new state) to the
  // parameter of its tag.
  virtual void toggleChanged(ui::Control& sender);

  // --- Rate labels [main thread] ----------------------------------------
  // Makes the three labels and wraps the curve, scrub and heft knobs'
  // callbacks so that their labels show while sync is on and they are
  // dragged.
  virtual void makeRateLabels();
  virtual TextLabel makeRateLabel();
  virtual void showSyncRateLabel();
  virtual void showRateLabel(const TextLabel& label, const Knob& knob);
  virtual void updateSyncRateLabel();
  virtual void updateRateLabel(const TextLabel& label, const Knob& knob);

  // --- Tempo field [main thread] ----------------------------------------
  virtual void makeBpmField();
  // The double click on the field: opens it for typing with the tempo in
  // effect, selected.
  virtual void bpmDoubleClicked();
  // The end of editing of any field; acts only for the tempo field: a valid
  // number that differs from the tempo in effect by more than 0.0001 becomes
  // the user tempo. Closes the field.
  void controlTextDidEndEditing(const ui::Notification& notification) override;
  // Shows the tempo in effect ("%.1f"), black when the user set it, gray when
  // it comes from the host; "120.0" in gray without a unit. Leaves a field
  // being edited alone.
  virtual void refreshTempoDisplay();
  // (Re)starts the repeating 0.25 s refresh on the main run loop.
  virtual void startTempoPolling();

  // --- Layout [main thread] ---------------------------------------------
  // Sizes every control from the root view's size and arranges them in
  // landscape (width >= height) or portrait. Does nothing for an empty view.
  virtual void layoutControls();
  virtual void layoutLandscape(double width, double height, double spacing);
  virtual void layoutPortrait(double width, double height, double spacing);

  // --- Fields -----------------------------------------------------------
  const std::shared_ptr<WobblitudeAudioUnit>& audioUnit() const { return audioUnit_; }
  const au::ObserverToken& paramObserverToken() const { return paramObserverToken_; }
  const Knob& biteKnob() const { return biteKnob_; }
  const Knob& curveKnob() const { return curveKnob_; }
  const Knob& hazeKnob() const { return hazeKnob_; }
  const Knob& heftKnob() const { return heftKnob_; }
  const Knob& scrubKnob() const { return scrubKnob_; }
  const Knob& tiltKnob() const { return tiltKnob_; }
  const Switch& harshButton() const { return harshButton_; }
  const Switch& numbButton() const { return numbButton_; }
  const Switch& tangyButton() const { return tangyButton_; }
  const Switch& cheapButton() const { return cheapButton_; }
  const Switch& dizzyButton() const { return dizzyButton_; }
  const Switch& syncButton() const { return syncButton_; }
  const SwitchLabel& harshLabel() const { return harshLabel_; }
  const SwitchLabel& numbLabel() const { return numbLabel_; }
  const SwitchLabel& tangyLabel() const { return tangyLabel_; }
  const SwitchLabel& cheapLabel() const { return cheapLabel_; }
  const SwitchLabel& dizzyLabel() const { return dizzyLabel_; }
  const SwitchLabel& syncLabel() const { return syncLabel_; }
  double knobSize() const { return knobSize_; }
  double radioSize() const { return radioSize_; }
  const TextLabel& syncRateLabel() const { return syncRateLabel_; }
  const TextLabel& scrubRateLabel() const { return scrubRateLabel_; }
  const TextLabel& heftRateLabel() const { return heftRateLabel_; }
  const TextLabel& bpmField() const { return bpmField_; }
  const std::shared_ptr<ui::Timer>& tempoPollTimer() const { return tempoPollTimer_; }

  // The knob with index 0-5 (the parameter address), or null.
  const Knob& knobAt(uint64_t index) const;
  // The switch and the word picture for address 8-13, or null.
  const Switch& switchFor(uint64_t address) const;
  const SwitchLabel& labelFor(uint64_t address) const;

  // --- Text rules of the tempo field (pure) -------------------------------
  // The text with white space (space, tab and the Unicode space separators,
  // not line breaks) removed at both ends.
  static std::string trimmedTempoText(std::string_view text);
  // Reads a whole trimmed text as a number: not empty, not starting with a
  // control or space character, read entirely by strtod in the C locale, and
  // no range error that yields zero or infinity. False otherwise.
  static bool parseTempoText(const std::string& text, double& value);
  // "%.1f" of the tempo.
  static std::string formatTempoDisplay(double bpm);
  // The shortest text that reads back as the same double, with at least one
  // digit after the point (120 -> "120.0", 400/3 -> "133.33333333333334").
  static std::string formatTempoForEditing(double bpm);

 protected:
  // Numbers the tree's notifications per address, so that an update can
  // tell whether a later one for the same address is on its way. Shared by
  // the editor and its observer. Each counter is advanced (fetch_add) by
  // whichever thread notifies and read on the main thread, relaxed: it is
  // only compared with the number its own notification took, and the main
  // queue itself orders the updates.
  struct NotificationSerials {
    static constexpr uint64_t kAddresses = 14;
    std::array<std::atomic<uint64_t>, kAddresses> latest{};
  };

  // [any thread] Called by the tree after every value change. Touches nothing
  // of the editor: numbers the notification and schedules updateControl on
  // the main queue, holding the editor weakly. An update that a later
  // notification for the same address has overtaken does nothing: without
  // that, two writes in flight (two drag steps, or a host writing twice
  // before the main queue runs) would make a knob echo its older value back,
  // then the newer one, and so on for ever.
  static void parameterObserver(const std::weak_ptr<WobblitudeAUViewControllerMac>& editor,
                                const std::shared_ptr<NotificationSerials>& serials,
                                uint64_t address, float value);
  std::weak_ptr<WobblitudeAUViewControllerMac> weakSelf();

 private:
  // The root view, if loaded (never loads it).
  ui::View* rootView() const;
  // The label's frame from its knob's frame and the label's font.
  static void placeRateLabel(ui::TextField& label, const AURotaryControl& knob);
  static void fadeIn(const TextLabel& label);
  static void fadeOut(const TextLabel& label);
  bool syncIsOn() const;
  void removeParameterObserver();

  std::shared_ptr<WobblitudeAudioUnit> audioUnit_;
  au::ObserverToken paramObserverToken_;
  Knob biteKnob_, curveKnob_, hazeKnob_, heftKnob_, scrubKnob_, tiltKnob_;
  Switch harshButton_, numbButton_, tangyButton_, cheapButton_, dizzyButton_, syncButton_;
  SwitchLabel harshLabel_, numbLabel_, tangyLabel_, cheapLabel_, dizzyLabel_, syncLabel_;
  double knobSize_ = 90;
  double radioSize_ = 20;
  TextLabel syncRateLabel_, scrubRateLabel_, heftRateLabel_;
  TextLabel bpmField_;
  std::shared_ptr<ui::Timer> tempoPollTimer_;
  const std::shared_ptr<NotificationSerials> serials_ = std::make_shared<NotificationSerials>();
};
