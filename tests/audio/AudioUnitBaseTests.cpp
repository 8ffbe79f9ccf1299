/*
 * Tests the au::AudioUnit base through a minimal stereo subclass whose internal render block only
 * counts its calls. The outer render block answers status codes on its own, depending on
 * allocation state, the frame limit and the buffers, and only passes through when all of them
 * allow it. Further tests cover the channel-capability check at allocation, one-shot fault
 * injection at construction, format change and allocation, validation of standard formats, and the
 * base's full state. TearDown disarms every fault point, so a fault left unfired cannot leak into
 * the next test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/AudioUnit.h"
#include "platform/audio/Error.h"
#include "platform/audio/Fault.h"

namespace {

// Its type, subtype and manufacturer codes are what the base's fullState is expected to report.
const au::ComponentDescription kDesc{au::kTypeEffect, au::fourCC("test"), au::fourCC("Wobl"), 0, 0};

// A unit with one stereo bus each way whose render cycle counts its calls.
class StereoUnit : public au::AudioUnit {
 public:
  StereoUnit() : AudioUnit(kDesc, au::InstantiationOptions::none) {
    const auto f = *au::Format::standard(44100, 2);
    in_ = std::make_shared<au::BusArray>(this, au::BusType::input, std::vector{au::Bus::create(f)});
    out_ =
        std::make_shared<au::BusArray>(this, au::BusType::output, std::vector{au::Bus::create(f)});
  }
  std::shared_ptr<au::BusArray> inputBusses() override { return in_; }
  std::shared_ptr<au::BusArray> outputBusses() override { return out_; }
  std::vector<int> channelCapabilities() override { return {2, 2}; }
  // The lambda captures a copy of the shared counter, so each block counts into the same int that
  // the test reads through calls. Returning 7 shows that a render reached this block rather than
  // being answered by the base.
  au::RenderBlock internalRenderBlock() override {
    return [calls = calls](au::RenderActionFlags*, const au::TimeStamp*, uint32_t, int64_t,
                           au::BufferList*, const au::RenderEvent*,
                           const au::PullInputBlock*) -> au::Status {
      ++*calls;
      return 7;
    };
  }
  std::shared_ptr<int> calls = std::make_shared<int>(0);

 private:
  std::shared_ptr<au::BusArray> in_, out_;
};

struct BaseUnit : ::testing::Test {
  void TearDown() override { au::fault::disarmAll(); }
  // Events and the pull block are null, and list is a default BufferList that is only checked for
  // being non-null.
  au::Status render(StereoUnit& u, uint32_t frames, au::BufferList* buffers) {
    au::RenderActionFlags flags = 0;
    au::TimeStamp ts;
    return u.renderBlock()(&flags, &ts, frames, 0, buffers, nullptr, nullptr);
  }
  au::BufferList list;
};

}  // namespace

// Only the 64-frame render between allocation and deallocation reaches the internal block. The
// other renders are answered by the base, which is why calls ends at 1.
TEST_F(BaseUnit, TheRenderBlockPassesThroughOnlyWhileAllocatedAndWithinTheFrameLimit) {
  StereoUnit u;
  EXPECT_EQ(render(u, 16, &list), au::status::uninitialized);
  u.setMaximumFramesToRender(64);
  u.allocateRenderResources();
  EXPECT_EQ(render(u, 64, &list), 7);
  EXPECT_EQ(render(u, 65, &list), au::status::tooManyFramesToProcess);
  EXPECT_EQ(render(u, 16, nullptr), au::status::paramError);
  // The frame limit cannot change while render resources are allocated.
  EXPECT_THROW(u.setMaximumFramesToRender(128), au::Error);
  u.deallocateRenderResources();
  EXPECT_EQ(render(u, 16, &list), au::status::uninitialized);
  EXPECT_EQ(*u.calls, 1);
}

TEST_F(BaseUnit, AllocationRefusesAChannelPairOutsideTheCapabilities) {
  StereoUnit u;
  // A mono input against capabilities {2, 2} must make allocation fail with formatNotSupported.
  u.inputBusses()->at(0)->setFormat(*au::Format::standard(44100, 1));
  try {
    u.allocateRenderResources();
    FAIL() << "allocated a mono input";
  } catch (const au::Error& e) {
    EXPECT_EQ(e.code(), au::status::formatNotSupported);
  }
  EXPECT_FALSE(u.renderResourcesAllocated());
}

TEST_F(BaseUnit, InjectedFaultsFireOnceAtTheirPass) {
  au::fault::arm(au::fault::Point::audioUnitInit, au::Error(-1, "init"));
  // An armed fault fires on its first pass only, so the second construction succeeds.
  EXPECT_THROW(StereoUnit{}, au::Error);
  EXPECT_NO_THROW(StereoUnit{});

  // A skip of 1 lets the first bus be created and fails the second.
  au::fault::arm(au::fault::Point::busInit, au::Error(-2, "second bus"), 1);
  try {
    StereoUnit u;
    FAIL() << "constructed";
  } catch (const au::Error& e) {
    EXPECT_EQ(e.code(), -2);
    EXPECT_STREQ(e.what(), "second bus");
  }

  StereoUnit u;
  const auto before = u.outputBusses()->at(0)->format();
  au::fault::arm(au::fault::Point::busSetFormat, au::Error(-3, "format"));
  EXPECT_THROW(u.outputBusses()->at(0)->setFormat(*au::Format::standard(48000, 2)), au::Error);
  // A setFormat that throws must keep the bus's previous format.
  EXPECT_EQ(u.outputBusses()->at(0)->format(), before);

  au::fault::arm(au::fault::Point::allocateRenderResources, au::Error(-4, "alloc"));
  EXPECT_THROW(u.allocateRenderResources(), au::Error);
  EXPECT_FALSE(u.renderResourcesAllocated());
  EXPECT_NO_THROW(u.allocateRenderResources());
}

TEST_F(BaseUnit, AFailedReallocationLeavesTheUnitUnallocated) {
  StereoUnit u;
  u.allocateRenderResources();
  au::fault::arm(au::fault::Point::allocateRenderResources, au::Error(-4, "alloc"));
  // A failure while reallocating leaves the unit unallocated, even though it was allocated before.
  // The render that follows is refused without reaching the internal block.
  EXPECT_THROW(u.allocateRenderResources(), au::Error);
  EXPECT_FALSE(u.renderResourcesAllocated());
  EXPECT_EQ(render(u, 16, &list), au::status::uninitialized);
  EXPECT_EQ(*u.calls, 0);
}

TEST(Format, StandardFormatsAreFloatNonInterleavedAndInvalidOnesAreRefused) {
  const auto f = au::Format::standard(44100, 2);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isStandard());
  EXPECT_EQ(f->channelCount(), 2u);
  // Standard formats with a zero, negative, NaN or infinite rate come back empty, as do those with
  // zero channels or more than kMaxChannels.
  for (double rate : {0.0, -1.0, std::nan(""), double(INFINITY)})
    EXPECT_FALSE(au::Format::standard(rate, 2));
  EXPECT_FALSE(au::Format::standard(44100, 0));
  EXPECT_FALSE(au::Format::standard(44100, au::Format::kMaxChannels + 1));
  auto bus = au::Bus::create(*f);
  // A directly built format with rate 0 is rejected by the bus, which keeps the format it had.
  EXPECT_THROW(bus->setFormat(au::Format(0, 2, au::CommonFormat::float32, false)), au::Error);
  EXPECT_EQ(bus->format(), *f);
}

TEST(BaseState, HoldsTheComponentCodesAndKeepsNothingWritten) {
  StereoUnit u;
  plist::Dictionary written{{"type", int64_t{1}}, {"foreign", plist::Value("x")}};
  // Neither the written "type" of 1 nor the "foreign" key may survive. Setting nullopt afterwards
  // must not clear the state either.
  u.setFullState(written);
  u.setFullState(std::nullopt);
  const auto state = u.fullState();
  ASSERT_TRUE(state);
  // Exactly three keys remain, all taken from kDesc.
  EXPECT_EQ(state->size(), 3u);
  EXPECT_EQ(*state->at("type").integer(), int64_t{au::kTypeEffect});
  EXPECT_EQ(*state->at("subtype").integer(), int64_t{au::fourCC("test")});
  EXPECT_EQ(*state->at("manufacturer").integer(), int64_t{au::fourCC("Wobl")});
}
