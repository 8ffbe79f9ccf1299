/*
 * Checks the editor's unit factory. createAudioUnit makes a unit, keeps it as the editor's
 * audioUnit, and queues one connection task on the main run loop. A fault armed through au::fault
 * reaches the caller as au::Error and leaves the kept unit and the queue untouched. The fixture
 * drains the main queue before and after each test and disarms every fault afterwards, so no
 * queued task or armed fault carries into the next test.
 */
#include <gtest/gtest.h>

#include "editor/WobblitudeAUViewControllerMac.h"
#include "platform/audio/Error.h"
#include "platform/audio/Fault.h"
#include "platform/ui/MainQueue.h"

namespace {

const au::ComponentDescription kDesc{au::kTypeEffect, au::fourCC("wobl"), au::fourCC("Wobb"), 0, 0};

struct Factory : ::testing::Test {
  void SetUp() override { ui::RunLoop::main().runPending(); }
  void TearDown() override {
    au::fault::disarmAll();
    ui::RunLoop::main().runPending();
  }
  std::shared_ptr<WobblitudeAUViewControllerMac> editor =
      std::make_shared<WobblitudeAUViewControllerMac>();
};

}  // namespace

TEST_F(Factory, MakesAUnitKeepsItAndSchedulesOneConnection) {
  const auto unit = editor->createAudioUnit(kDesc);
  ASSERT_TRUE(unit);
  EXPECT_EQ(editor->audioUnit(), unit);
  EXPECT_EQ(unit->componentDescription(), kDesc);
  // Exactly one task is queued for the one unit made; it is the connection that the next line
  // runs.
  EXPECT_EQ(ui::MainQueue::pendingCount(), 1u);
  // No view is loaded: the connection does nothing and registers no observer.
  EXPECT_EQ(ui::RunLoop::main().runPending(), 1u);
  EXPECT_TRUE(editor->paramObserverToken().empty());
  // A second unit replaces the first.
  const auto second = editor->createAudioUnit(kDesc);
  EXPECT_NE(second, unit);
  EXPECT_EQ(editor->audioUnit(), second);
}

TEST_F(Factory, AConstructionErrorReachesTheCallerAndChangesNothing) {
  const auto first = editor->createAudioUnit(kDesc);
  ui::RunLoop::main().runPending();
  // The next construction fails at bus initialisation with this code and message.
  au::fault::arm(au::fault::Point::busInit, au::Error(-10875, "no bus"));
  try {
    editor->createAudioUnit(kDesc);
    FAIL() << "made a unit";
  } catch (const au::Error& e) {
    EXPECT_EQ(e.code(), -10875);
    EXPECT_STREQ(e.what(), "no bus");
  }
  EXPECT_EQ(editor->audioUnit(), first);
  // The failed call queued no connection, so nothing would later attach to a unit that was never
  // kept.
  EXPECT_EQ(ui::MainQueue::pendingCount(), 0u);
}

TEST_F(Factory, AConnectionScheduledForAGoneEditorDoesNothing) {
  std::weak_ptr<au::AudioUnit> unit = editor->createAudioUnit(kDesc);
  editor.reset();
  EXPECT_TRUE(unit.expired());  // the editor held the only reference
  // The queued task still runs, exactly once, after the editor and its unit are gone.
  EXPECT_EQ(ui::RunLoop::main().runPending(), 1u);
}
