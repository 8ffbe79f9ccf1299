// Speed of the kernel's process on stereo input at 44.1 kHz. Counter rtf:
// seconds of stereo audio processed per second of CPU time.

#include "dsp/DenormalGuard.h"
#include "dsp/IIRKernel.h"
#include "dsp/WobblitudeDSPKernel.h"
#include "tests/support/FactoryPreset.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

enum class Setting { defaults, preset2, sync };

void apply(WobblitudeDSPKernel& k, Setting s) {
  if (s == Setting::preset2) {
    applyFactoryPreset(k, 2);
  } else if (s == Setting::sync) {
    k.setSync(true);
  }
  k.parametersChanged();
}

std::vector<float> noise(std::size_t n, float amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-amplitude, amplitude);
  std::vector<float> v(n);
  for (auto& x : v) x = u(rng);
  return v;
}

// Stereo noise through the kernel, in blocks of state.range(0) frames.
void processNoise(benchmark::State& state, Setting setting) {
  const auto frames = static_cast<int64_t>(state.range(0));
  WobblitudeDSPKernel k;
  k.allocate(2, frames, kRate);
  apply(k, setting);
  // Long enough that the blocks are not all in the first level of cache.
  constexpr std::size_t kLength = 1 << 16;
  const auto inL = noise(kLength + static_cast<std::size_t>(frames), 0.5f, 1);
  const auto inR = noise(kLength + static_cast<std::size_t>(frames), 0.5f, 2);
  std::vector<float> outL(static_cast<std::size_t>(frames)), outR(outL.size());
  std::size_t at = 0;
  for (auto _ : state) {
    k.process(inL.data() + at, inR.data() + at, outL.data(), outR.data(), frames);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    at = (at + static_cast<std::size_t>(frames)) % kLength;
  }
  const double seconds =
      static_cast<double>(state.iterations()) * static_cast<double>(frames) / kRate;
  state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// Silence after a loud burst: the filters, lowpasses and echoes decay through
// the subnormal range while the benchmark runs.
void processTail(benchmark::State& state) {
  const auto frames = static_cast<int64_t>(state.range(0));
  WobblitudeDSPKernel k;
  k.allocate(2, frames, kRate);
  apply(k, Setting::defaults);
  const auto burst = noise(static_cast<std::size_t>(frames), 4.0f, 3);
  std::vector<float> outL(static_cast<std::size_t>(frames)), outR(outL.size());
  for (int64_t done = 0; done < static_cast<int64_t>(kRate); done += frames)
    k.process(burst.data(), burst.data(), outL.data(), outR.data(), frames);
  const std::vector<float> silence(static_cast<std::size_t>(frames), 0.0f);
  for (auto _ : state) {
    k.process(silence.data(), silence.data(), outL.data(), outR.data(), frames);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
  }
  const double seconds =
      static_cast<double>(state.iterations()) * static_cast<double>(frames) / kRate;
  state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void Noise_Default(benchmark::State& s) {
  processNoise(s, Setting::defaults);
}
void Noise_Preset2(benchmark::State& s) {
  processNoise(s, Setting::preset2);
}
void Noise_Sync(benchmark::State& s) {
  processNoise(s, Setting::sync);
}
void Tail_AfterBurst(benchmark::State& s) {
  processTail(s);
}

}  // namespace

BENCHMARK(Noise_Default)->Arg(1)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(Noise_Preset2)->Arg(1)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(Noise_Sync)->Arg(1)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(Tail_AfterBurst)->Arg(1)->Arg(64)->Arg(512)->Arg(4096);

namespace {

// A lowpass whose memory sits in the subnormal range, as a decaying tail's
// does on its way to silence (held there by an input of the same size):
// with and without the flush-to-zero mode process runs in.
void lowpassTail(benchmark::State& state, bool flush) {
  IIRKernel k(512);
  k.setLowPass(200.0, 0.707);
  std::vector<float> block(512);
  for (auto _ : state) {
    block.assign(512, 1e-39f);
    if (flush) {
      DenormalGuard guard;
      k.process(block.data(), 512);
    } else {
      k.process(block.data(), 512);
    }
    benchmark::DoNotOptimize(block.data());
  }
  const double seconds = static_cast<double>(state.iterations()) * 512.0 / kRate;
  state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void LowpassTail_Subnormal(benchmark::State& s) {
  lowpassTail(s, false);
}
void LowpassTail_FlushToZero(benchmark::State& s) {
  lowpassTail(s, true);
}

}  // namespace

BENCHMARK(LowpassTail_Subnormal);
BENCHMARK(LowpassTail_FlushToZero);

BENCHMARK_MAIN();
