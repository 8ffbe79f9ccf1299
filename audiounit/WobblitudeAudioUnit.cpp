#include "audiounit/WobblitudeAudioUnit.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "audiounit/WobblitudeRenderCycle.h"
#include "platform/audio/Error.h"

namespace {

constexpr uint64_t kBypassAddress = static_cast<uint64_t>(ParameterAddress::bypass);

// The error of an allocation that ran out of memory. The delay lines hold a
// second of audio each, so a huge sample rate is the likely cause.
au::Error outOfMemory(double sampleRate, uint32_t maxFrames) {
  char text[400];
  std::snprintf(text, sizeof text,
                "not enough memory for render resources at %.0f Hz and %u frames per cycle",
                sampleRate, maxFrames);
  return au::Error(au::status::failedInitialization, text);
}

}  // namespace

// ---- construction ---------------------------------------------------------

std::shared_ptr<WobblitudeAudioUnit> WobblitudeAudioUnit::create(
    const au::ComponentDescription& description, au::InstantiationOptions options) {
  return create(description, options, std::make_shared<WobblitudeDSPKernel>());
}

std::shared_ptr<WobblitudeAudioUnit> WobblitudeAudioUnit::create(
    const au::ComponentDescription& description, au::InstantiationOptions options,
    std::shared_ptr<WobblitudeDSPKernel> kernel) {
  std::shared_ptr<WobblitudeAudioUnit> unit(
      new WobblitudeAudioUnit(description, options, std::move(kernel)));
  // The tree's callbacks hold the unit weakly, so the tree is built once the
  // unit is owned.
  unit->setupParameterTree();
  return unit;
}

WobblitudeAudioUnit::WobblitudeAudioUnit(const au::ComponentDescription& description,
                                         au::InstantiationOptions options,
                                         std::shared_ptr<WobblitudeDSPKernel> kernel)
    : au::AudioUnit(description, options),
      dspKernel(std::move(kernel)),
      tempoSourceHolder(std::make_shared<TempoSourceHolder>()),
      contextHolder(std::make_shared<ContextHolder>()),
      renderCycle_(std::make_shared<RenderCycle>(dspKernel, tempoSourceHolder, contextHolder)) {
  const auto format = au::Format::standard(44100.0, 2);
  if (!format) throw au::Error(au::status::formatNotSupported, "no standard stereo format");
  auto input = au::Bus::create(*format);
  _inputBusArray = std::make_shared<au::BusArray>(this, au::BusType::input, std::vector{input});
  auto output = au::Bus::create(*format);
  _outputBusArray = std::make_shared<au::BusArray>(this, au::BusType::output, std::vector{output});
}

WobblitudeAudioUnit::~WobblitudeAudioUnit() = default;

void WobblitudeAudioUnit::setParameterTree(std::shared_ptr<au::ParameterTree> tree) {
  _parameterTree = std::move(tree);
}

// ---- tempo ----------------------------------------------------------------

double WobblitudeAudioUnit::currentTempo() {
  return dspKernel->hostTempo();
}
double WobblitudeAudioUnit::effectiveTempo() {
  return dspKernel->hostTempo();
}

WobblitudeAudioUnit::TempoSource WobblitudeAudioUnit::tempoSource() {
  return tempoSourceHolder->isUserSet.load(std::memory_order_relaxed) ? TempoSource::user
                                                                      : TempoSource::host;
}

void WobblitudeAudioUnit::setUserTempo(double bpm) {
  // fmax / fmin return the other operand for a NaN: a NaN becomes 20.
  double t = std::fmax(bpm, 20.0);
  t = std::fmin(t, 300.0);
  dspKernel->setHostTempo(t);
  tempoSourceHolder->isUserSet.store(true, std::memory_order_relaxed);
  // Told with the value itself: the next render cycle may already have put a
  // host tempo in its place.
  documentStateEntryDidChange(kUserTempoKey, plist::Value(t));
}

// ---- bypass ---------------------------------------------------------------

bool WobblitudeAudioUnit::shouldBypassEffect() {
  return dspKernel->bypass();
}

void WobblitudeAudioUnit::setShouldBypassEffect(bool bypass) {
  dspKernel->setBypass(bypass);
  if (!_parameterTree) return;
  if (auto p = _parameterTree->parameterWithAddress(kBypassAddress))
    p->setValue(bypass ? 1.0f : 0.0f);
}

// ---- render ---------------------------------------------------------------

au::RenderBlock WobblitudeAudioUnit::internalRenderBlock() {
  return [cycle = renderCycle_](au::RenderActionFlags* actionFlags, const au::TimeStamp* timestamp,
                                uint32_t frameCount, int64_t outputBusNumber,
                                au::BufferList* outputData, const au::RenderEvent* events,
                                const au::PullInputBlock* pullInput) {
    return cycle->render(actionFlags, timestamp, frameCount, outputBusNumber, outputData, events,
                         pullInput);
  };
}

void WobblitudeAudioUnit::allocateRenderResources() {
  const au::Format in = _inputBusArray->at(0)->format();
  const auto outputBus = _outputBusArray->at(0);
  const au::Format out = outputBus->format();
  if (out.channelCount() != in.channelCount() || !(out.sampleRate() == in.sampleRate()))
    outputBus->setFormat(in);

  // Everything below is built before the unit counts as allocated; when any
  // of it fails, what was begun is released and the unit stays unallocated.
  renderCycle_->close();
  const double previousRate = dspKernel->sampleRate();
  bool kernelTouched = false;
  auto release = [&] {
    contextHolder->musicalContext = nullptr;
    renderCycle_->release();
    // Rebuilds the kernel without frames, at a rate it held before, freeing
    // whatever the failed attempt built (a delay ring is a second long). The
    // render cycle stays closed, so the kernel is not processed until the
    // next allocation succeeds; should even this fail, that still holds.
    if (kernelTouched) {
      try {
        dspKernel->allocate(in.channelCount(), 0, previousRate);
      } catch (...) {
      }
    }
  };
  const uint32_t maxFrames = maximumFramesToRender();
  try {
    beginRenderResources();
    contextHolder->musicalContext = musicalContextBlock();
    renderCycle_->prepare(maxFrames);
    kernelTouched = true;
    dspKernel->allocate(in.channelCount(), maxFrames, in.sampleRate());
    syncKernelParameters();
  } catch (const std::bad_alloc&) {
    release();
    throw outOfMemory(in.sampleRate(), maxFrames);
  } catch (const std::length_error&) {
    release();
    throw outOfMemory(in.sampleRate(), maxFrames);
  } catch (...) {
    release();
    throw;
  }
  renderCycle_->open();
  commitRenderResources();
}

void WobblitudeAudioUnit::deallocateRenderResources() {
  renderCycle_->close();
  contextHolder->musicalContext = nullptr;
  au::AudioUnit::deallocateRenderResources();
  dspKernel->reset();
}

void WobblitudeAudioUnit::reset() {
  au::AudioUnit::reset();
  dspKernel->reset();
}
