// The one error type of the desktop PIM stand-in. Every failing call of the
// object model throws it, carrying what a COM error of the desktop PIM
// carries: an HRESULT, a description and a source.
#ifndef PLATFORM_PIM_PIM_ERROR_H_
#define PLATFORM_PIM_PIM_ERROR_H_

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform::pim {

using Hresult = int32_t;

inline constexpr Hresult kFail = static_cast<Hresult>(0x80004005);          // E_FAIL
inline constexpr Hresult kInvalidArgument = static_cast<Hresult>(0x80070057);  // E_INVALIDARG
inline constexpr Hresult kUnknownName = static_cast<Hresult>(0x80020006);     // DISP_E_UNKNOWNNAME
inline constexpr Hresult kTypeMismatch = static_cast<Hresult>(0x80020005);    // DISP_E_TYPEMISMATCH
inline constexpr Hresult kBadIndex = static_cast<Hresult>(0x8002000B);        // DISP_E_BADINDEX
inline constexpr Hresult kNotFound = static_cast<Hresult>(0x8004010F);        // MAPI_E_NOT_FOUND
inline constexpr Hresult kAccessDenied = static_cast<Hresult>(0x80070005);    // E_ACCESSDENIED

inline constexpr const char* kErrorSource = "PIM store";

class PimError : public std::runtime_error {
 public:
  PimError(Hresult hresult, const std::string& description)
      : std::runtime_error(description), hresult_(hresult), description_(description) {}

  Hresult hresult() const { return hresult_; }
  const std::string& description() const { return description_; }
  const std::string& source() const { return source_; }

 private:
  Hresult hresult_;
  std::string description_;
  std::string source_ = kErrorSource;
};

[[noreturn]] void ThrowPimError(Hresult hresult, const std::string& description);

}  // namespace platform::pim

#endif  // PLATFORM_PIM_PIM_ERROR_H_
