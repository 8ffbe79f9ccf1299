/*
 * Runs one render cycle per host call for the stereo effect. It pulls input into the host's output
 * buffers, takes the host tempo when one is given, and applies parameter events to the kernel. It
 * then processes either two separate channel buffers in place or one interleaved buffer through
 * four channel buffers. prepare and release size and free those buffers, while open and close gate
 * render so that a cycle sees them only after a completed allocation.
 */
#include "audiounit/WobblitudeRenderCycle.h"

#include <cstring>

#include "platform/audio/Error.h"

namespace {

bool holdsFrames(const au::Buffer& b, uint64_t samples) {
  // The byte size is widened to 64 bits before the compare. samples counts floats, so the
  // interleaved check passes 2 * frames; e.g. 512 frames need 4096 bytes.
  return b.mData != nullptr && uint64_t{b.mDataByteSize} >= samples * sizeof(float);
}

}  // namespace

WobblitudeAudioUnit::RenderCycle::RenderCycle(std::shared_ptr<WobblitudeDSPKernel> kernel,
                                              std::shared_ptr<TempoSourceHolder> tempoSource,
                                              std::shared_ptr<ContextHolder> context)
    : kernel_(std::move(kernel)),
      tempoSource_(std::move(tempoSource)),
      context_(std::move(context)) {}

void WobblitudeAudioUnit::RenderCycle::prepare(uint32_t maxFrames) {
  // Sizes each buffer to maxFrames zeroed samples; render takes inL_.size() as the allocated frame
  // count.
  for (auto* v : {&inL_, &inR_, &outL_, &outR_}) v->assign(maxFrames, 0.0f);
}

void WobblitudeAudioUnit::RenderCycle::release() {
  // Swapping with an empty vector frees the memory, not just the size, and leaves an allocated
  // frame count of 0.
  for (auto* v : {&inL_, &inR_, &outL_, &outR_}) std::vector<float>().swap(*v);
}

void WobblitudeAudioUnit::RenderCycle::open() {
  // This release store pairs with render's acquire load, so buffers prepared before open are
  // visible to the render thread.
  open_.store(true, std::memory_order_release);
}

void WobblitudeAudioUnit::RenderCycle::close() {
  open_.store(false, std::memory_order_release);
}

au::Status WobblitudeAudioUnit::RenderCycle::render(au::RenderActionFlags*,
                                                    const au::TimeStamp* timestamp,
                                                    uint32_t frameCount, int64_t,
                                                    au::BufferList* outputData,
                                                    const au::RenderEvent* events,
                                                    const au::PullInputBlock* pullInput) {
  // These checks return before the pull, so a rejected cycle never asks upstream for input.
  if (!pullInput || !*pullInput) return au::status::noConnection;
  if (!outputData) return au::status::paramError;
  // Not allocated, or an allocation failed half-way: touch nothing.
  if (!open_.load(std::memory_order_acquire)) return au::status::uninitialized;

  // The input lands in the output buffers; the effect works on them in place.
  au::RenderActionFlags pullFlags = 0;
  const au::Status pulled = (*pullInput)(&pullFlags, timestamp, frameCount, 0, outputData);
  if (pulled != au::status::ok) return pulled;

  if (const auto& musicalContext = context_->musicalContext) {
    double bpm = 0, numerator = 0, beat = 0, downbeat = 0;
    int64_t denominator = 0, offset = 0;
    // A positive host tempo replaces the user tempo on each cycle and hands the tempo source back
    // to the host.
    if (musicalContext(&bpm, &numerator, &denominator, &beat, &offset, &downbeat) && bpm > 0) {
      kernel_->setHostTempo(bpm);
      tempoSource_->isUserSet.store(false, std::memory_order_relaxed);
    }
  }

  // All of the cycle's parameter events apply, in order, before the buffer.
  for (const au::RenderEvent* e = events; e; e = e->head.next) {
    if (e->head.eventType != au::RenderEventType::parameter) continue;
    // Every event takes effect at the start of the buffer, whatever its time, and the last event
    // for an address wins.
    if (writeKernelField(*kernel_, e->parameter.parameterAddress, e->parameter.value))
      kernel_->parametersChanged();
  }

  // The kernel and the channel buffers hold as many frames as were
  // allocated; a longer cycle is not processed.
  const uint64_t n = frameCount;
  const uint64_t allocatedFrames = inL_.size();
  auto& list = *outputData;
  // With separate channels only the first two buffers are used; input and output share that
  // memory, so the kernel runs in place.
  if (list.mNumberBuffers >= 2) {
    auto& left = list.mBuffers[0];
    auto& right = list.mBuffers[1];
    if (!holdsFrames(left, n) || !holdsFrames(right, n)) return au::status::paramError;
    if (n > allocatedFrames) return au::status::tooManyFramesToProcess;
    auto* l = static_cast<float*>(left.mData);
    auto* r = static_cast<float*>(right.mData);
    kernel_->process(l, r, l, r, frameCount);
  } else if (list.mNumberBuffers == 1 && list.mBuffers[0].mNumberChannels == 2) {
    auto& buffer = list.mBuffers[0];
    if (!holdsFrames(buffer, 2 * n)) return au::status::paramError;
    if (n > allocatedFrames) return au::status::tooManyFramesToProcess;
    // The host's buffer and the four channel buffers never overlap.
    float* __restrict data = static_cast<float*>(buffer.mData);
    float* __restrict inL = inL_.data();
    float* __restrict inR = inR_.data();
    float* __restrict outL = outL_.data();
    float* __restrict outR = outR_.data();
    for (uint64_t i = 0; i < n; ++i) {
      inL[i] = data[2 * i];
      inR[i] = data[2 * i + 1];
    }
    // The output channels start as a copy of the input, as in the separate-channel path, where
    // they are the same memory.
    std::memcpy(outL, inL, n * sizeof(float));
    std::memcpy(outR, inR, n * sizeof(float));
    kernel_->process(inL, inR, outL, outR, frameCount);
    for (uint64_t i = 0; i < n; ++i) {
      data[2 * i] = outL[i];
      data[2 * i + 1] = outR[i];
    }
  }
  // Other layouts, such as a single mono buffer, leave the pulled input unprocessed and still
  // answer ok.
  return au::status::ok;
}
