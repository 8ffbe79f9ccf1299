#pragma once
// The extension's principal class: the factory that makes the audio unit for
// a host, and the view controller of the effect's editor. It keeps the unit it
// made and, once both its view is loaded and its unit made, binds the editor to
// the unit's parameter tree.
//
// Threads: createAudioUnit runs on the thread the host calls it on; everything
// else runs on the main thread, except parameterObserver, which only schedules
// work on the main queue.

#include <cstdint>
#include <memory>

#include "audiounit/WobblitudeAudioUnit.h"
#include "platform/audio/Factory.h"
#include "platform/audio/Parameter.h"
#include "platform/ui/ViewController.h"

class WobblitudeAUViewControllerMac : public ui::ViewController, public au::Factory {
 public:
  WobblitudeAUViewControllerMac();
  ~WobblitudeAUViewControllerMac() override;

  // Makes a unit, keeps it, schedules one connection of the editor on the main
  // queue and returns the unit. Throws the unit's construction error, leaving
  // the controller as it was.
  std::shared_ptr<au::AudioUnit> createAudioUnit(
      const au::ComponentDescription& description) override;

  // Loads the controls from the tree and registers the parameter observer once;
  // does nothing unless the view is loaded and a unit with a tree is held.
  virtual void connectViewToAudioUnit();
  // [main thread] Shows one parameter change on its control.
  virtual void updateControl(uint64_t address, float value);

  const std::shared_ptr<WobblitudeAudioUnit>& audioUnit() const { return audioUnit_; }
  const au::ObserverToken& paramObserverToken() const { return paramObserverToken_; }

 protected:
  // [any thread] Called by the tree after every value change. Touches nothing
  // of the editor: schedules updateControl on the main queue, holding the
  // editor weakly.
  static void parameterObserver(const std::weak_ptr<WobblitudeAUViewControllerMac>& editor,
                                uint64_t address, float value);
  std::weak_ptr<WobblitudeAUViewControllerMac> weakSelf();

 private:
  std::shared_ptr<WobblitudeAudioUnit> audioUnit_;
  au::ObserverToken paramObserverToken_;
};
