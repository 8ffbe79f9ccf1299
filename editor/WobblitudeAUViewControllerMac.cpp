#include "editor/WobblitudeAUViewControllerMac.h"

#include "platform/ui/MainQueue.h"

WobblitudeAUViewControllerMac::WobblitudeAUViewControllerMac() = default;
WobblitudeAUViewControllerMac::~WobblitudeAUViewControllerMac() = default;

std::weak_ptr<WobblitudeAUViewControllerMac> WobblitudeAUViewControllerMac::weakSelf() {
  return std::static_pointer_cast<WobblitudeAUViewControllerMac>(shared_from_this());
}

std::shared_ptr<au::AudioUnit> WobblitudeAUViewControllerMac::createAudioUnit(
    const au::ComponentDescription& description) {
  auto unit = WobblitudeAudioUnit::create(description, au::InstantiationOptions::none);
  audioUnit_ = unit;
  ui::MainQueue::async([weak = weakSelf()] {
    if (auto self = weak.lock()) self->connectViewToAudioUnit();
  });
  return unit;
}

void WobblitudeAUViewControllerMac::connectViewToAudioUnit() {
  if (!isViewLoaded() || !audioUnit_) return;
  auto tree = audioUnit_->parameterTree();
  if (!tree) return;
  if (paramObserverToken_.empty()) {
    paramObserverToken_ = tree->tokenByAddingParameterObserver(
        [weak = weakSelf()](au::ParamAddress address, float value) {
          parameterObserver(weak, address, value);
        });
  }
}

void WobblitudeAUViewControllerMac::parameterObserver(
    const std::weak_ptr<WobblitudeAUViewControllerMac>& editor, uint64_t address, float value) {
  ui::MainQueue::async([weak = editor, address, value] {
    if (auto self = weak.lock()) self->updateControl(address, value);
  });
}

void WobblitudeAUViewControllerMac::updateControl(uint64_t, float) {
  // The editor's controls come with the editor; until then no address has a control.
}
