#pragma once
// The main bundle: what the process knows about the program it runs, chiefly
// its information dictionary (name, version, build number).
//
// By default the dictionary holds what the build set: "CFBundleName" (the
// product's name), "CFBundleShortVersionString" (the project version) and
// "CFBundleVersion" (the build number), all strings. Tests replace it, or
// take it away, with setInfoDictionary. Main thread only.

#include <optional>
#include <string>

#include "platform/plist/PropertyList.h"

namespace ui {

inline constexpr const char* BundleNameKey = "CFBundleName";
inline constexpr const char* BundleShortVersionStringKey = "CFBundleShortVersionString";
inline constexpr const char* BundleVersionKey = "CFBundleVersion";

class Bundle {
 public:
  static Bundle& mainBundle();

  // The information dictionary, or null when the bundle has none.
  const plist::Dictionary* infoDictionary() const;
  // A value of the information dictionary, or null when it has no such key
  // (or there is no dictionary).
  const plist::Value* objectForInfoDictionaryKey(const std::string& key) const;

  // Replaces the information dictionary; none leaves the bundle without one.
  void setInfoDictionary(std::optional<plist::Dictionary> info);
  // Puts back the dictionary of the build.
  void resetInfoDictionary();
  // The dictionary of the build.
  static plist::Dictionary buildInfoDictionary();

 private:
  Bundle();
  std::optional<plist::Dictionary> info_;
};

}  // namespace ui
