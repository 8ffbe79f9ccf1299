#pragma once
// The signal processor of one effect instance: a stereo tremolo whose three
// streams per channel are each amplitude-modulated by their own LFO, delayed
// with feedback, filtered by their own swept filter (lowpass, highpass,
// bandpass), summed, scaled by the volume, waveshaped and soft-clipped.
//
// Lifecycle:
//  1. construct; write parameters (each write followed by parametersChanged)
//  2. allocate(channels, maxFrames, rate)              [not while process runs]
//  3. process(...) once per buffer                     [render thread]
//     parameter writes, setHostTempo, parametersChanged [any thread, any time]
//  4. reset() to restart LFOs and silence the memories [not while process runs]
//  5. allocate again for a new format, or destroy.
//
// Threads: parameter fields and the tempo are atomics (relaxed: each is an
// independent value). What parametersChanged derives from them (delay times
// and feedback, waveshaper tables) is published through sequence-numbered
// buffers that process copies at the start of a buffer, keeping its previous
// copy while a writer is busy; process never waits and never allocates.

#include "dsp/FluxKernel.h"
#include "dsp/IIRKernel.h"
#include "dsp/LfoGain.h"
#include "dsp/ParameterAddress.h"
#include "dsp/Published.h"
#include "dsp/SimpleDelayKernel.h"
#include "dsp/TempoDivisions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

class WobblitudeDSPKernel {
 public:
  // Delay times (seconds) of the three streams and their feedback, as the
  // last parametersChanged computed them; the same on both sides.
  struct DelaySettings {
    std::array<float, 3> seconds{};
    float feedback = 0.0f;
  };

  WobblitudeDSPKernel();
  virtual ~WobblitudeDSPKernel();
  WobblitudeDSPKernel(const WobblitudeDSPKernel&) = delete;
  WobblitudeDSPKernel& operator=(const WobblitudeDSPKernel&) = delete;

  // Parameter fields [thread-safe]: plain reads and writes, no side effect.
  virtual float bite() const;
  virtual void setBite(float);
  virtual float curve() const;
  virtual void setCurve(float);
  virtual float haze() const;
  virtual void setHaze(float);
  virtual float heft() const;
  virtual void setHeft(float);
  virtual float scrub() const;
  virtual void setScrub(float);
  virtual float tilt() const;
  virtual void setTilt(float);
  virtual bool harsh() const;
  virtual void setHarsh(bool);
  virtual bool numb() const;
  virtual void setNumb(bool);
  virtual bool tangy() const;
  virtual void setTangy(bool);
  virtual bool cheap() const;
  virtual void setCheap(bool);
  virtual bool dizzy() const;
  virtual void setDizzy(bool);
  virtual bool sync() const;
  virtual void setSync(bool);
  virtual float volume() const;  // linear gain
  virtual void setVolume(float);
  virtual bool bypass() const;
  virtual void setBypass(bool);
  virtual double hostTempo() const;  // beats per minute
  virtual void setHostTempo(double);

  // [not while process runs] Builds every filter, delay line and buffer for
  // the rate and the largest frame count process will be given.
  virtual void allocate(int64_t channelCount, int64_t maxFrames, double sampleRate);
  // [not while process runs] Restarts the LFOs and silences filters and
  // delay lines; allocates nothing.
  virtual void reset();
  // [thread-safe, wait-free] Re-times the delay lines and rebuilds the
  // waveshaper tables from the current parameters. When another thread is
  // already doing so, that thread does this call's work as well.
  virtual void parametersChanged();
  // Computes and publishes the delay times and feedback; nothing before the
  // first allocate. Called by parametersChanged.
  virtual void updateDelays();
  // LFO rates of the three streams, Hz, from sync, curve, tangy, tilt and
  // the tempo; process asks again only when one of those (or the sample
  // rate) changed.
  virtual std::array<double, 3> lfoRates() const;
  // Tunes the six stream filters for a sweep position 0 ... 1 and sets the
  // filter gain; nothing before the first allocate.
  virtual void configureFilters(double position);
  // [render thread] Processes one stereo buffer of at most maxFrames frames;
  // outputs may be the inputs.
  virtual void process(const float* inL, const float* inR, float* outL, float* outR,
                       int64_t frameCount);
  // [render thread] One channel of the path: tremolo, delays, filters, sum.
  virtual void processChannel(double depth, double phaseOffset, float dry, float wet, float volume,
                              const float* input, float* output, int64_t frameCount, int channel,
                              const std::array<double, 3>& increments,
                              std::vector<IIRKernel>& filters,
                              std::vector<SimpleDelayKernel>& delays,
                              std::vector<IIRKernel>& delayLowpasses);

  // The delay time for a knob value at a tempo: the tempo division it picks
  // among those no longer than a second, or the value itself when none fits.
  static float quantizedDelayTime(float value, double tempo);
  // Name of the division quantizedDelayTime picks; "1/32" when none fits.
  static std::string delayDivisionName(float value, double tempo);

  static constexpr const auto& syncDivisionNames = ::syncDivisionNames;
  static constexpr const auto& syncDivisionBeats = ::syncDivisionBeats;
  static constexpr const auto& delayDivisionNames = ::delayDivisionNames;
  static constexpr const auto& delayDivisionBeats = ::delayDivisionBeats;

  // State for inspection; read these only where nothing runs concurrently.
  double sampleRate() const { return sampleRate_; }
  double lfoPhase(int stream, int channel) const;
  double filterLFOPhase() const { return filterLFOPhase_; }
  float filterGain() const { return filterGain_; }
  bool lastHarsh() const { return lastHarsh_; }
  const std::vector<IIRKernel>& filtersL() const { return filtersL_; }
  const std::vector<IIRKernel>& filtersR() const { return filtersR_; }
  const std::vector<SimpleDelayKernel>& delaysL() const { return delaysL_; }
  const std::vector<SimpleDelayKernel>& delaysR() const { return delaysR_; }
  const std::vector<IIRKernel>& delayLPL() const { return delayLPL_; }
  const std::vector<IIRKernel>& delayLPR() const { return delayLPR_; }
  const FluxKernel& fluxL() const { return fluxL_; }
  const FluxKernel& fluxR() const { return fluxR_; }
  // The delay settings parametersChanged published last (the delay lines
  // take them at the start of the next process).
  DelaySettings publishedDelays() const;

 protected:
  // [render thread] Both channels of the path side by side, with exactly the
  // results of processChannel for the left channel and then the right (left
  // phase offset 0, right offset rightOffset). Called by process.
  virtual void processChannels(double depth, double rightOffset, float dry, float wet, float volume,
                               const float* inL, const float* inR, float* outL, float* outR,
                               int64_t frameCount, const std::array<double, 3>& increments);

  // Render state, for operations overridden in subclasses: touched by
  // process, and by allocate and reset while process does not run.
  std::array<std::array<double, 2>, 3> lfoPhases_{};  // [stream][channel], radians
  float filterGain_ = 1.0f;

 private:
  // One side's part in a render pass.
  struct Side {
    const float* input;
    float* output;
    int channel;
    double phaseOffset;
    std::vector<IIRKernel>* filters;
    std::vector<SimpleDelayKernel>* delays;
    std::vector<IIRKernel>* delayLowpasses;
  };
  // Tremolo, delays, filters and sum for one or two sides at once; each
  // side's three streams are lanes of the same passes.
  void renderSides(std::span<const Side> sides, double depth, float dry, float wet, float volume,
                   int64_t frameCount, const std::array<double, 3>& increments);
  // renderSides for a single frame.
  void renderFrame(std::span<const Side> sides, double depth, float dry, float wet, float volume,
                   const std::array<double, 3>& increments);

  struct Shapes {
    FluxShape left;
    FluxShape right;
  };

  void configureShapers(bool harshOn);
  void takePublishedSettings();
  void rebuildDerived();
  void startPhases();

  // Parameters: written by any thread, read by any thread; relaxed order,
  // each value stands alone.
  std::atomic<float> bite_{0.5f};
  std::atomic<float> curve_{0.5f};
  std::atomic<float> haze_{0.5f};
  std::atomic<float> heft_{0.5f};
  std::atomic<float> scrub_{0.5f};
  std::atomic<float> tilt_{0.5f};
  std::atomic<bool> harsh_{false};
  std::atomic<bool> numb_{false};
  std::atomic<bool> tangy_{false};
  std::atomic<bool> cheap_{false};
  std::atomic<bool> dizzy_{false};
  std::atomic<bool> sync_{false};
  std::atomic<float> volume_;  // gain of the volume parameter's default 0.7
  std::atomic<bool> bypass_{false};
  std::atomic<double> hostTempo_{120.0};

  // More render state.
  double filterLFOPhase_ = 0.0;
  std::vector<IIRKernel> filtersL_, filtersR_;
  std::vector<SimpleDelayKernel> delaysL_, delaysR_;
  std::vector<IIRKernel> delayLPL_, delayLPR_;
  // Scratch, maxFrames per lane and six lanes (three streams per side) each:
  // the streams, their delayed copies, and the LFO gains.
  std::vector<float> laneBuf_;
  int64_t maxFrames_ = 0;  // frames the buffers hold; 0 before allocate
  // What the LFO rates were last computed from, and the increments (radians
  // per sample) they gave. Render thread.
  struct RateInputs {
    bool sync = false, tangy = false;
    float curve = std::numeric_limits<float>::quiet_NaN(), tilt = 0.0f;
    double tempo = 0.0, sampleRate = 0.0;
    bool operator==(const RateInputs&) const = default;
  };
  RateInputs rateInputs_;
  std::array<double, 3> increments_{};
  LfoRotations rotations_;  // the LFOs' rotation tables, kept while the rates stand
  // The sweep position and Q the stream filters were last tuned for (NaN:
  // none since allocate). Render thread, and allocate.
  double tunedPosition_ = std::numeric_limits<double>::quiet_NaN();
  double tunedQ_ = 0.0;
  double sampleRate_ = 44100.0;
  Shapes renderShapes_;      // the render thread's copy of the waveshapers
  uint64_t shapesSeen_ = 0;  // sequence of that copy
  uint64_t delaysSeen_ = 0;  // sequence of the delay settings the lines hold

  // Derived state: written only inside parametersChanged by the one thread
  // that holds rebuilding_ (and by allocate), published to the render thread.
  FluxKernel fluxL_, fluxR_;
  bool lastHarsh_ = false;
  Published<Shapes> publishedShapes_;
  Published<DelaySettings> publishedDelays_;
  // Written by allocate before rendering starts; read by parametersChanged on
  // any thread (acquire/release).
  std::atomic<bool> allocated_{false};
  // parametersChanged hand-over: changePending_ is set by every call and
  // cleared by the thread that rebuilds; rebuilding_ is held by that thread.
  // Sequentially consistent, so no request is lost between two threads.
  std::atomic<bool> changePending_{false};
  std::atomic<bool> rebuilding_{false};
};
