// Loads the built extension module by path, as a host does.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

#include "platform/audio/AudioUnit.h"
#include "platform/audio/Error.h"
#include "platform/audio/Extension.h"
#include "platform/audio/Factory.h"
#include "platform/audio/Fault.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"
#include "tests/support/RenderBuffers.h"

namespace {

// Names the effect unit requested from the module in each createAudioUnit call.
const au::ComponentDescription kDesc{au::kTypeEffect, au::fourCC("wobl"), au::fourCC("Wobb"), 0, 0};

// Every test gets a freshly loaded module. TearDown disarms every fault so none leaks into the
// next test, then runs the work still pending on the main loop.
struct Module : ::testing::Test {
  void TearDown() override {
    au::fault::disarmAll();
    ui::RunLoop::main().runPending();
  }
  std::shared_ptr<au::ExtensionModule> module = au::ExtensionModule::load(WOB_MODULE_PATH);
};

}  // namespace

TEST_F(Module, ExportsOnlyItsEntry) {
  // RTLD_NOLOAD only returns a handle if the library is already loaded, so this inspects the image
  // the fixture loaded. The dlclose balances the reference.
  void* handle = dlopen(WOB_MODULE_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(dlsym(handle, au::kExtensionEntryName));
  // Neither the unit's nor the kernel's functions are visible.
  EXPECT_FALSE(dlsym(handle, "_ZN19WobblitudeAudioUnit18setupParameterTreeEv"));
  EXPECT_FALSE(dlsym(handle, "_ZN19WobblitudeDSPKernel5resetEv"));
  dlclose(handle);
}

TEST_F(Module, HandsOutThePrincipalClassInItsFactoryRole) {
  const au::ExtensionObjects objects = module->instantiate(nullptr);
  ASSERT_TRUE(objects.principal);
  ASSERT_TRUE(objects.factory);
  // dynamic_cast<void*> yields the most-derived object's address, so equal results mean both roles
  // are one object, whatever their base types.
  EXPECT_EQ(dynamic_cast<void*>(objects.principal.get()),
            dynamic_cast<void*>(objects.factory.get()));
  EXPECT_FALSE(objects.audioUnit);
  EXPECT_EQ(ui::MainQueue::pendingCount(), 0u);
}

TEST_F(Module, MakesAUnitThatRenders) {
  // Creating a unit queues exactly one main-queue task, unlike instantiate, which queues none.
  const au::ExtensionObjects objects = module->createAudioUnit(kDesc);
  auto unit = objects.audioUnit;
  ASSERT_TRUE(unit);
  EXPECT_EQ(ui::MainQueue::pendingCount(), 1u);  // the editor's connection
  ASSERT_TRUE(unit->parameterTree());
  EXPECT_EQ(unit->parameterTree()->allParameters().size(), 14u);
  EXPECT_EQ(unit->factoryPresets().size(), 7u);

  unit->setMaximumFramesToRender(128);
  unit->allocateRenderResources();
  StereoRenderBuffers buffers(128, 0.25f);
  au::BufferList list = buffers.list(false);
  const au::PullInputBlock pull = [](au::RenderActionFlags*, const au::TimeStamp*, uint32_t,
                                     int64_t, au::BufferList*) { return au::status::ok; };
  au::RenderActionFlags flags = 0;
  au::TimeStamp ts;
  EXPECT_EQ(unit->renderBlock()(&flags, &ts, 128, 0, &list, nullptr, &pull), 0);
  // The same render without a pull-input block must fail with status -10876 instead of 0.
  EXPECT_EQ(unit->renderBlock()(&flags, &ts, 128, 0, &list, nullptr, nullptr), -10876);
}

TEST_F(Module, AConstructionErrorArrivesAsItsStatusAndMessage) {
  // With the init fault armed, construction throws the armed error's code and message unchanged,
  // and leaves nothing queued.
  au::fault::arm(au::fault::Point::audioUnitInit, au::Error(-10875, "base refused"));
  try {
    module->createAudioUnit(kDesc);
    FAIL() << "made a unit";
  } catch (const au::Error& e) {
    EXPECT_EQ(e.code(), -10875);
    EXPECT_STREQ(e.what(), "base refused");
  }
  EXPECT_EQ(ui::MainQueue::pendingCount(), 0u);
}

TEST(ModuleLoading, AFileThatIsNoModuleIsReported) {
  // Both a missing file and a loadable library without the extension entry report
  // componentNotFound.
  for (const char* path : {"/nonexistent/WobblitudeAUMac.so", "libc.so.6"}) {
    try {
      au::ExtensionModule::load(path);
      ADD_FAILURE() << path << " loaded";
    } catch (const au::Error& e) {
      EXPECT_EQ(e.code(), au::status::componentNotFound) << path;
    }
  }
}
