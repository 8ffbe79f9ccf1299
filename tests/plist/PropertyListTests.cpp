/*
 * Tests plist::Value. Copying a Value or a Dictionary copies its contents, and each kind of value
 * keeps its kind. asFloat64 and asFloat32 convert every numeric kind and fail for strings,
 * booleans and dictionaries. asFloat32Dictionary converts a whole dictionary or fails.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/plist/PropertyList.h"

using plist::Dictionary;
using plist::Value;

TEST(PropertyList, DictionariesAreCopiedByValue) {
  Dictionary inner{{"x", Value(1.0f)}};
  Value v(inner);
  Value copy = v;
  ASSERT_NE(copy.dictionary(), nullptr);
  // The copy must hold a dictionary at a different address and still compare equal.
  EXPECT_NE(copy.dictionary(), v.dictionary());
  EXPECT_EQ(copy, v);
  Dictionary outer{{"in", v}, {"s", Value("t")}};
  Dictionary outerCopy = outer;
  outer.erase("s");
  // After an entry is erased from the original, the copy keeps both entries.
  EXPECT_EQ(outerCopy.size(), 2u);
  EXPECT_EQ(*outerCopy.at("s").string(), "t");
}

TEST(PropertyList, KindsStayDistinct) {
  EXPECT_EQ(Value(1.0f).kind(), Value::Kind::float32);
  EXPECT_EQ(Value(1.0).kind(), Value::Kind::float64);
  EXPECT_EQ(Value(int64_t{1}).kind(), Value::Kind::integer);
  EXPECT_EQ(Value(true).kind(), Value::Kind::boolean);
  // Equal numbers of different kinds do not compare equal.
  EXPECT_FALSE(Value(1.0f) == Value(1.0));
  EXPECT_EQ(Value(plist::Data{1, 2}).data()->size(), 2u);
}

TEST(PropertyList, NumbersOfEveryKindConvertAndOtherKindsDoNot) {
  EXPECT_EQ(plist::asFloat64(Value(2.5f)), 2.5);
  EXPECT_EQ(plist::asFloat64(Value(int64_t{140})), 140.0);
  EXPECT_EQ(plist::asFloat32(Value(0.1)), 0.1f);
  // A double beyond float range becomes infinity of the same sign, not a failure.
  EXPECT_EQ(plist::asFloat32(Value(1e300)), std::numeric_limits<float>::infinity());
  EXPECT_EQ(plist::asFloat32(Value(-1e300)), -std::numeric_limits<float>::infinity());
  EXPECT_FALSE(plist::asFloat64(Value("140")));
  EXPECT_FALSE(plist::asFloat64(Value(true)));
  EXPECT_FALSE(plist::asFloat64(Value(Dictionary{})));
}

TEST(PropertyList, AFloatDictionaryFailsWholeWhenOneEntryIsNotANumber) {
  const auto good =
      plist::asFloat32Dictionary(Value(Dictionary{{"a", Value(0.25f)}, {"b", Value(1)}}));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->at("a"), 0.25f);
  EXPECT_EQ(good->at("b"), 1.0f);
  // One non-numeric entry fails the whole dictionary, and a value that is not a dictionary fails
  // too.
  EXPECT_FALSE(
      plist::asFloat32Dictionary(Value(Dictionary{{"a", Value(0.25f)}, {"b", Value("x")}})));
  EXPECT_FALSE(plist::asFloat32Dictionary(Value(0.25f)));
}
