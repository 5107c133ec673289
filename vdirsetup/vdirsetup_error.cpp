/*
 * Clamps an exception's code to the table, so that its number and message agree.
 */
#include "vdirsetup/vdirsetup_error.h"

namespace {

int32_t InTable(int32_t code) {
  return code >= 0 && code < kVdirsetupErrorCount ? code : kUnknown;
}

}  // namespace

VdirsetupError::VdirsetupError(int32_t code)
    : std::runtime_error(VdirsetupErrorName(InTable(code))), code_(InTable(code)) {}
