#pragma once
// Property-list values, the currency of saved state: dictionaries from strings
// to values, strings, 32-bit and 64-bit floats, integers, Booleans and data.
// Values have value semantics: copying a dictionary copies its contents.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plist {

class Value;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<uint8_t>;

class Value {
 public:
  enum class Kind { string, float32, float64, integer, boolean, data, dictionary };

  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(float f) : v_(f) {}
  Value(double d) : v_(d) {}
  Value(int64_t i) : v_(i) {}
  Value(int i) : v_(static_cast<int64_t>(i)) {}
  Value(bool b) : v_(b) {}
  Value(Data d) : v_(std::move(d)) {}
  Value(Dictionary d);
  Value(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&&) noexcept = default;
  ~Value();

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNumber() const {
    return kind() == Kind::float32 || kind() == Kind::float64 || kind() == Kind::integer;
  }

  // Each answers null when the value is of another kind.
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const float* float32() const { return std::get_if<float>(&v_); }
  const double* float64() const { return std::get_if<double>(&v_); }
  const int64_t* integer() const { return std::get_if<int64_t>(&v_); }
  const bool* boolean() const { return std::get_if<bool>(&v_); }
  const Data* data() const { return std::get_if<Data>(&v_); }
  const Dictionary* dictionary() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::string, float, double, int64_t, bool, Data, std::unique_ptr<Dictionary>> v_;
};

// Any number (32-bit or 64-bit float, integer) as a 64-bit float; none for
// every other kind.
std::optional<double> asFloat64(const Value& value);
// Any number rounded to the nearest 32-bit float; none for every other kind.
std::optional<float> asFloat32(const Value& value);
// A dictionary whose every entry is a number, as 32-bit floats; none when the
// value is not a dictionary or any one entry is not a number.
std::optional<std::map<std::string, float>> asFloat32Dictionary(const Value& value);

}  // namespace plist
