#include "host/Session.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/audio/Error.h"
#include "platform/ui/MainQueue.h"

namespace auhost {

const au::ComponentDescription kWobblitudeDescription{au::kTypeEffect, au::fourCC("wobl"),
                                                      au::fourCC("Wobb"), 0, 0};

std::string defaultModulePath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path dir = ec ? std::filesystem::path(".") : exe.parent_path();
  return (dir / "WobblitudeAUMac.so").string();
}

Session openSession(const std::string& modulePath) {
  Session s;
  s.module = au::ExtensionModule::load(modulePath);
  s.objects = s.module->createAudioUnit(kWobblitudeDescription);
  if (!s.objects.audioUnit) throw au::Error(au::status::unknown, modulePath + " made no unit");
  // Let the principal class finish what it scheduled on the main queue.
  ui::RunLoop::main().runPending();
  return s;
}

void renderThrough(au::AudioUnit& unit, Source& source, const RenderSettings& settings,
                   const std::function<void(const float*, const float*, uint32_t)>& sink,
                   const std::function<void(double)>& progress) {
  const auto format = au::Format::standard(source.sampleRate(), 2);
  if (!format) throw au::Error(au::status::formatNotSupported, "unusable sample rate");
  unit.inputBusses()->at(0)->setFormat(*format);
  unit.setMaximumFramesToRender(settings.blockFrames);
  if (settings.tempo) {
    const double bpm = *settings.tempo;
    unit.setMusicalContextBlock(
        [bpm](double* tempo, double* numerator, int64_t* denominator, double*, int64_t*, double*) {
          if (tempo) *tempo = bpm;
          if (numerator) *numerator = 4;
          if (denominator) *denominator = 4;
          return true;
        });
  } else {
    unit.setMusicalContextBlock(nullptr);
  }
  unit.allocateRenderResources();

  const uint32_t block = settings.blockFrames;
  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  uint32_t available = 0;  // frames of the current cycle in inL / inR

  // The host's input: copies the cycle's source frames into the buffers it is given.
  const au::PullInputBlock pull = [&](au::RenderActionFlags*, const au::TimeStamp*, uint32_t frames,
                                      int64_t, au::BufferList* io) -> au::Status {
    if (!io || io->mNumberBuffers < 2 || frames > available) return au::status::paramError;
    std::memcpy(io->mBuffers[0].mData, inL.data(), frames * sizeof(float));
    std::memcpy(io->mBuffers[1].mData, inR.data(), frames * sizeof(float));
    return au::status::ok;
  };

  const au::RenderBlock render = unit.renderBlock();
  au::TimeStamp timestamp;
  timestamp.mFlags = au::TimeStamp::kSampleTimeValid;
  const uint64_t total = source.frameCount();
  uint64_t done = 0;
  try {
    for (;;) {
      available = source.read(inL.data(), inR.data(), block);
      if (available == 0) break;
      au::BufferList list;
      list.mNumberBuffers = 2;
      list.mBuffers[0] = {1, static_cast<uint32_t>(available * sizeof(float)), outL.data()};
      list.mBuffers[1] = {1, static_cast<uint32_t>(available * sizeof(float)), outR.data()};
      au::RenderActionFlags flags = 0;
      const au::Status status = render(&flags, &timestamp, available, 0, &list, nullptr, &pull);
      if (status != au::status::ok)
        throw au::Error(status,
                        "the unit failed to render (status " + std::to_string(status) + ")");
      sink(outL.data(), outR.data(), available);
      timestamp.mSampleTime += available;
      done += available;
      if (progress && total > 0) progress(static_cast<double>(done) / static_cast<double>(total));
    }
  } catch (...) {
    unit.deallocateRenderResources();
    throw;
  }
  unit.deallocateRenderResources();
}

}  // namespace auhost
