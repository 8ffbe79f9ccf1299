// What rendering through the unit costs beside the signal processing itself.
//
//  - Kernel/512: the kernel's process for one 512-frame stereo cycle.
//  - RenderCycle/512: one whole cycle through the unit's render block (pull,
//    musical context, events, process), separate and interleaved buffers.
//  - RenderOverhead/512: the same cycles with a kernel whose process does
//    nothing: the render block's own cost, reported as a share of Kernel/512.
//  - Whole 60-second file: auhost rendering a stereo 44.1 kHz float WAV, the
//    kernel alone on the same audio in memory, and a plain libsndfile copy.
//  - KernelThroughRing: the kernel on the same audio as auhost hands it over,
//    read into its frame ring and written out of it on a file thread (here
//    from and to memory), in 512- and 333-frame blocks; beside
//    KernelWholeFile it shows what the hand-offs cost, and "wakeups" counts
//    the threads' sleeps per file.
// rtf = seconds of audio per second of wall time.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audiounit/WobblitudeAudioUnit.h"
#include "host/FrameRing.h"
#include "tests/support/RenderBuffers.h"

// posix_spawn is handed this process's environment, so auhost runs with the same variables as the
// benchmark.
extern char** environ;

namespace {

// Rate and block of every cycle benchmark; each 512-frame cycle counts as about 11.6 ms of audio
// for rtf.
constexpr double kRate = 44100.0;
constexpr uint32_t kBlock = 512;
const au::ComponentDescription kDesc{au::kTypeEffect, au::fourCC("wobl"), au::fourCC("Wobb"), 0, 0};

// A kernel whose process returns at once, so a render cycle through it costs only the render block
// itself: the pull, the musical context, the events.
class IdleKernel : public WobblitudeDSPKernel {
 public:
  void process(const float*, const float*, float*, float*, int64_t) override {}
};

// Each unit gets the factory preset at index 1 and a musical context that reports 120 bpm and
// leaves its other outputs unwritten. The maximum frame count is set before
// allocateRenderResources; BM_KernelThroughRing passes its block size here so its 333-frame blocks
// fit.
std::shared_ptr<WobblitudeAudioUnit> makeUnit(std::shared_ptr<WobblitudeDSPKernel> kernel,
                                              uint32_t maxFrames = kBlock) {
  auto unit = WobblitudeAudioUnit::create(kDesc, au::InstantiationOptions::none, std::move(kernel));
  unit->setCurrentPreset(unit->factoryPresets()[1]);  // "Captain Tremolo"
  unit->setMaximumFramesToRender(maxFrames);
  unit->setMusicalContextBlock([](double* bpm, double*, int64_t*, double*, int64_t*, double*) {
    *bpm = 120;
    return true;
  });
  unit->allocateRenderResources();
  return unit;
}

std::vector<float> signal(std::size_t n, float f) {
  std::vector<float> v(n);
  // A sine of amplitude 0.4 advancing f radians per sample: with f = 0.01 one period is about 628
  // samples, roughly 70 Hz at 44.1 kHz, and 0.013 gives the right channel a different tone.
  for (std::size_t i = 0; i < n; ++i) v[i] = 0.4f * std::sin(f * static_cast<float>(i));
  return v;
}

void setRtf(benchmark::State& state, double secondsPerIteration) {
  // kIsIterationInvariantRate multiplies the value by the iteration count and divides by elapsed
  // time, so the counter reads seconds of audio per second: 512 frames (11.6 ms) done in 11.6 µs
  // give an rtf near 1000.
  state.counters["rtf"] =
      benchmark::Counter(secondsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Kernel(benchmark::State& state) {
  auto unit = makeUnit(std::make_shared<WobblitudeDSPKernel>());
  auto& kernel = *unit->kernel();
  std::vector<float> inL = signal(kBlock, 0.01f), inR = signal(kBlock, 0.013f);
  std::vector<float> l(kBlock), r(kBlock);
  for (auto _ : state) {
    // process works in place, so the input is copied back every iteration; without it each pass
    // would reshape its own previous output. The copies are part of the measured time.
    std::memcpy(l.data(), inL.data(), sizeof(float) * kBlock);
    std::memcpy(r.data(), inR.data(), sizeof(float) * kBlock);
    kernel.process(l.data(), r.data(), l.data(), r.data(), kBlock);
    benchmark::DoNotOptimize(l.data());
  }
  setRtf(state, kBlock / kRate);
}

// One render cycle per iteration; the pull copies the host's input into the buffers.
void renderCycles(benchmark::State& state, std::shared_ptr<WobblitudeDSPKernel> kernel,
                  bool interleaved) {
  auto unit = makeUnit(std::move(kernel));
  const au::RenderBlock render = unit->renderBlock();
  std::vector<float> inL = signal(kBlock, 0.01f), inR = signal(kBlock, 0.013f);
  StereoRenderBuffers buffers(kBlock);
  // The render block calls this to fetch input. Two buffers in the list mean separate channels;
  // one buffer means interleaved stereo, filled L, R, L, R. n stays within kBlock because each
  // render asks for kBlock frames.
  const au::PullInputBlock pull = [&](au::RenderActionFlags*, const au::TimeStamp*, uint32_t n,
                                      int64_t, au::BufferList* io) {
    if (io->mNumberBuffers == 2) {
      std::memcpy(io->mBuffers[0].mData, inL.data(), n * sizeof(float));
      std::memcpy(io->mBuffers[1].mData, inR.data(), n * sizeof(float));
    } else {
      auto* d = static_cast<float*>(io->mBuffers[0].mData);
      for (uint32_t i = 0; i < n; ++i) d[2 * i] = inL[i], d[2 * i + 1] = inR[i];
    }
    return au::status::ok;
  };
  // Output buffers are built once, in the layout the interleaved flag asks for, and reused by
  // every cycle.
  au::BufferList list = buffers.list(interleaved);
  au::TimeStamp ts;
  for (auto _ : state) {
    au::RenderActionFlags flags = 0;
    // Flags reset each cycle, the timestamp, kBlock frames, output bus 0, the buffers, no event
    // list, and the pull above.
    benchmark::DoNotOptimize(render(&flags, &ts, kBlock, 0, &list, nullptr, &pull));
    // Advancing the sample time makes each cycle follow the last, as a host's stream does.
    ts.mSampleTime += kBlock;
  }
  setRtf(state, kBlock / kRate);
}

void BM_RenderCycle(benchmark::State& state) {
  renderCycles(state, std::make_shared<WobblitudeDSPKernel>(), false);
}
void BM_RenderCycleInterleaved(benchmark::State& state) {
  renderCycles(state, std::make_shared<WobblitudeDSPKernel>(), true);
}
void BM_RenderOverhead(benchmark::State& state) {
  renderCycles(state, std::make_shared<IdleKernel>(), false);
}
void BM_RenderOverheadInterleaved(benchmark::State& state) {
  renderCycles(state, std::make_shared<IdleKernel>(), true);
}

// ---- whole file ------------------------------------------------------------

constexpr int kFileSeconds = 60;

const std::string& sixtySecondFile() {
  // The file is written once per process, on first use, and later calls return the same path; the
  // process id in the name keeps parallel runs apart. Summary::Finalize removes it.
  static const std::string path = [] {
    const auto p = std::filesystem::temp_directory_path() /
                   ("wob_bench_60s_" + std::to_string(getpid()) + ".wav");
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    std::vector<float> block(2 * 4410);
    // 600 blocks of 4410 frames, each a tenth of a second, make 2,646,000 frames: 60 s at 44.1
    // kHz.
    for (int b = 0; b < kFileSeconds * 10; ++b) {
      for (int i = 0; i < 4410; ++i) {
        // Time comes from the absolute frame index, so the 220 Hz left and 330 Hz right tones run
        // on unbroken across block edges.
        const float t = static_cast<float>(b * 4410 + i) / static_cast<float>(kRate);
        block[2 * i] = 0.3f * std::sin(2 * 3.14159265f * 220 * t);
        block[2 * i + 1] = 0.3f * std::sin(2 * 3.14159265f * 330 * t);
      }
      sf_writef_float(f, block.data(), 4410);
    }
    sf_close(f);
    return p.string();
  }();
  return path;
}

std::string scratchOutput() {
  return (std::filesystem::temp_directory_path() /
          ("wob_bench_out_" + std::to_string(getpid()) + ".wav"))
      .string();
}

void BM_AuhostRenderFile(benchmark::State& state) {
  const std::string in = sixtySecondFile(), out = scratchOutput();
  // Each iteration starts auhost on the 60-second file and waits for it, so process start-up is
  // part of the time; its standard output goes to /dev/null.
  for (auto _ : state) {
    std::vector<std::string> args = {WOB_AUHOST_PATH,   "render", "--preset",
                                     "Captain Tremolo", in,       out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0x1 /*O_WRONLY*/, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start auhost");
      break;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // An iteration counts only when auhost exited normally with status 0; otherwise the benchmark
    // stops with an error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("auhost failed");
      break;
    }
  }
  std::remove(out.c_str());
  setRtf(state, kFileSeconds);
}

void BM_KernelWholeFile(benchmark::State& state) {
  auto unit = makeUnit(std::make_shared<WobblitudeDSPKernel>());
  auto& kernel = *unit->kernel();
  const std::size_t frames = static_cast<std::size_t>(kRate) * kFileSeconds;
  const std::vector<float> inL = signal(frames, 0.01f), inR = signal(frames, 0.013f);
  std::vector<float> l(frames), r(frames);
  for (auto _ : state) {
    // 2,646,000 frames give 5167 full 512-frame blocks and a last one of 496 frames. Input and
    // output are separate arrays, so every iteration shapes the same audio.
    for (std::size_t pos = 0; pos < frames; pos += kBlock) {
      const auto n = static_cast<int64_t>(std::min<std::size_t>(kBlock, frames - pos));
      kernel.process(inL.data() + pos, inR.data() + pos, l.data() + pos, r.data() + pos, n);
    }
    benchmark::DoNotOptimize(l.data());
  }
  setRtf(state, kFileSeconds);
}

// Interleaved stereo frames from memory, as a file reader delivers them.
class MemoryReader final : public auhost::RingReader {
 public:
  explicit MemoryReader(const std::vector<float>& frames) : frames_(frames) {}
  int channels() const override { return 2; }
  std::size_t read(float* to, std::size_t frames, std::string*) override {
    // Hands out at most the frames left; at the end of the data it returns 0 and copies nothing.
    const std::size_t n = std::min(frames, frames_.size() / 2 - next_);
    std::memcpy(to, frames_.data() + 2 * next_, 2 * n * sizeof(float));
    next_ += n;
    return n;
  }

 private:
  const std::vector<float>& frames_;
  std::size_t next_ = 0;
};

// Interleaved stereo frames into memory, as a file writer takes them.
class MemoryWriter final : public auhost::RingWriter {
 public:
  explicit MemoryWriter(std::vector<float>& frames) : frames_(frames) {}
  bool write(const float* from, std::size_t frames, std::string*) override {
    // Appends at the running position; frames_ must already have room for every frame written.
    std::memcpy(frames_.data() + 2 * next_, from, 2 * frames * sizeof(float));
    next_ += frames;
    return true;
  }

 private:
  std::vector<float>& frames_;
  std::size_t next_ = 0;
};

void BM_KernelThroughRing(benchmark::State& state) {
  // The unit's maximum frame count follows the block argument, 512 or 333.
  const auto block = static_cast<uint32_t>(state.range(0));
  auto unit = makeUnit(std::make_shared<WobblitudeDSPKernel>(), block);
  auto& kernel = *unit->kernel();
  const std::size_t frames = static_cast<std::size_t>(kRate) * kFileSeconds;
  std::vector<float> in(2 * frames), out(2 * frames);
  const std::vector<float> l = signal(frames, 0.01f), r = signal(frames, 0.013f);
  // The two test tones interleaved, as a stereo file reader hands them over.
  for (std::size_t i = 0; i < frames; ++i) in[2 * i] = l[i], in[2 * i + 1] = r[i];
  long sleeps = 0;
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    // The writer is declared before the ring, which keeps a pointer to it, so it is destroyed
    // after the ring. Reader and writer are new each iteration, so every pass starts at frame 0
    // and overwrites out.
    MemoryWriter writer(out);
    auhost::FrameRing ring(std::make_unique<MemoryReader>(in));
    ring.attach(&writer, block);
    for (;;) {
      // Each take yields up to block frames with separate left and right pointers, processed in
      // place and handed back by give; a take of zero frames ends the file.
      const auhost::FrameRing::Block b = ring.take(block);
      if (b.frames == 0) break;
      kernel.process(b.left, b.right, b.left, b.right, b.frames);
      ring.give(b.frames);
    }
    // finish runs before the second getrusage reading, so whatever it does falls inside the count.
    ring.finish();
    getrusage(RUSAGE_SELF, &after);
    // ru_nvcsw counts voluntary context switches of the whole process, file thread included;
    // kAvgIterations below divides the total by the iteration count, giving sleeps per file.
    sleeps += after.ru_nvcsw - before.ru_nvcsw;
  }
  benchmark::DoNotOptimize(out.data());
  state.counters["wakeups"] =
      benchmark::Counter(static_cast<double>(sleeps), benchmark::Counter::kAvgIterations);
  setRtf(state, kFileSeconds);
}

void BM_FileCopy(benchmark::State& state) {
  const std::string in = sixtySecondFile(), out = scratchOutput();
  std::vector<float> block(2 * kBlock);
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* src = sf_open(in.c_str(), SFM_READ, &info);
    // The output is opened with the input's SF_INFO, so the copy keeps its rate, channels and
    // format.
    SNDFILE* dst = sf_open(out.c_str(), SFM_WRITE, &info);
    sf_count_t n;
    while ((n = sf_readf_float(src, block.data(), kBlock)) > 0)
      sf_writef_float(dst, block.data(), n);
    sf_close(src);
    sf_close(dst);
  }
  std::remove(out.c_str());
  setRtf(state, kFileSeconds);
}

BENCHMARK(BM_Kernel);
BENCHMARK(BM_RenderCycle);
BENCHMARK(BM_RenderCycleInterleaved);
BENCHMARK(BM_RenderOverhead);
BENCHMARK(BM_RenderOverheadInterleaved);
// auhost works in a child process whose CPU time this process's clock does not include, hence
// UseRealTime. Each whole-file benchmark runs a fixed three iterations, one full 60-second file
// each.
BENCHMARK(BM_AuhostRenderFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_KernelWholeFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KernelThroughRing)
    ->Arg(512)
    ->Arg(333)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_FileCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Prints the render block's own cost as a share of the kernel's, per cycle.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Times are kept by benchmark name in each run's own unit; the cycle benchmarks keep the
    // default nanoseconds, which the printout below assumes.
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double kernel = times_["BM_Kernel"];
    // times_[...] inserts 0 for a name never run, so without a BM_Kernel result nothing is
    // printed.
    if (kernel <= 0) return;
    for (const char* name : {"BM_RenderOverhead", "BM_RenderOverheadInterleaved"})
      if (times_.count(name))
        std::printf("%s: %.1f ns per %u-frame cycle = %.2f %% of the kernel's process\n", name,
                    times_[name], kBlock, 100.0 * times_[name] / kernel);
    // Removes the shared input file once every benchmark has reported.
    std::remove(sixtySecondFile().c_str());
  }

 private:
  std::map<std::string, double> times_;
};

// Brings the core up to speed before the first measurement, which would
// otherwise pay for it.
void warmUp() {
  // Half a second of the kernel on one block, repeated in place, before any measurement.
  auto unit = makeUnit(std::make_shared<WobblitudeDSPKernel>());
  std::vector<float> l = signal(kBlock, 0.01f), r = signal(kBlock, 0.013f);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until)
    unit->kernel()->process(l.data(), r.data(), l.data(), r.data(), kBlock);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // warmUp runs after the command line is parsed and before the first benchmark; Summary takes the
  // place of the default console output.
  warmUp();
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  return 0;
}
