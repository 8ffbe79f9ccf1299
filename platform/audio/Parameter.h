#pragma once
// Parameters and the parameter tree.
//
// A parameter keeps the last value written to it (its stored value). The tree
// carries three implementor callbacks and any number of parameter observers:
//  - setValue(v) [any thread]: stores v, then calls the value observer (when
//    installed) on the calling thread, then tells every parameter observer,
//    synchronously on the calling thread, in registration order, with the
//    address and v. Values are not limited to the declared range.
//  - value() [any thread]: the value provider's answer when one is installed,
//    otherwise the stored value.
//  - stringFromValue(v) [any thread]: the string callback's answer when one is
//    installed, otherwise the value formatted with "%g".
// Install the implementor callbacks before the tree is shared with other
// threads; observers may be added and removed at any time from any thread
// (also from inside an observer). None of this is meant for the render thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/Observers.h"

namespace au {

using ParamAddress = uint64_t;

enum class ParameterUnit : uint32_t {
  generic = 0,
  indexed = 1,
  boolean = 2,
  percent = 3,
  seconds = 4,
  hertz = 8,
  decibels = 13,
  bpm = 24,
};

namespace parameterFlags {
inline constexpr uint32_t isReadable = 1u << 30;
inline constexpr uint32_t isWritable = 1u << 31;
}  // namespace parameterFlags

class Parameter;
class ParameterTree;

using ValueObserver = std::function<void(Parameter& parameter, float value)>;
using ValueProvider = std::function<float(Parameter& parameter)>;
using StringFromValueCallback =
    std::function<std::string(Parameter& parameter, const float* value)>;
using ParameterObserver = std::function<void(ParamAddress address, float value)>;

class Parameter {
 public:
  const std::string& identifier() const { return identifier_; }
  const std::string& displayName() const { return displayName_; }
  ParamAddress address() const { return address_; }
  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  ParameterUnit unit() const { return unit_; }
  const std::optional<std::string>& unitName() const { return unitName_; }
  uint32_t flags() const { return flags_; }
  const std::vector<std::string>& valueStrings() const { return valueStrings_; }
  const std::vector<ParamAddress>& dependentParameters() const { return dependentParameters_; }

  float value();
  // Writes without an originator: every parameter observer is told.
  void setValue(float value);
  // The last value written, whatever the provider answers.
  float storedValue() const { return value_.load(std::memory_order_relaxed); }
  // `value` null formats the current value.
  std::string stringFromValue(const float* value);

 private:
  friend class ParameterTree;
  Parameter() = default;

  std::string identifier_, displayName_;
  ParamAddress address_ = 0;
  float minValue_ = 0, maxValue_ = 1;
  ParameterUnit unit_ = ParameterUnit::generic;
  std::optional<std::string> unitName_;
  uint32_t flags_ = 0;
  std::vector<std::string> valueStrings_;
  std::vector<ParamAddress> dependentParameters_;
  std::atomic<float> value_{0.0f};
  std::weak_ptr<ParameterTree> tree_;  // set once when a tree adopts the parameter
};

class ParameterTree : public std::enable_shared_from_this<ParameterTree> {
 public:
  static std::shared_ptr<Parameter> createParameter(
      const std::string& identifier, const std::string& name, ParamAddress address, float min,
      float max, ParameterUnit unit, const std::optional<std::string>& unitName, uint32_t flags,
      const std::vector<std::string>& valueStrings,
      const std::vector<ParamAddress>& dependentParameters);
  // A tree of the given parameters, in the given order.
  static std::shared_ptr<ParameterTree> createTree(
      std::vector<std::shared_ptr<Parameter>> children);

  const std::vector<std::shared_ptr<Parameter>>& allParameters() const { return children_; }
  // The first parameter with that address, or null.
  std::shared_ptr<Parameter> parameterWithAddress(ParamAddress address) const;

  void setImplementorValueObserver(ValueObserver f) { valueObserver_ = std::move(f); }
  void setImplementorValueProvider(ValueProvider f) { valueProvider_ = std::move(f); }
  void setImplementorStringFromValueCallback(StringFromValueCallback f) {
    stringFromValue_ = std::move(f);
  }
  const ValueObserver& implementorValueObserver() const { return valueObserver_; }
  const ValueProvider& implementorValueProvider() const { return valueProvider_; }
  const StringFromValueCallback& implementorStringFromValueCallback() const {
    return stringFromValue_;
  }

  ObserverToken tokenByAddingParameterObserver(ParameterObserver observer);
  void removeParameterObserver(ObserverToken token);

 private:
  friend class Parameter;
  ParameterTree() = default;
  void notify(ParamAddress address, float value);

  std::vector<std::shared_ptr<Parameter>> children_;
  ValueObserver valueObserver_;
  ValueProvider valueProvider_;
  StringFromValueCallback stringFromValue_;

  ObserverList<ParamAddress, float> observers_;
};

}  // namespace au
