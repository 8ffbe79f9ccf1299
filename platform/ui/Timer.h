#pragma once
// Timers on the main run loop. A timer fires its block once at its fire
// date, or, repeating, at every interval after that until it is invalidated
// (a loop that fell behind fires once and skips the missed intervals). The
// run loop keeps a scheduled timer alive until it is invalidated or, not
// repeating, has fired. Main thread only.

#include <functional>
#include <memory>

namespace ui {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Block = std::function<void(Timer& timer)>;

  // Makes a timer that fires `interval` seconds from now on the main run
  // loop's clock, and schedules it on that loop.
  static std::shared_ptr<Timer> scheduledTimerWithTimeInterval(double interval, bool repeats,
                                                               Block block);
  // An unscheduled timer; RunLoop::addTimer schedules it.
  static std::shared_ptr<Timer> timerWithTimeInterval(double interval, bool repeats, Block block);

  Timer(double interval, bool repeats, Block block);

  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }
  double fireDate() const { return fireDate_; }
  void setFireDate(double date) { fireDate_ = date; }
  bool isValid() const { return valid_; }

  // Stops the timer for good; it never fires again.
  void invalidate();
  // Fires now: runs the block (a valid timer only); does not change the
  // schedule of a repeating timer, and invalidates a one-shot one.
  void fire();

 private:
  friend class RunLoop;
  double interval_;
  bool repeats_;
  Block block_;
  double fireDate_ = 0;
  bool valid_ = true;
};

}  // namespace ui
