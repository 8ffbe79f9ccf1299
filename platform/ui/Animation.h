#pragma once
// Animation groups. Changes made through a view's animator() inside
// runAnimationGroup animate over the group's duration, stepped by the main
// run loop on its clock (linearly, one step per pass, at most one pass per
// RunLoop::frameInterval while animations run). A new animation of the same
// property of the same view replaces the running one, starting from the
// value shown at that moment. Main thread only.

#include <functional>

namespace ui {

class AnimationContext {
 public:
  // The default duration, used by animator() changes outside a group.
  static constexpr double defaultDuration = 0.25;

  // The context of the innermost running group (or the default one).
  static AnimationContext& currentContext();

  double duration() const { return duration_; }
  void setDuration(double seconds) { duration_ = seconds; }

  // Runs `changes` with a new context; `completion`, if given, runs once
  // every animation the group started has finished (at once when none was
  // started).
  static void runAnimationGroup(const std::function<void(AnimationContext& context)>& changes,
                                std::function<void()> completion = {});

 private:
  double duration_ = defaultDuration;
};

// The same, under the toolkit's shorter name.
struct Animation {
  static void runAnimationGroup(const std::function<void(AnimationContext& context)>& changes,
                                std::function<void()> completion = {}) {
    AnimationContext::runAnimationGroup(changes, std::move(completion));
  }
  // Running animations (for tests).
  static int runningCount();
  // [main thread] Steps every running animation to `now`; the run loop calls
  // it on each pass.
  static void step(double now);
  // The earliest time a running animation wants a step, or infinity.
  static double nextStepTime();
};

}  // namespace ui
