/*
 * Renders a stereo tremolo in which each side splits into three streams, each with its own LFO
 * gain, delay line, delay lowpass and filter section, then sums, waveshapes and soft-clips them.
 * Parameters are relaxed atomics written from any thread. Delay times and waveshaper shapes are
 * rebuilt by parametersChanged and published, and process takes them up through
 * takePublishedSettings at the start of each block. allocate sizes every section, delay ring and
 * lane buffer; until maxFrames_ is at least 1, process writes nothing. Blocks of several frames go
 * through renderSides in lanes, and single frames go through renderFrame.
 */
#include "dsp/WobblitudeDSPKernel.h"

#include "dsp/DenormalGuard.h"
#include "dsp/LfoGain.h"
#include "dsp/ParameterLaws.h"
#include "dsp/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kThirdCycle = 2.0 * kPi / 3.0;
constexpr double kTwoThirdsCycle = 4.0 * kPi / 3.0;
// The three streams start a third of a cycle apart on both sides.
constexpr std::array<double, 3> kStartPhases = {0.0, kThirdCycle, kTwoThirdsCycle};

constexpr auto relaxed = std::memory_order_relaxed;

// Two sides of three streams each make six lanes in renderSides.
constexpr std::size_t kLanes = 6;        // three streams on each of two sides
constexpr std::size_t kLaneBuffers = 3;  // streams, delayed copies, gains

// Phases above 2 pi wrap back into 0 ... 2 pi. One that is no longer finite
// (an infinite or NaN rate) restarts from its start value, so a single bad
// tempo cannot silence the tremolo for good.
double wrappedPhase(double p, double start) noexcept {
  // Only non-finite phases are reset. Negative phases are left alone, and a phase of exactly 2 pi
  // stays as it is.
  if (!std::isfinite(p)) return start;
  // For example, p = 7.0 gives floor(7.0 / 6.2832) = 1, so p becomes about 0.7168.
  if (p > kTwoPi) p = p - std::floor(p / kTwoPi) * kTwoPi;
  return p;
}

}  // namespace

WobblitudeDSPKernel::WobblitudeDSPKernel()
    : volume_{volumeGain(0.7f)} {  // the volume law at the default 0.7
  // Publishing the default shapes and loading them at once means renderShapes_ holds usable shapes
  // before the first process.
  publishedShapes_.store(Shapes{fluxL_.shape(), fluxR_.shape()});
  publishedShapes_.loadIfNew(renderShapes_, shapesSeen_);
}

WobblitudeDSPKernel::~WobblitudeDSPKernel() = default;

// Each parameter is read and written with relaxed order, so a block may see a mix of old and new
// values. Setters rebuild nothing. scrub, heft, haze, sync and harsh reach the delays and shapers
// only through parametersChanged, while the rest are read directly in each process.
float WobblitudeDSPKernel::bite() const {
  return bite_.load(relaxed);
}
void WobblitudeDSPKernel::setBite(float v) {
  bite_.store(v, relaxed);
}
float WobblitudeDSPKernel::curve() const {
  return curve_.load(relaxed);
}
void WobblitudeDSPKernel::setCurve(float v) {
  curve_.store(v, relaxed);
}
float WobblitudeDSPKernel::haze() const {
  return haze_.load(relaxed);
}
void WobblitudeDSPKernel::setHaze(float v) {
  haze_.store(v, relaxed);
}
float WobblitudeDSPKernel::heft() const {
  return heft_.load(relaxed);
}
void WobblitudeDSPKernel::setHeft(float v) {
  heft_.store(v, relaxed);
}
float WobblitudeDSPKernel::scrub() const {
  return scrub_.load(relaxed);
}
void WobblitudeDSPKernel::setScrub(float v) {
  scrub_.store(v, relaxed);
}
float WobblitudeDSPKernel::tilt() const {
  return tilt_.load(relaxed);
}
void WobblitudeDSPKernel::setTilt(float v) {
  tilt_.store(v, relaxed);
}
bool WobblitudeDSPKernel::harsh() const {
  return harsh_.load(relaxed);
}
void WobblitudeDSPKernel::setHarsh(bool v) {
  harsh_.store(v, relaxed);
}
bool WobblitudeDSPKernel::numb() const {
  return numb_.load(relaxed);
}
void WobblitudeDSPKernel::setNumb(bool v) {
  numb_.store(v, relaxed);
}
bool WobblitudeDSPKernel::tangy() const {
  return tangy_.load(relaxed);
}
void WobblitudeDSPKernel::setTangy(bool v) {
  tangy_.store(v, relaxed);
}
bool WobblitudeDSPKernel::cheap() const {
  return cheap_.load(relaxed);
}
void WobblitudeDSPKernel::setCheap(bool v) {
  cheap_.store(v, relaxed);
}
bool WobblitudeDSPKernel::dizzy() const {
  return dizzy_.load(relaxed);
}
void WobblitudeDSPKernel::setDizzy(bool v) {
  dizzy_.store(v, relaxed);
}
bool WobblitudeDSPKernel::sync() const {
  return sync_.load(relaxed);
}
void WobblitudeDSPKernel::setSync(bool v) {
  sync_.store(v, relaxed);
}
float WobblitudeDSPKernel::volume() const {
  return volume_.load(relaxed);
}
void WobblitudeDSPKernel::setVolume(float v) {
  volume_.store(v, relaxed);
}
bool WobblitudeDSPKernel::bypass() const {
  return bypass_.load(relaxed);
}
void WobblitudeDSPKernel::setBypass(bool v) {
  bypass_.store(v, relaxed);
}
double WobblitudeDSPKernel::hostTempo() const {
  return hostTempo_.load(relaxed);
}
void WobblitudeDSPKernel::setHostTempo(double v) {
  hostTempo_.store(v, relaxed);
}

// at() throws std::out_of_range for a stream outside 0 to 2 or a channel outside 0 to 1.
double WobblitudeDSPKernel::lfoPhase(int stream, int channel) const {
  return lfoPhases_.at(static_cast<std::size_t>(stream)).at(static_cast<std::size_t>(channel));
}

// The filter sweep restarts at phase 0, where sin gives the middle of its range.
void WobblitudeDSPKernel::startPhases() {
  for (std::size_t k = 0; k < 3; ++k) lfoPhases_[k] = {kStartPhases[k], kStartPhases[k]};
  filterLFOPhase_ = 0.0;
}

void WobblitudeDSPKernel::allocate(int64_t /*channelCount: always a left and a right side*/,
                                   int64_t maxFrames, double sampleRate) {
  // A negative maxFrames becomes 0, which leaves process rendering nothing.
  const int64_t frames = std::max<int64_t>(maxFrames, 0);
  const auto n = static_cast<std::size_t>(frames);
  sampleRate_ = sampleRate;
  maxFrames_ = frames;

  // Each side gets three sections, one for each stream, each sized for the largest block.
  auto makeSections = [&](std::vector<IIRKernel>& sections) {
    sections.clear();
    sections.reserve(3);
    for (int k = 0; k < 3; ++k) {
      sections.emplace_back(frames);
      sections.back().setSampleRate(sampleRate);
    }
  };
  makeSections(filtersL_);
  makeSections(filtersR_);
  for (auto* delays : {&delaysL_, &delaysR_}) {
    delays->clear();
    delays->resize(3);
    for (auto& d : *delays) d.configure(sampleRate);
  }
  makeSections(delayLPL_);
  makeSections(delayLPR_);
  // Every delayed copy is darkened by an 8 kHz lowpass with Q 0.707.
  for (auto* sections : {&delayLPL_, &delayLPR_})
    for (auto& s : *sections) s.setLowPass(8000.0, 0.707);
  // The lane buffer holds three buffers for each of six lanes: 512 frames gives 9216 floats.
  // renderSides carves it up by the block's own length.
  laneBuf_.assign(kLaneBuffers * kLanes * n, 0.0f);

  // Waveshapers for the current harsh setting; parametersChanged on another
  // thread would be rebuilding them too, so wait for it (not real time here).
  while (rebuilding_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  configureShapers(harsh());
  rebuilding_.store(false, std::memory_order_release);
  // This copies the shapes configureShapers just published into renderShapes_.
  publishedShapes_.loadIfNew(renderShapes_, shapesSeen_);

  startPhases();
  tunedPosition_ = std::numeric_limits<double>::quiet_NaN();  // new sections: nothing tuned
  // New delay lines keep their own start times until the next updateDelays.
  delaysSeen_ = publishedDelays_.sequence();
  // The release store pairs with the acquire in updateDelays, so delays are published only once
  // the lines exist.
  allocated_.store(true, std::memory_order_release);
  // tunedPosition_ is NaN and never compares equal, so this call always tunes the new sections, at
  // the middle of the sweep.
  configureFilters(0.5);
}

// Only running state is restarted. Parameters, published settings and the cached rate increments
// are kept, and each delay ends its glide at its target.
void WobblitudeDSPKernel::reset() {
  startPhases();
  for (auto* sections : {&filtersL_, &filtersR_, &delayLPL_, &delayLPR_})
    for (auto& s : *sections) s.clearState();
  for (auto* delays : {&delaysL_, &delaysR_})
    for (auto& d : *delays) d.reset();
}

// Both sides get the same shape. The published pair reaches the render thread at its next
// takePublishedSettings.
void WobblitudeDSPKernel::configureShapers(bool harshOn) {
  if (harshOn) {
    fluxL_.configure(2.0f, 1.5f, 1.0f);
    fluxR_.configure(2.0f, 1.5f, 1.0f);
  } else {
    fluxL_.configure(1.0f, 3.0f, 1.0f);
    fluxR_.configure(1.0f, 3.0f, 1.0f);
  }
  publishedShapes_.store(Shapes{fluxL_.shape(), fluxR_.shape()});
}

// Delays are republished on every call, while shapers are rebuilt only when harsh differs from the
// last value built.
void WobblitudeDSPKernel::rebuildDerived() {
  updateDelays();
  const bool h = harsh();
  if (h != lastHarsh_) {
    configureShapers(h);
    lastHarsh_ = h;
  }
}

// rebuilding_ works as a try-lock. The request flag is set before trying it, so whichever thread
// holds the lock either takes the request in its pass loop or finds it pending at the check after
// release. In the worst case this runs 4 rounds of 4 passes, which is 16 rebuilds.
void WobblitudeDSPKernel::parametersChanged() {
  changePending_.store(true);
  // A few rounds at most, so a thread that keeps writing elsewhere cannot hold
  // this one (maybe the render thread) here; a request left pending is taken
  // up by the next call or at the start of the next process.
  for (int round = 0; round < 4; ++round) {
    if (rebuilding_.exchange(true)) return;  // the rebuilding thread sees the request
    for (int pass = 0; pass < 4 && changePending_.exchange(false); ++pass) rebuildDerived();
    rebuilding_.store(false);
    if (!changePending_.load()) return;
  }
}

void WobblitudeDSPKernel::updateDelays() {
  // Before allocate there are no delay lines to address, so nothing is published.
  if (!allocated_.load(std::memory_order_acquire)) return;
  float tA = scrub();
  float tB = heft();
  if (sync()) {
    const double tempo = hostTempo();
    tA = quantizedDelayTime(tA, tempo);
    tB = quantizedDelayTime(tB, tempo);
  }
  // The third line takes the mean. With sync off, scrub 0.2 and heft 0.4 give 0.3 s. haze doubles
  // as the feedback of all three lines.
  const float tC = (tB + tA) * 0.5f;
  publishedDelays_.store(DelaySettings{{tA, tB, tC}, haze()});
}

WobblitudeDSPKernel::DelaySettings WobblitudeDSPKernel::publishedDelays() const {
  DelaySettings settings;
  uint64_t none = ~uint64_t{0};
  while (!publishedDelays_.loadIfNew(settings, none)) std::this_thread::yield();
  return settings;
}

std::array<double, 3> WobblitudeDSPKernel::lfoRates() const {
  double r;
  if (sync()) {
    const std::size_t i = syncDivisionIndex(static_cast<double>(curve()));
    // Synced rates are in hertz. For example, tempo 120 and curve 0.6 give index round(9) = 9,
    // which is 1 beat, so r = 120 / 60 = 2 Hz.
    r = hostTempo() / (syncDivisionBeats[i] * 60.0);
  } else {
    const double c = curve();
    // The free rate meets 1 Hz from both sides at c = 0.5. c = 0 gives 0.01 Hz, c = 0.75 gives
    // about 4.47 Hz, and c = 1 gives 20 Hz.
    r = c > 0.5 ? std::pow(20.0, (c - 0.5) + (c - 0.5)) : std::pow(100.0, c + c) * 0.01;
  }
  if (!tangy()) return {r, r, r};
  const double t = tilt();
  // With tangy, streams two and three run faster by r·t/4 and r·t/8. For example, r = 2 and t = 1
  // give 2, 2.5 and 2.25 Hz.
  return {r, r + (r * t) * 0.25, r + (r * t) * 0.125};
}

void WobblitudeDSPKernel::configureFilters(double x) {
  // Before allocate the sections are missing and nothing is tuned.
  if (filtersL_.size() != 3 || filtersR_.size() != 3) return;
  const bool n = numb_.load(relaxed);
  const double q = n ? 0.4 : 4.0;
  // filterGain_ is set even when the tuning check below returns early.
  filterGain_ = n ? 3.0f : 1.0f;
  // The same tuning as last time leaves the sections as they are (a sweep
  // standing still, or blocks shorter than one step of it).
  if (x == tunedPosition_ && q == tunedQ_) return;
  // x runs from 0 to 1. At x = 0.5 the cutoffs are a 300 Hz lowpass, a 2000 Hz highpass and a 900
  // Hz bandpass.
  filtersL_[0].setLowPass(200.0 + 200.0 * x, q);
  filtersL_[1].setHighPass(1500.0 + 1000.0 * x, q);
  filtersL_[2].setBandPass(600.0 + 600.0 * x, q);
  for (std::size_t k = 0; k < 3; ++k) {
    // Both sides run at one rate, so the right side takes the left's values
    // rather than computing them again.
    if (filtersR_[k].sampleRate() == filtersL_[k].sampleRate()) {
      const auto& c = filtersL_[k].coefficients();
      filtersR_[k].setCoefficients(c[0], c[1], c[2], c[3], c[4]);
    } else if (k == 0) {
      filtersR_[k].setLowPass(200.0 + 200.0 * x, q);
    } else if (k == 1) {
      filtersR_[k].setHighPass(1500.0 + 1000.0 * x, q);
    } else {
      filtersR_[k].setBandPass(600.0 + 600.0 * x, q);
    }
  }
  tunedPosition_ = x;
  tunedQ_ = q;
}

float WobblitudeDSPKernel::quantizedDelayTime(float value, double tempo) {
  const int k = delayDivisionIndex(value, tempo);
  // When no division fits, the knob value itself is used as the time in seconds.
  if (k < 0) return value;
  // For example, tempo 120 and value 0.5 give division 6, which is 2/3 beat, so the time is 2/3 ×
  // 60 / 120, about 0.333 s.
  return static_cast<float>(delayDivisionBeats[static_cast<std::size_t>(k)] * 60.0 / tempo);
}

std::string WobblitudeDSPKernel::delayDivisionName(float value, double tempo) {
  const int k = delayDivisionIndex(value, tempo);
  // When no division fits, the name of row 0 is returned.
  return std::string(delayDivisionNames[k < 0 ? 0 : static_cast<std::size_t>(k)]);
}

// This runs on the render thread at the start of each block. delaysSeen_ makes each published
// setting apply once, and setDelaySeconds lets every line glide to its new time.
void WobblitudeDSPKernel::takePublishedSettings() {
  // A request that parametersChanged could not finish elsewhere is built here.
  if (changePending_.load(relaxed)) parametersChanged();
  publishedShapes_.loadIfNew(renderShapes_, shapesSeen_);
  DelaySettings settings;
  if (publishedDelays_.loadIfNew(settings, delaysSeen_)) {
    for (auto* delays : {&delaysL_, &delaysR_}) {
      for (std::size_t k = 0; k < delays->size() && k < 3; ++k) {
        (*delays)[k].setDelaySeconds(settings.seconds[k]);
        (*delays)[k].setFeedback(settings.feedback);
      }
    }
  }
}

void WobblitudeDSPKernel::process(const float* inL, const float* inR, float* outL, float* outR,
                                  int64_t frameCount) {
  if (frameCount < 1) return;
  if (frameCount > maxFrames_) {
    // More frames than the buffers hold (or nothing allocated yet): the
    // caller broke its contract; rather than write past the buffers, render
    // in pieces that fit, or not at all.
    if (maxFrames_ < 1) return;
    // Each piece is a full process with its own settings pickup and sweep step. For example,
    // maxFrames 256 and 600 frames give pieces of 256, 256 and 88.
    for (int64_t done = 0; done < frameCount; done += maxFrames_) {
      const int64_t n = std::min(maxFrames_, frameCount - done);
      process(inL + done, inR + done, outL + done, outR + done, n);
    }
    return;
  }
  DenormalGuard denormals;
  takePublishedSettings();

  // In bypass only volume applies. LFO phases, the sweep and the delay rings stand still until
  // bypass ends.
  if (bypass_.load(relaxed)) {
    const float v = volume_.load(relaxed);
    for (int64_t i = 0; i < frameCount; ++i) outL[i] = inL[i] * v;
    for (int64_t i = 0; i < frameCount; ++i) outR[i] = inR[i] * v;
    return;
  }

  // The rates depend on these alone; a block with the same ones as the last
  // reuses its increments.
  const RateInputs inputs{sync_.load(relaxed), tangy_.load(relaxed),     curve_.load(relaxed),
                          tilt_.load(relaxed), hostTempo_.load(relaxed), sampleRate_};
  // Increments are in radians per sample, rate·2π/sampleRate. For example, 2 Hz at 48000 gives
  // about 2.618e-4.
  if (!(inputs == rateInputs_)) {
    const std::array<double, 3> rates = lfoRates();
    for (std::size_t k = 0; k < 3; ++k) increments_[k] = rates[k] * kTwoPi / sampleRate_;
    rateInputs_ = inputs;
  }
  const std::array<double, 3>& increments = increments_;

  // Without tangy, streams two and three are locked to stream one each block. They stay evenly
  // spread even after drifting while tangy was on, and the wrap after the block brings them back
  // below 2 pi.
  if (!inputs.tangy) {
    for (std::size_t c = 0; c < 2; ++c) {
      lfoPhases_[1][c] = lfoPhases_[0][c] + kThirdCycle;
      lfoPhases_[2][c] = lfoPhases_[0][c] + kTwoThirdsCycle;
    }
  }

  // The sweep runs at tilt hertz and is sampled once per block, so the filters move in steps that
  // grow with block length. For example, 0.5 Hz at 48000 over 512 frames is about 0.0335 rad.
  const double sweep = std::sin(filterLFOPhase_);
  filterLFOPhase_ =
      wrappedPhase(filterLFOPhase_ + static_cast<double>(inputs.tilt) * kTwoPi / sampleRate_ *
                                         static_cast<double>(frameCount),
                   0.0);
  configureFilters((sweep + 1.0) * 0.5);

  // The gain is 1 − (bite/2)(1 − sin), so it swings between 1 − bite and 1.
  const double depth = bite_.load(relaxed);
  const float wet = haze_.load(relaxed);
  const float dry = 1.0f - wet;
  const float v = volume_.load(relaxed);
  // With dizzy on, the right side's LFOs run half a cycle against the left's.
  const double rightOffset = dizzy_.load(relaxed) ? kPi : 0.0;

  processChannels(depth, rightOffset, dry, wet, v, inL, inR, outL, outR, frameCount, increments);

  // A block of one frame goes through renderFrame and the per-sample shapers. softClip matches
  // softClipPlain bit for bit, so both paths give the same samples.
  if (frameCount == 1) {
    // One sample each: the library's tanh directly costs less than a vector.
    outL[0] = renderShapes_.left.processSample(outL[0]);
    outR[0] = renderShapes_.right.processSample(outR[0]);
    softClipPlain(outL, 1);
    softClipPlain(outR, 1);
    return;
  }
  renderShapes_.left.process(outL, frameCount);
  renderShapes_.right.process(outR, frameCount);

  softClip(outL, frameCount);
  softClip(outR, frameCount);
}

void WobblitudeDSPKernel::processChannel(double depth, double phaseOffset, float dry, float wet,
                                         float volume, const float* input, float* output,
                                         int64_t frameCount, int channel,
                                         const std::array<double, 3>& increments,
                                         std::vector<IIRKernel>& filters,
                                         std::vector<SimpleDelayKernel>& delays,
                                         std::vector<IIRKernel>& delayLowpasses) {
  // channel & 1 picks the phase column for the side, and the call renders just that one side.
  const Side side{input, output, channel & 1, phaseOffset, &filters, &delays, &delayLowpasses};
  renderSides({&side, 1}, depth, dry, wet, volume, frameCount, increments);
}

void WobblitudeDSPKernel::processChannels(double depth, double rightOffset, float dry, float wet,
                                          float volume, const float* inL, const float* inR,
                                          float* outL, float* outR, int64_t frameCount,
                                          const std::array<double, 3>& increments) {
  // The left side never takes an offset, only the right side does.
  const Side sides[2] = {{inL, outL, 0, 0.0, &filtersL_, &delaysL_, &delayLPL_},
                         {inR, outR, 1, rightOffset, &filtersR_, &delaysR_, &delayLPR_}};
  renderSides(sides, depth, dry, wet, volume, frameCount, increments);
}

void WobblitudeDSPKernel::renderSides(std::span<const Side> sides, double depth, float dry,
                                      float wet, float volume, int64_t frameCount,
                                      const std::array<double, 3>& increments) {
  // A single frame skips the lane setup and goes through renderFrame.
  if (frameCount == 1) {
    renderFrame(sides, depth, dry, wet, volume, increments);
    return;
  }
  // Lane l belongs to side l/3 and stream l%3, so lane 4 is the right side's second stream. The
  // buffers are at offsets l·n, (6+l)·n and (12+l)·n for this block's n. Since frameCount is at
  // most maxFrames_, they fit in laneBuf_.
  const auto n = static_cast<std::size_t>(frameCount);
  const std::size_t lanes = 3 * sides.size();
  std::array<float*, kLanes> streams, delayed, gains;
  for (std::size_t l = 0; l < lanes; ++l) {
    streams[l] = laneBuf_.data() + l * n;
    delayed[l] = laneBuf_.data() + (kLanes + l) * n;
    gains[l] = laneBuf_.data() + (2 * kLanes + l) * n;
  }

  // Tremolo. A lane whose LFO runs exactly as an earlier one's (the right
  // side's when its offset is 0) takes that lane's gains.
  // Left uninitialised (zeroing it costs more than a short block); only the
  // first `distinct` entries are read.
  std::array<LfoLane, kLanes> lfos;
  std::array<const float*, kLanes> laneGains;
  int distinct = 0;
  for (std::size_t l = 0; l < lanes; ++l) {
    const Side& side = sides[l / 3];
    const std::size_t k = l % 3;
    const LfoLane lfo{lfoPhases_[k][static_cast<std::size_t>(side.channel)], increments[k],
                      side.phaseOffset, gains[l]};
    laneGains[l] = nullptr;
    // Matching is exact on phase, increment and offset. With dizzy off and equal phases, the right
    // lanes reuse the left gains and distinct is 3.
    for (int e = 0; e < distinct && !laneGains[l]; ++e)
      if (lfos[e].phase == lfo.phase && lfos[e].increment == lfo.increment &&
          lfos[e].offset == lfo.offset)
        laneGains[l] = lfos[e].gains;
    if (!laneGains[l]) {
      lfos[distinct++] = lfo;
      laneGains[l] = lfo.gains;
    }
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  lfoGainLanes(lfos.data(), distinct, depth * 0.5, frameCount, &rotations_);
#pragma GCC diagnostic pop
  for (std::size_t l = 0; l < lanes; ++l) {
    float* s = streams[l];
    const float* in = sides[l / 3].input;
    const float* g = laneGains[l];
    // Each stream is the side's input scaled by its lane's tremolo gain.
    for (std::size_t i = 0; i < n; ++i) s[i] = in[i] * g[i];
  }
  // Phases advance only after the gains are drawn. A non-finite phase restarts from its start
  // value.
  for (const Side& side : sides) {
    const auto c = static_cast<std::size_t>(side.channel);
    for (std::size_t k = 0; k < 3; ++k)
      lfoPhases_[k][c] = wrappedPhase(
          lfoPhases_[k][c] + increments[k] * static_cast<double>(frameCount), kStartPhases[k]);
  }

  // Delayed copies, darkened by the lowpasses and mixed back in; then the
  // stream filters. The lanes run side by side.
  std::array<SimpleDelayKernel*, kLanes> lines;
  std::array<IIRKernel*, kLanes> lowpasses, filters;
  std::array<const float*, kLanes> undelayed;
  for (std::size_t l = 0; l < lanes; ++l) {
    const Side& side = sides[l / 3];
    lines[l] = &(*side.delays)[l % 3];
    lowpasses[l] = &(*side.delayLowpasses)[l % 3];
    filters[l] = &(*side.filters)[l % 3];
    undelayed[l] = streams[l];
  }
  // Each lane reads its stream and writes its delayed copy into separate buffers.
  SimpleDelayKernel::processGroup({lines.data(), lanes}, {undelayed.data(), lanes},
                                  {delayed.data(), lanes}, frameCount);
  // As renderFrame spells out, each delayed sample is lowpassed, then each stream becomes
  // filter(stream·dry + delayed·wet).
  IIRKernel::processMixed({lowpasses.data(), lanes}, {filters.data(), lanes},
                          {delayed.data(), lanes}, {streams.data(), lanes}, dry, wet, frameCount);

  // Sum; cheap drops the lowpass stream, or with numb the highpass one.
  const float g = filterGain_;
  // cheap drops stream one, the lowpass stream, and with numb as well it drops stream two, the
  // highpass stream, instead. numb alone keeps all three.
  const bool drop = cheap();
  const bool dropHighpass = numb();
  for (std::size_t sIdx = 0; sIdx < sides.size(); ++sIdx) {
    float* output = sides[sIdx].output;
    const float* s0 = streams[3 * sIdx];
    const float* s1 = streams[3 * sIdx + 1];
    const float* s2 = streams[3 * sIdx + 2];
    if (!drop) {
      for (std::size_t i = 0; i < n; ++i) output[i] = g * ((s0[i] + s1[i] + s2[i]) * volume);
    } else if (!dropHighpass) {
      for (std::size_t i = 0; i < n; ++i) output[i] = g * ((s1[i] + s2[i]) * volume);
    } else {
      for (std::size_t i = 0; i < n; ++i) output[i] = g * ((s0[i] + s2[i]) * volume);
    }
  }
}

// Only one or two sides fit the gains array below.
void WobblitudeDSPKernel::renderFrame(std::span<const Side> sides, double depth, float dry,
                                      float wet, float volume,
                                      const std::array<double, 3>& increments) {
  // The same operations as renderSides over one frame, without setting up
  // lanes: each gain from its own exact sine, each stream through its delay,
  // lowpass, mix and filter in turn.
  const double h = depth * 0.5;
  const float g = filterGain_;
  const bool drop = cheap_.load(relaxed);
  const bool dropHighpass = numb_.load(relaxed);
  std::array<std::array<float, 3>, 2> gains;
  for (std::size_t s = 0; s < sides.size(); ++s) {
    const auto c = static_cast<std::size_t>(sides[s].channel);
    const double offset = sides[s].phaseOffset;
    for (std::size_t k = 0; k < 3; ++k) {
      const double phase = lfoPhases_[k][c];
      // A right side whose LFO runs exactly as the left's takes its gain.
      if (s == 1 && phase == lfoPhases_[k][static_cast<std::size_t>(sides[0].channel)] &&
          offset == sides[0].phaseOffset) {
        gains[1][k] = gains[0][k];
      } else {
        gains[s][k] =
            static_cast<float>(1.0 - h * (1.0 - std::sin(phase + increments[k] * 0.0 + offset)));
      }
    }
  }
  // Phases step by one increment here, as renderSides steps them by frameCount increments.
  for (const Side& side : sides) {
    const auto c = static_cast<std::size_t>(side.channel);
    for (std::size_t k = 0; k < 3; ++k)
      lfoPhases_[k][c] = wrappedPhase(lfoPhases_[k][c] + increments[k], kStartPhases[k]);
  }

  for (std::size_t s = 0; s < sides.size(); ++s) {
    const Side& side = sides[s];
    IIRKernel* const lowpasses = side.delayLowpasses->data();
    IIRKernel* const filters = side.filters->data();
    const float x = side.input[0];
    std::array<float, 3> streams, delayed;
    for (std::size_t k = 0; k < 3; ++k) streams[k] = x * gains[s][k];
    // The three lines each take one sample, with the same result as processing a block of one.
    SimpleDelayKernel::processSamples({side.delays->data(), 3}, streams.data(), delayed.data());
    for (std::size_t k = 0; k < 3; ++k) delayed[k] = lowpasses[k].processSample(delayed[k]);
    for (std::size_t k = 0; k < 3; ++k)
      streams[k] = filters[k].processSample(streams[k] * dry + delayed[k] * wet);
    // The sum is grouped as in renderSides, so the rounding matches the block path.
    const float sum = !drop           ? (streams[0] + streams[1]) + streams[2]
                      : !dropHighpass ? streams[1] + streams[2]
                                      : streams[0] + streams[2];
    side.output[0] = g * (sum * volume);
  }
}
