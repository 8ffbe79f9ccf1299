#pragma once
// The main run loop and its clock.
//
// One main run loop per process runs, on the thread that drives it (the main
// thread): main-queue tasks, due timers, animation steps, window events, and
// layout and redraw of windows whose views changed. It reads time from a
// clock: the system's steady clock in programs, a ManualClock in tests. With
// a manual clock a wait does not sleep: it moves the clock to the next
// deadline (the next timer, the next animation frame), so tests step time
// deterministically. A task posted from any thread wakes a waiting loop at
// once.

#include <cstddef>
#include <functional>
#include <memory>

namespace ui {

class Timer;

// Seconds since an arbitrary origin.
class Clock {
 public:
  virtual ~Clock() = default;
  // [any thread]
  virtual double now() const = 0;
};

// The system's steady clock.
class SystemClock : public Clock {
 public:
  double now() const override;
};

// A clock that moves only when told to.
class ManualClock : public Clock {
 public:
  explicit ManualClock(double start = 0) : now_(start) {}
  double now() const override { return now_; }
  // [main thread]
  void set(double time) { now_ = time; }
  void advance(double seconds) { now_ += seconds; }

 private:
  double now_;
};

class RunLoop {
 public:
  // The animation frame interval: how often a loop with running animations
  // wakes.
  static constexpr double frameInterval = 1.0 / 60.0;

  static RunLoop& main();
  // The loop of the calling thread; the main loop is the only one.
  static RunLoop& current() { return main(); }

  // [main thread] The clock the loop runs on (the system clock unless
  // replaced). Replacing it keeps timers at their absolute fire dates.
  Clock& clock() const;
  void setClock(std::shared_ptr<Clock> clock);
  // Puts back the system clock.
  void useSystemClock();
  double now() const { return clock().now(); }

  // [main thread] Runs queued main-queue tasks, including those that they
  // schedule, until none is left; answers how many ran.
  std::size_t runPending();

  // [main thread] One pass: waits up to `timeout` seconds for something to
  // do (0: no wait), then runs main-queue tasks, window events, due timers
  // and animation steps, then lays out and redraws changed windows. Answers
  // whether anything other than redrawing ran.
  bool runOnce(double timeout);
  // [main thread] Runs passes until the clock reaches `deadline` (with a
  // manual clock: moves it there, deadline by deadline) or stop() is called.
  void runUntil(double deadline);
  // [main thread] Runs `seconds` from now.
  void runFor(double seconds) { runUntil(now() + seconds); }
  // [main thread] Runs until stop().
  void run();
  // [any thread] Ends run()/runUntil() after the current pass.
  void stop();
  bool isRunning() const { return running_; }

  // [any thread] Wakes a waiting loop.
  void wakeUp();

  // [main thread] The earliest time at which a timer or animation needs the
  // loop, or infinity.
  double nextDeadline() const;

  // Timers (see Timer.h); the loop keeps a timer until it is invalidated.
  void addTimer(std::shared_ptr<Timer> timer);

 private:
  friend class MainQueue;
  RunLoop();
  ~RunLoop();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool running_ = false;
};

}  // namespace ui
