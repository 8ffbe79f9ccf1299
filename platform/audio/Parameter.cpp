/*
 * Implements parameters and their tree. Each parameter holds a weak link to its tree, and value
 * reads, writes and string formatting go through it to the implementor callbacks and the observer
 * list. createParameter fills the fields, and createTree adopts the parameters and sets their
 * back-links.
 */
#include "platform/audio/Parameter.h"

#include <algorithm>
#include <cstdio>

namespace au {

float Parameter::value() {
  // Locks the weak tree link on every call; with no tree or no provider, the stored value is
  // returned.
  if (auto tree = tree_.lock(); tree && tree->valueProvider_) return tree->valueProvider_(*this);
  return storedValue();
}

void Parameter::setValue(float value) {
  // Stored first, so the callbacks below see it through storedValue; a parameter without a live
  // tree only stores.
  value_.store(value, std::memory_order_relaxed);
  auto tree = tree_.lock();
  if (!tree) return;
  if (tree->valueObserver_) tree->valueObserver_(*this, value);
  tree->notify(address_, value);
}

std::string Parameter::stringFromValue(const float* value) {
  if (auto tree = tree_.lock(); tree && tree->stringFromValue_)
    return tree->stringFromValue_(*this, value);
  char text[64];
  // A null value formats value(), which may be the provider's answer; 0.5 gives "0.5".
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value ? *value : this->value()));
  return text;
}

std::shared_ptr<Parameter> ParameterTree::createParameter(
    const std::string& identifier, const std::string& name, ParamAddress address, float min,
    float max, ParameterUnit unit, const std::optional<std::string>& unitName, uint32_t flags,
    const std::vector<std::string>& valueStrings,
    const std::vector<ParamAddress>& dependentParameters) {
  std::shared_ptr<Parameter> p(new Parameter());
  p->identifier_ = identifier;
  p->displayName_ = name;
  p->address_ = address;
  p->minValue_ = min;
  p->maxValue_ = max;
  p->unit_ = unit;
  p->unitName_ = unitName;
  p->flags_ = flags;
  p->valueStrings_ = valueStrings;
  p->dependentParameters_ = dependentParameters;
  return p;
}

std::shared_ptr<ParameterTree> ParameterTree::createTree(
    std::vector<std::shared_ptr<Parameter>> children) {
  std::shared_ptr<ParameterTree> tree(new ParameterTree());
  tree->children_ = std::move(children);
  // Back-links are set once the tree is held by a shared_ptr, so they lock for as long as the tree
  // lives.
  for (auto& p : tree->children_) p->tree_ = tree;
  return tree;
}

std::shared_ptr<Parameter> ParameterTree::parameterWithAddress(ParamAddress address) const {
  // Linear scan; when addresses repeat, the earliest child wins.
  for (const auto& p : children_)
    if (p->address() == address) return p;
  return nullptr;
}

ObserverToken ParameterTree::tokenByAddingParameterObserver(ParameterObserver observer) {
  return observers_.add(std::move(observer));
}

void ParameterTree::removeParameterObserver(ObserverToken token) {
  observers_.remove(token);
}

void ParameterTree::notify(ParamAddress address, float value) {
  observers_.notify(address, value);
}

}  // namespace au
