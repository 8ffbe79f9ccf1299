/*
 * Loads the plug-in module, makes its unit, and renders a source through that unit block by block.
 * openSession runs the main queue's pending work before returning the session. renderThrough sets
 * the input format, the block size and the tempo, then allocates render resources and loops,
 * taking one block from the RenderStream per render call. The pull block reads `input`, which the
 * loop replaces before each render, so the unit only ever sees the current block. Render resources
 * are released on return and on any throw.
 */
#include "host/Session.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "host/UnitOptions.h"
#include "platform/audio/Error.h"
#include "platform/ui/MainQueue.h"

namespace auhost {

const au::ComponentDescription kWobblitudeDescription{au::kTypeEffect, au::fourCC("wobl"),
                                                      au::fourCC("Wobb"), 0, 0};

std::string defaultModulePath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the module is looked for relative to the current directory
  // instead.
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

namespace {

void copyChannel(void* to, const float* from, uint32_t frames) {
  // The unit pulls into the buffers it was given, which hold the input already.
  if (to != from) std::memcpy(to, from, frames * sizeof(float));
}

}  // namespace

void renderThrough(au::AudioUnit& unit, Source& source, OutputFile& output,
                   const RenderSettings& settings, const std::function<void(double)>& progress) {
  const auto format = au::Format::standard(source.sampleRate(), 2);
  if (!format) throw au::Error(au::status::formatNotSupported, "unusable sample rate");
  unit.inputBusses()->at(0)->setFormat(*format);
  unit.setMaximumFramesToRender(settings.blockFrames);
  setHostTempo(unit, settings.tempo);
  RenderStream stream(source, output, settings.blockFrames);
  unit.allocateRenderResources();

  RenderStream::Block input;  // the cycle's frames, rendered where they lie

  // The host's input: the cycle's source frames, into the buffers it is given.
  const au::PullInputBlock pull = [&](au::RenderActionFlags*, const au::TimeStamp*, uint32_t frames,
                                      int64_t, au::BufferList* io) -> au::Status {
    // Asking for more frames than the block holds, or for fewer than two buffers, returns
    // paramError rather than reading past the block.
    if (!io || io->mNumberBuffers < 2 || frames > input.frames) return au::status::paramError;
    copyChannel(io->mBuffers[0].mData, input.left, frames);
    copyChannel(io->mBuffers[1].mData, input.right, frames);
    return au::status::ok;
  };

  const au::RenderBlock render = unit.renderBlock();
  au::TimeStamp timestamp;
  timestamp.mFlags = au::TimeStamp::kSampleTimeValid;
  const uint64_t total = source.frameCount();
  uint64_t done = 0;
  try {
    for (;;) {
      input = stream.take();
      if (input.frames == 0) break;
      const uint32_t frames = input.frames;
      au::BufferList list;
      list.mNumberBuffers = 2;
      // The output list points at the input block's own buffers, so the unit renders in place, and
      // copyChannel skips the copy when it gets these same pointers.
      list.mBuffers[0] = {1, static_cast<uint32_t>(frames * sizeof(float)), input.left};
      list.mBuffers[1] = {1, static_cast<uint32_t>(frames * sizeof(float)), input.right};
      au::RenderActionFlags flags = 0;
      const au::Status status = render(&flags, &timestamp, frames, 0, &list, nullptr, &pull);
      if (status != au::status::ok)
        throw au::Error(status,
                        "the unit failed to render (status " + std::to_string(status) + ")");
      // A block goes back to the stream only after a successful render, because a failed status
      // throws first.
      stream.give();
      timestamp.mSampleTime += frames;
      done += frames;
      // Progress is reported only when total > 0, which avoids dividing by zero. For example, 1024
      // of 4096 frames reports 0.25.
      if (progress && total > 0) progress(static_cast<double>(done) / static_cast<double>(total));
    }
    // Before the unit lets its buffers go, while no other thread runs.
    stream.finish();
  } catch (...) {
    // This releases resources on the failure path as well, then rethrows the original exception.
    unit.deallocateRenderResources();
    throw;
  }
  unit.deallocateRenderResources();
}

}  // namespace auhost
