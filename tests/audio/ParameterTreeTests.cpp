/*
 * Tests au::ParameterTree and au::Parameter together. A tree keeps its children in order and looks
 * them up by address. setValue stores the value, then calls the implementor value observer, then
 * every added observer in turn. The implementor provider and string callback take over reads and
 * formatting. Parameters outside a tree, or outliving it, fall back to their stored value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/Parameter.h"

using au::ParameterTree;
using au::ParameterUnit;

namespace {

// Each test parameter has range 0 to 1, is readable only, and uses its identifier as its name too.
std::shared_ptr<au::Parameter> makeParam(const std::string& id, au::ParamAddress address,
                                         ParameterUnit unit = ParameterUnit::generic) {
  return ParameterTree::createParameter(id, id, address, 0, 1, unit, std::nullopt,
                                        au::parameterFlags::isReadable, {}, {});
}

struct Tree : ::testing::Test {
  // Address 7 is not b's index, so lookup by address cannot work by position.
  std::shared_ptr<au::Parameter> a = makeParam("a", 0), b = makeParam("b", 7);
  std::shared_ptr<ParameterTree> tree = ParameterTree::createTree({a, b});
};

}  // namespace

TEST_F(Tree, KeepsChildrenInOrderAndFindsTheFirstWithAnAddress) {
  ASSERT_EQ(tree->allParameters().size(), 2u);
  EXPECT_EQ(tree->allParameters()[0], a);
  EXPECT_EQ(tree->parameterWithAddress(7), b);
  EXPECT_EQ(tree->parameterWithAddress(1), nullptr);
}

TEST_F(Tree, ASetValueReachesTheValueObserverBeforeEveryParameterObserver) {
  std::vector<std::string> calls;
  tree->setImplementorValueObserver([&](au::Parameter& p, float v) {
    calls.push_back("impl " + p.identifier() + " " + std::to_string(v));
  });
  tree->tokenByAddingParameterObserver([&](au::ParamAddress addr, float v) {
    calls.push_back("obs1 " + std::to_string(addr) + " " + std::to_string(v));
  });
  tree->tokenByAddingParameterObserver(
      [&](au::ParamAddress addr, float) { calls.push_back("obs2 " + std::to_string(addr)); });
  b->setValue(0.25f);
  // The implementor observer comes first, then the observers in the order they were added.
  // std::to_string writes floats with six decimals.
  EXPECT_EQ(calls, (std::vector<std::string>{"impl b 0.250000", "obs1 7 0.250000", "obs2 7"}));
  EXPECT_FLOAT_EQ(b->storedValue(), 0.25f);
}

TEST_F(Tree, ValuesAreNotLimitedToTheDeclaredRange) {
  a->setValue(1.5f);
  EXPECT_FLOAT_EQ(a->value(), 1.5f);
}

TEST_F(Tree, TheValueProviderAnswersReadsButTheStoredValueStays) {
  a->setValue(0.3f);
  tree->setImplementorValueProvider([](au::Parameter&) { return 0.9f; });
  EXPECT_FLOAT_EQ(a->value(), 0.9f);
  EXPECT_FLOAT_EQ(a->storedValue(), 0.3f);
}

TEST_F(Tree, ARemovedObserverIsNotToldAndAnObserverMayRemoveItself) {
  int first = 0, second = 0;
  au::ObserverToken t1;
  // t1 is declared before it is assigned, so the lambda holds a reference to it and can remove its
  // own observer during its first call. That leaves first at 1, while second counts the two sets
  // made before its removal.
  t1 = tree->tokenByAddingParameterObserver([&](au::ParamAddress, float) {
    ++first;
    tree->removeParameterObserver(t1);
  });
  auto t2 = tree->tokenByAddingParameterObserver([&](au::ParamAddress, float) { ++second; });
  EXPECT_FALSE(t1.empty());
  EXPECT_NE(t1, t2);
  a->setValue(0.1f);
  a->setValue(0.2f);
  tree->removeParameterObserver(t2);
  a->setValue(0.3f);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST_F(Tree, StringsComeFromTheCallbackOrElseTheNumber) {
  float v = 0.5f;
  // Without a callback, the number itself is formatted, as "0.5".
  EXPECT_EQ(a->stringFromValue(&v), "0.5");
  tree->setImplementorStringFromValueCallback([](au::Parameter& p, const float* value) {
    return p.identifier() + (value ? "=v" : "=cur");
  });
  EXPECT_EQ(a->stringFromValue(&v), "a=v");
  // A null value pointer asks for the current value.
  EXPECT_EQ(a->stringFromValue(nullptr), "a=cur");
}

TEST(Parameter, OutsideATreeOnlyStoresItsValue) {
  auto p = makeParam("x", 3);
  p->setValue(0.4f);
  EXPECT_FLOAT_EQ(p->value(), 0.4f);
}

TEST(Parameter, OutlivingItsTreeAnswersTheStoredValue) {
  auto p = makeParam("x", 3);
  {
    auto tree = ParameterTree::createTree({p});
    tree->setImplementorValueProvider([](au::Parameter&) { return 0.9f; });
    p->setValue(0.4f);
    EXPECT_FLOAT_EQ(p->value(), 0.9f);
  }
  // Once the tree is gone, the provider is no longer asked, so the stored 0.4 is returned.
  EXPECT_FLOAT_EQ(p->value(), 0.4f);
}
