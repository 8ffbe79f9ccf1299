/*
 * Implements property-list values, holding dictionaries through a unique pointer so that copying
 * must rebuild the dictionary by hand, and converts numeric values to floats.
 */
#include "platform/plist/PropertyList.h"

#include <limits>

namespace plist {

Value::Value(Dictionary d) : v_(std::make_unique<Dictionary>(std::move(d))) {}

// Starts as an empty string so the variant holds a valid value, then copies through the assignment
// operator.
Value::Value(const Value& other) : v_(std::string()) {
  *this = other;
}

Value& Value::operator=(const Value& other) {
  if (this == &other) return *this;
  if (const Dictionary* d = other.dictionary()) {
    // A dictionary is copied deeply into a new allocation; the visitor below skips the pointer
    // alternative because a unique_ptr cannot be copied.
    v_ = std::make_unique<Dictionary>(*d);
  } else {
    std::visit(
        [this](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (!std::is_same_v<T, std::unique_ptr<Dictionary>>) v_ = x;
        },
        other.v_);
  }
  return *this;
}

Value::~Value() = default;

const Dictionary* Value::dictionary() const {
  const auto* p = std::get_if<std::unique_ptr<Dictionary>>(&v_);
  return p ? p->get() : nullptr;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == Value::Kind::dictionary) return *a.dictionary() == *b.dictionary();
  // Other kinds compare their variants directly; a float32 and a float64 of the same number are
  // different kinds and are never equal.
  return a.v_ == b.v_;
}

std::optional<double> asFloat64(const Value& value) {
  if (const float* f = value.float32()) return static_cast<double>(*f);
  if (const double* d = value.float64()) return *d;
  if (const int64_t* i = value.integer()) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<float> asFloat32(const Value& value) {
  if (const float* f = value.float32()) return *f;
  if (const double* d = value.float64()) {
    // Out-of-range doubles become infinities rather than undefined conversions.
    if (*d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (*d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(*d);
  }
  // Integers beyond 2^24 may lose precision; for example, 16777217 becomes 16777216.
  if (const int64_t* i = value.integer()) return static_cast<float>(*i);
  return std::nullopt;
}

std::optional<std::map<std::string, float>> asFloat32Dictionary(const Value& value) {
  const Dictionary* d = value.dictionary();
  if (!d) return std::nullopt;
  std::map<std::string, float> out;
  for (const auto& [key, v] : *d) {
    const auto f = asFloat32(v);
    // A single non-number entry discards the whole result rather than being skipped.
    if (!f) return std::nullopt;
    out.emplace(key, *f);
  }
  return out;
}

}  // namespace plist
