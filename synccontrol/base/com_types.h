// The few COM types the sync control speaks in: its HRESULT codes, the error
// object that a failing call of the desktop PIM or of the control raises,
// and the VARIANT that one method takes and never writes.
#ifndef SYNCCONTROL_BASE_COM_TYPES_H_
#define SYNCCONTROL_BASE_COM_TYPES_H_

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/pim/pim_error.h"

namespace synccontrol {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);

inline bool Succeeded(HRESULT result) { return result >= 0; }

// A COM error: its HRESULT, description and source. The desktop PIM's own
// errors are COM errors of its source.
class ComError : public std::runtime_error {
 public:
  ComError(HRESULT hresult, std::string description, std::string source = "FenwarpActivex")
      : std::runtime_error(description),
        hresult_(hresult),
        description_(std::move(description)),
        source_(std::move(source)) {}
  explicit ComError(const platform::pim::PimError& error)
      : ComError(error.hresult(), error.description(), error.source()) {}

  HRESULT Error() const { return hresult_; }
  const std::string& Description() const { return description_; }
  const std::string& Source() const { return source_; }

 private:
  HRESULT hresult_;
  std::string description_;
  std::string source_;
};

// Raises the COM error of a failed result; nothing for a success.
inline void CheckResult(HRESULT result, const char* what) {
  if (!Succeeded(result)) throw ComError(result, what);
}

// VT_EMPTY only: the one VARIANT argument of the interface is never written.
struct VARIANT {
  uint16_t vt = 0;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_COM_TYPES_H_
