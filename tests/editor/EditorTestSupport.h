#pragma once
// A fixture for editor tests: a stepped clock on the main run loop, an editor,
// and helpers to make its unit, load its view, show it in a headless window
// and watch what is written through the parameter tree.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "editor/WobblitudeAUViewControllerMac.h"
#include "platform/audio/Render.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Window.h"

namespace edtest {

inline const au::ComponentDescription kDescription{au::kTypeEffect, au::fourCC("wobl"),
                                                   au::fourCC("Wobb"), 0, 0};

// Every (address, value) written through a tree, in order.
class WriteLog {
 public:
  void attach(au::ParameterTree& tree) {
    tree.tokenByAddingParameterObserver([this](au::ParamAddress address, float value) {
      std::lock_guard lock(mutex_);
      writes_.emplace_back(address, value);
    });
  }
  std::vector<std::pair<uint64_t, float>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(writes_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<uint64_t, float>> writes_;
};

using Writes = std::vector<std::pair<uint64_t, float>>;

struct EditorFixture : ::testing::Test {
  // First, so that it outlives every unit whose tree it watches.
  WriteLog log;
  std::shared_ptr<ui::ManualClock> clock = std::make_shared<ui::ManualClock>(1000.0);
  std::shared_ptr<WobblitudeAUViewControllerMac> editor;
  std::shared_ptr<ui::Window> window;

  void SetUp() override {
    ui::Window::setHeadless(true);
    ui::RunLoop::main().setClock(clock);
    ui::RunLoop::main().runPending();
    editor = std::make_shared<WobblitudeAUViewControllerMac>();
  }
  void TearDown() override {
    if (window) window->close();
    window.reset();
    editor.reset();
    ui::RunLoop::main().runPending();
    ui::RunLoop::main().useSystemClock();
  }

  // Runs the main queue until it is empty; answers how many tasks ran.
  std::size_t run() { return ui::RunLoop::main().runPending(); }

  // Asks the editor for a unit (the host's factory call) and watches its tree.
  std::shared_ptr<WobblitudeAudioUnit> makeUnit() {
    editor->createAudioUnit(kDescription);
    log.attach(*editor->audioUnit()->parameterTree());
    return editor->audioUnit();
  }
  ui::View& loadView() { return *editor->view(); }
  // Unit, view and the scheduled connection; the writes so far are dropped.
  std::shared_ptr<WobblitudeAudioUnit> connect() {
    auto unit = makeUnit();
    loadView();
    run();
    log.take();
    return unit;
  }
  // Shows the editor's view in a headless window of the given size.
  void show(double width = 400, double height = 230) {
    window = ui::Window::make({0, 0, width, height},
                              ui::WindowStyleMaskTitled | ui::WindowStyleMaskResizable);
    window->setContentViewController(editor);
    window->setContentSize({width, height});
    window->makeKeyAndOrderFront();
    window->contentView()->layoutSubtreeIfNeeded();
  }
  // Gives the root view a size and runs the layout pass.
  void resize(double width, double height) {
    ui::View& root = loadView();
    root.setFrameSize({width, height});
    root.layoutSubtreeIfNeeded();
  }
  std::shared_ptr<au::Parameter> param(uint64_t address) {
    return editor->audioUnit()->parameterTree()->parameterWithAddress(address);
  }
};

// One render cycle of `unit` whose musical context reports `bpm`.
inline void renderWithHostTempo(WobblitudeAudioUnit& unit, double bpm) {
  unit.setMusicalContextBlock([bpm](double* tempo, double*, int64_t*, double*, int64_t*, double*) {
    if (tempo) *tempo = bpm;
    return true;
  });
  unit.setMaximumFramesToRender(64);
  unit.allocateRenderResources();
  std::vector<float> l(64), r(64);
  au::BufferList list;
  list.mNumberBuffers = 2;
  list.mBuffers[0] = {1, 64 * sizeof(float), l.data()};
  list.mBuffers[1] = {1, 64 * sizeof(float), r.data()};
  const au::PullInputBlock pull = [](au::RenderActionFlags*, const au::TimeStamp*, uint32_t,
                                     int64_t, au::BufferList*) { return au::status::ok; };
  au::RenderActionFlags flags = 0;
  au::TimeStamp ts;
  unit.renderBlock()(&flags, &ts, 64, 0, &list, nullptr, &pull);
  unit.deallocateRenderResources();
  unit.setMusicalContextBlock(nullptr);
}

}  // namespace edtest
