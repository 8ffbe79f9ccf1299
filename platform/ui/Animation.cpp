#include "platform/ui/Animation.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "platform/ui/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {
namespace {

// A group's completion waits for the animations the group started.
struct Group {
  int outstanding = 0;
  bool changesDone = false;
  std::function<void()> completion;
};

struct AlphaAnimation {
  std::weak_ptr<View> view;
  double from = 0;
  double to = 0;
  double start = 0;
  double duration = 0;
  double lastStep = 0;
  std::shared_ptr<Group> group;
};

struct State {
  std::vector<AnimationContext*> contexts;
  std::vector<std::shared_ptr<Group>> groups;
  std::vector<AlphaAnimation> running;
  std::vector<std::shared_ptr<Group>> finished;  // completions due
};

State& state() {
  static State s;
  return s;
}

void finish(const std::shared_ptr<Group>& group) {
  if (!group) return;
  if (--group->outstanding == 0 && group->changesDone) state().finished.push_back(group);
}

void runFinished() {
  auto due = std::move(state().finished);
  state().finished.clear();
  for (auto& g : due)
    if (g->completion) {
      auto completion = std::move(g->completion);
      completion();
    }
}

}  // namespace

AnimationContext& AnimationContext::currentContext() {
  static AnimationContext outside;
  auto& contexts = state().contexts;
  return contexts.empty() ? outside : *contexts.back();
}

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                         std::function<void()> completion) {
  AnimationContext context;
  auto group = std::make_shared<Group>();
  group->completion = std::move(completion);
  state().contexts.push_back(&context);
  state().groups.push_back(group);
  if (changes) changes(context);
  state().groups.pop_back();
  state().contexts.pop_back();
  group->changesDone = true;
  if (group->outstanding == 0) {
    if (group->completion) {
      auto done = std::move(group->completion);
      done();
    }
  }
}

void ViewAnimator::setAlphaValue(double alpha) {
  auto& s = state();
  // A running animation of the same view's alpha gives way to the new one,
  // which starts from the value shown now.
  for (auto it = s.running.begin(); it != s.running.end();) {
    auto v = it->view.lock();
    if (!v || v.get() == &view_) {
      auto group = it->group;
      it = s.running.erase(it);
      finish(group);
    } else {
      ++it;
    }
  }
  const double duration = AnimationContext::currentContext().duration();
  auto shared = view_.weak_from_this().lock();
  if (!(duration > 0) || !shared || view_.alphaValue() == alpha) {
    view_.setAlphaValue(alpha);
    runFinished();
    return;
  }
  AlphaAnimation a;
  a.view = shared;
  a.from = view_.alphaValue();
  a.to = alpha;
  a.start = a.lastStep = RunLoop::main().now();
  a.duration = duration;
  if (!s.groups.empty()) {
    a.group = s.groups.back();
    ++a.group->outstanding;
  }
  s.running.push_back(std::move(a));
  RunLoop::main().wakeUp();
  runFinished();
}

int Animation::runningCount() {
  return static_cast<int>(state().running.size());
}

void Animation::step(double now) {
  auto& s = state();
  // Steps may start or replace animations (completion handlers): work on
  // a copy and merge.
  auto running = std::move(s.running);
  s.running.clear();
  std::vector<AlphaAnimation> keep;
  for (auto& a : running) {
    auto view = a.view.lock();
    if (!view) {
      finish(a.group);
      continue;
    }
    // Done at start + duration exactly, the time nextStepTime asks for: the
    // quotient alone can fall a hair short of 1 there and never finish.
    const double t =
        now >= a.start + a.duration ? 1.0 : std::clamp((now - a.start) / a.duration, 0.0, 1.0);
    view->setAlphaValue(t >= 1 ? a.to : a.from + (a.to - a.from) * t);
    a.lastStep = now;
    if (t >= 1)
      finish(a.group);
    else
      keep.push_back(std::move(a));
  }
  // Animations started meanwhile (by a completion or an action) stay.
  for (auto& a : s.running) keep.push_back(std::move(a));
  s.running = std::move(keep);
  runFinished();
}

double Animation::nextStepTime() {
  double next = std::numeric_limits<double>::infinity();
  for (const auto& a : state().running)
    next = std::min({next, a.lastStep + RunLoop::frameInterval, a.start + a.duration});
  return next;
}

}  // namespace ui
