/*
 * start() loads SDL and its audio subsystem once, opens the default device for float stereo at the
 * loop's rate, sizes the buffers and prepares the unit for that block size, then unpauses the
 * device. From then SDL calls deviceCallback, which hands its byte buffer to render(). render()
 * fills inL_/inR_ from the loop, lets the unit read them back through pull_, and interleaves the
 * unit's output. stop() closes the device before releasing the unit's resources, so no callback
 * runs against released state.
 */
#include "host/Playback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/UnitOptions.h"
#include "platform/audio/Error.h"
#include "platform/audio/Format.h"
#include "platform/dl/Sdl.h"

namespace auhost {

Playback::Playback(std::shared_ptr<au::AudioUnit> unit, std::unique_ptr<LoopSource> loop,
                   std::optional<double> tempo)
    : unit_(std::move(unit)), loop_(std::move(loop)), tempo_(tempo) {}

Playback::~Playback() {
  stop();
}

bool Playback::start() {
  // Already playing: a second start changes nothing.
  if (device_ != 0) return true;
  if (loop_->empty()) {
    error_ = "nothing to play";
    return false;
  }
  if (!audioInitialised_) {
    try {
      dl::sdl();
    } catch (const dl::LoadError& e) {
      error_ = e.what();
      return false;
    }
    if (dl::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error_ = dl::SDL_GetError();
      return false;
    }
    audioInitialised_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(std::lround(loop_->sampleRate()));
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &Playback::deviceCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The device converts from this format if it needs another.
  const SDL_AudioDeviceID device = dl::SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    error_ = dl::SDL_GetError();
    return false;
  }

  // Everything the device thread uses is made here, before it starts.
  maxFrames_ = std::max<uint32_t>(have.samples, 64);
  inL_.assign(maxFrames_, 0.0f);
  inR_.assign(maxFrames_, 0.0f);
  outL_.assign(maxFrames_, 0.0f);
  outR_.assign(maxFrames_, 0.0f);
  try {
    const auto format = au::Format::standard(loop_->sampleRate(), 2);
    if (!format) throw au::Error(au::status::formatNotSupported, "unusable sample rate");
    unit_->inputBusses()->at(0)->setFormat(*format);
    unit_->outputBusses()->at(0)->setFormat(*format);
    unit_->setMaximumFramesToRender(maxFrames_);
    setHostTempo(*unit_, tempo_);
    unit_->allocateRenderResources();
  } catch (...) {
    dl::SDL_CloseAudioDevice(device);
    throw;
  }
  renderBlock_ = unit_->renderBlock();
  pull_ = [this](au::RenderActionFlags*, const au::TimeStamp*, uint32_t frames, int64_t,
                 au::BufferList* io) -> au::Status {
    // The unit may ask only for the frames of the current cycle, and needs both channels.
    if (!io || io->mNumberBuffers < 2 || frames > cycleFrames_) return au::status::paramError;
    std::memcpy(io->mBuffers[0].mData, inL_.data(), frames * sizeof(float));
    std::memcpy(io->mBuffers[1].mData, inR_.data(), frames * sizeof(float));
    return au::status::ok;
  };
  timestamp_ = {};
  timestamp_.mFlags = au::TimeStamp::kSampleTimeValid;
  device_ = device;
  dl::SDL_PauseAudioDevice(device_, 0);
  return true;
}

void Playback::stop() {
  if (device_ != 0) {
    // Closing waits for a running callback to return.
    dl::SDL_CloseAudioDevice(device_);
    device_ = 0;
    unit_->deallocateRenderResources();
  }
  if (audioInitialised_) {
    dl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInitialised_ = false;
  }
}

void Playback::deviceCallback(void* self, uint8_t* stream, int length) {
  auto* playback = static_cast<Playback*>(self);
  // Interleaved stereo float, eight bytes a frame: e.g. 4096 bytes are 512 frames.
  const auto frames = static_cast<uint32_t>(length / static_cast<int>(2 * sizeof(float)));
  playback->render(reinterpret_cast<float*>(stream), frames);
}

void Playback::render(float* out, uint32_t frames) {
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min(frames - done, maxFrames_);
    // Frames the loop's file thread has not read in time are silence.
    const uint32_t got = loop_->next(inL_.data(), inR_.data(), n);
    // The loop may give fewer than n, e.g. 300 of 512: frames 300 to 511 are zeroed.
    std::fill(inL_.begin() + got, inL_.begin() + n, 0.0f);
    std::fill(inR_.begin() + got, inR_.begin() + n, 0.0f);
    cycleFrames_ = n;
    au::BufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, static_cast<uint32_t>(n * sizeof(float)), outL_.data()};
    list.mBuffers[1] = {1, static_cast<uint32_t>(n * sizeof(float)), outR_.data()};
    au::RenderActionFlags flags = 0;
    const au::Status status = renderBlock_(&flags, &timestamp_, n, 0, &list, nullptr, &pull_);
    float* o = out + 2 * std::size_t{done};
    if (status == au::status::ok) {
      for (uint32_t i = 0; i < n; ++i) {
        o[2 * i] = outL_[i];
        o[2 * i + 1] = outR_[i];
      }
    } else {
      std::fill(o, o + 2 * std::size_t{n}, 0.0f);
      // Only the first failing status is kept: the exchange succeeds only while no earlier failure
      // is waiting to be taken.
      int none = 0;
      renderFailure_.compare_exchange_strong(none, status, std::memory_order_relaxed);
    }
    // Sample time advances on failed cycles too, so the unit's timeline keeps pace with the
    // device.
    timestamp_.mSampleTime += n;
    done += n;
  }
  framesPlayed_.fetch_add(frames, std::memory_order_relaxed);
}

}  // namespace auhost
