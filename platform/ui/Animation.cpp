#include "platform/ui/Animation.h"

#include <limits>

namespace ui {

AnimationContext& AnimationContext::currentContext() {
  static AnimationContext context;
  return context;
}

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                         std::function<void()> completion) {
  AnimationContext context;
  if (changes) changes(context);
  if (completion) completion();
}

int Animation::runningCount() {
  return 0;
}
void Animation::step(double) {}
double Animation::nextStepTime() {
  return std::numeric_limits<double>::infinity();
}

}  // namespace ui
