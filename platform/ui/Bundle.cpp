/*
 * Holds the single main bundle, whose information dictionary starts as three string entries taken
 * from compile-time macros (with defaults when the build defines none). Tests can replace the
 * dictionary or remove it, and resetInfoDictionary rebuilds it from the same macros.
 */
#include "platform/ui/Bundle.h"

// The build passes these in (see platform/CMakeLists.txt).
#ifndef WOB_BUNDLE_NAME
#define WOB_BUNDLE_NAME "Wobblitude"
#endif
#ifndef WOB_BUNDLE_VERSION
#define WOB_BUNDLE_VERSION "0.0.0"
#endif
#ifndef WOB_BUNDLE_BUILD
#define WOB_BUNDLE_BUILD "0"
#endif

namespace ui {

Bundle::Bundle() : info_(buildInfoDictionary()) {}

Bundle& Bundle::mainBundle() {
  // A function-local static, so the dictionary is built on the first call and the same object is
  // returned from then on.
  static Bundle bundle;
  return bundle;
}

plist::Dictionary Bundle::buildInfoDictionary() {
  return {
      {BundleNameKey, WOB_BUNDLE_NAME},
      {BundleShortVersionStringKey, WOB_BUNDLE_VERSION},
      {BundleVersionKey, WOB_BUNDLE_BUILD},
  };
}

const plist::Dictionary* Bundle::infoDictionary() const {
  // Hands out a pointer into info_, which stays valid only until the next setInfoDictionary or
  // resetInfoDictionary.
  return info_ ? &*info_ : nullptr;
}

const plist::Value* Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  if (!info_) return nullptr;
  const auto it = info_->find(key);
  return it == info_->end() ? nullptr : &it->second;
}

void Bundle::setInfoDictionary(std::optional<plist::Dictionary> info) {
  info_ = std::move(info);
}

void Bundle::resetInfoDictionary() {
  info_ = buildInfoDictionary();
}

}  // namespace ui
