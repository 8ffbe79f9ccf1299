#pragma once
// Errors of the audio-unit layer. Platform calls that can fail throw au::Error;
// render blocks never throw and answer a Status instead.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace au {

using Status = int32_t;

// Status codes shared by render blocks, thrown errors and the extension entry.
namespace status {
inline constexpr Status ok = 0;
inline constexpr Status paramError = -50;  // a bad argument
inline constexpr Status invalidProperty = -10879;
inline constexpr Status invalidParameter = -10878;
inline constexpr Status noConnection = -10876;  // no input to pull from
inline constexpr Status failedInitialization = -10875;
inline constexpr Status tooManyFramesToProcess = -10874;
inline constexpr Status formatNotSupported = -10868;
inline constexpr Status uninitialized = -10867;     // render resources not allocated
inline constexpr Status initialized = -10849;       // not allowed while allocated
inline constexpr Status componentNotFound = -3000;  // module or entry missing
inline constexpr Status unknown = -1;
}  // namespace status

class Error : public std::runtime_error {
 public:
  Error(Status code, const std::string& message);
  ~Error() override;  // out of line: one type identity for every module
  Status code() const noexcept { return code_; }

 private:
  Status code_;
};

}  // namespace au
