// Render-resource allocation that runs out of memory, injected at each of its
// allocations in turn: the unit answers an error of its own, stays
// unallocated, releases what it had begun to build, renders nothing, and
// allocates cleanly afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "platform/audio/Error.h"
#include "tests/audiounit/AllocationHook.h"
#include "tests/audiounit/UnitTestSupport.h"
#include "tests/support/RenderBuffers.h"

namespace {

constexpr uint32_t kFrames = 64;
constexpr double kRate = 96000.0;

// A unit set up as a host would before allocating: a 96 kHz input, a frame
// limit and a musical context.
struct PreparedUnit : UnitWithKernel {
  PreparedUnit() {
    unit->setMaximumFramesToRender(kFrames);
    unit->inputBusses()->at(0)->setFormat(*au::Format::standard(kRate, 2));
    unit->setMusicalContextBlock([](double* bpm, double*, int64_t*, double*, int64_t*, double*) {
      *bpm = 100;
      return true;
    });
  }
};

// One cycle of separate stereo buffers that start at `fill`; the pull writes a
// tone and counts its calls.
struct Cycle : StereoRenderBuffers {
  explicit Cycle(float fill) : StereoRenderBuffers(kFrames, fill) {}
  au::Status run(const au::RenderBlock& block) {
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    au::BufferList l = list(false);
    return block(&flags, &ts, kFrames, 0, &l, nullptr, &pull);
  }
  int pulls = 0;
  au::PullInputBlock pull = [this](au::RenderActionFlags*, const au::TimeStamp*, uint32_t pulled,
                                   int64_t, au::BufferList* io) {
    ++pulls;
    for (uint32_t b = 0; b < 2; ++b) {
      auto* d = static_cast<float*>(io->mBuffers[b].mData);
      for (uint32_t i = 0; i < pulled; ++i) d[i] = 0.5f * std::sin(0.1f * float(i + 7 * b));
    }
    return au::status::ok;
  };
};

// Whether every filter of the kernel holds no frames and every delay ring no
// more than a 44.1 kHz second: nothing of the 96 kHz attempt is left.
bool holdsNoFrames(const WobblitudeDSPKernel& k) {
  for (const auto* sections : {&k.filtersL(), &k.filtersR(), &k.delayLPL(), &k.delayLPR()})
    for (const auto& s : *sections)
      if (s.maxFrames() > 2) return false;  // two samples of history beside the frames
  for (const auto* lines : {&k.delaysL(), &k.delaysR()})
    for (const auto& d : *lines)
      if (d.bufferLength() > 44101) return false;
  return true;
}

}  // namespace

TEST(AllocationFailure, AtEveryAllocationTheUnitStaysUnallocatedAndRendersNothing) {
  PreparedUnit reference;
  reference.unit->allocateRenderResources();
  Cycle expected(0.0f);
  ASSERT_EQ(expected.run(reference.unit->renderBlock()), 0);

  int failures = 0, insideKernel = 0;
  for (long k = 0;; ++k) {
    PreparedUnit u;
    const au::RenderBlock outer = u.unit->renderBlock();
    const au::RenderBlock inner = u.unit->internalRenderBlock();
    Cycle untouched(-7.0f), untouchedInner(-7.0f);
    std::string error;
    au::Status code = 0;
    allocation_hook::failAfter(k);
    try {
      u.unit->allocateRenderResources();
    } catch (const au::Error& e) {
      code = e.code();
      error = e.what();
    } catch (const std::bad_alloc&) {
      error = "std::bad_alloc";
    }
    const bool fired = !allocation_hook::armed();
    allocation_hook::failAfter(-1);
    if (!fired) {  // past the last allocation: this one succeeded
      EXPECT_EQ(error, "") << k;
      break;
    }
    ++failures;
    if (u.kernel->allocateCalls > 0) ++insideKernel;
    EXPECT_EQ(code, au::status::failedInitialization) << k << ": " << error;
    EXPECT_NE(error.find("memory"), std::string::npos) << k << ": " << error;
    EXPECT_FALSE(u.unit->renderResourcesAllocated()) << k;
    EXPECT_TRUE(holdsNoFrames(*u.kernel)) << k;

    EXPECT_NE(untouched.run(outer), 0) << k;
    EXPECT_NE(untouchedInner.run(inner), 0) << k;
    for (const Cycle* c : {&untouched, &untouchedInner}) {
      EXPECT_EQ(c->pulls, 0) << k;
      EXPECT_EQ(c->left, std::vector<float>(kFrames, -7.0f)) << k;
      EXPECT_EQ(c->right, std::vector<float>(kFrames, -7.0f)) << k;
    }

    // The next allocation succeeds and renders as a unit that never failed.
    u.unit->allocateRenderResources();
    Cycle after(0.0f);
    EXPECT_EQ(after.run(u.unit->renderBlock()), 0) << k;
    EXPECT_EQ(after.left, expected.left) << k;
    EXPECT_EQ(after.right, expected.right) << k;
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(insideKernel, 0);  // the kernel's own allocations were among them
}
