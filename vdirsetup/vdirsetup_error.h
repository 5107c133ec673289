// The error codes of the virtual directory set-up and their names, and the
// exception that carries one inside the library. The export returns only
// the code; the names are the messages of the exceptions and what the
// command line prints.
#ifndef VDIRSETUP_VDIRSETUP_ERROR_H_
#define VDIRSETUP_VDIRSETUP_ERROR_H_

#include <cstdint>
#include <stdexcept>

enum VdirsetupErrorCode : int32_t {
  kComInitializeFailed = 0,  // not raised: there is no COM to start
  kComUninitializeFailed = 1,  // not raised
  kMetabaseObjectUnavailable = 2,
  kVirtualDirectoryAlreadyExists = 3,
  kFailedToGetVirtualSubdirectory = 4,
  kFailedToCreateNewVirtualSubdirectory = 5,
  kPropertyAccessFlagNotFound = 6,
  kFailedToSetAccessRight = 7,
  kInvalidDataForPropertyAccessFlag = 8,
  kPropertyAuthorizationFlagNotFound = 9,
  kFailedToSetAuthorization = 10,
  kInvalidDataForPropertyAuthorization = 11,
  kAdsBadParameter = 12,
  kUnknown = 13,
};

inline constexpr int kVdirsetupErrorCount = 14;

inline constexpr const char* kVdirsetupErrorNames[kVdirsetupErrorCount] = {
    "COM Initialize failed",
    "COM Uninitialize failed",
    "MATABASE_OBJECT_UNAVAILABLE",
    "VIRTUAL_DIRECTORY_ALREADY_EXISTS",
    "FAILED_TO_GET_VIRTUAL_SUBDIRECTORY",
    "FAILED_TO_CREATE_NEW_VIRTUAL_SUBDIRECTORY",
    "PROPERTY_ACCESS_FLAG_NOT_FOUND",
    "FAILED_TO_SET_ACCESS_RIGHT",
    "INVALID_DATA_FOR_PROPERTY_ACCESS_FLAG",
    "PROPERTY_AUTHORIZATION_FLAG_NOT_FOUND",
    "FAILED_TO_SET_AUTHORIZATION",
    "INVALID_DATA_FOR_PROPERTY_AUTHORIZATION",
    "ADS_BAD_PARAMETER",
    "UNKNOWN",
};

// The name of a code; a code outside the table is "UNKNOWN".
inline const char* VdirsetupErrorName(int code) {
  return code >= 0 && code < kVdirsetupErrorCount ? kVdirsetupErrorNames[code]
                                                  : kVdirsetupErrorNames[kUnknown];
}

class VdirsetupError : public std::runtime_error {
 public:
  // A code outside the table becomes 13.
  explicit VdirsetupError(int32_t code);
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

#endif  // VDIRSETUP_VDIRSETUP_ERROR_H_
