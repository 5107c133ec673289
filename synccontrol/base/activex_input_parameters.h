// The 23 text properties that the embedding page sets on the sync control,
// kept once for the whole process so that every control instance, the
// connection, the server stores and the log report see the same values.
//
// Each property is kept twice: the wide text as the page gave it, and its
// "ANSI" (UTF-8) form. A null or empty value never changes a property, so a
// property once set stays set until the page sets it again.
//
// UserPassword is accepted and never kept: nothing uses it, and a page
// could otherwise read a password back. Its getters answer an empty text.
#ifndef SYNCCONTROL_BASE_ACTIVEX_INPUT_PARAMETERS_H_
#define SYNCCONTROL_BASE_ACTIVEX_INPUT_PARAMETERS_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/ole_string.h"

namespace synccontrol {

// In the order in which the parameters object keeps them.
#define SYNCCONTROL_INPUT_PROPERTIES(X) \
  X(ServerUrl)                          \
  X(UserId)                             \
  X(UserPassword)                       \
  X(UserName)                           \
  X(CookieLogin)                        \
  X(CookieUserId)                       \
  X(CookieTimezone)                     \
  X(CookieLocale)                       \
  X(CookiePath)                         \
  X(QuorvaneAddressAddedImage)          \
  X(QuorvaneAddressUpdatedImage)        \
  X(QuorvaneAddressDeletedImage)        \
  X(OutlookAddressAddedImage)           \
  X(OutlookAddressUpdatedImage)         \
  X(OutlookAddressDeletedImage)         \
  X(QuorvaneScheduleAddedImage)         \
  X(QuorvaneScheduleUpdatedImage)       \
  X(QuorvaneScheduleDeletedImage)       \
  X(QuorvaneScheduleExceptionImage)     \
  X(OutlookScheduleAddedImage)          \
  X(OutlookScheduleUpdatedImage)        \
  X(OutlookScheduleDeletedImage)        \
  X(OutlookScheduleExceptionImage)

enum class InputProperty {
#define SYNCCONTROL_PROPERTY_ENUM(name) k##name,
  SYNCCONTROL_INPUT_PROPERTIES(SYNCCONTROL_PROPERTY_ENUM)
#undef SYNCCONTROL_PROPERTY_ENUM
};
inline constexpr int kInputPropertyCount = 23;

// The property's name ("ServerUrl"), and the property of a name compared
// without regard to ASCII case.
const char* InputPropertyName(InputProperty property);
std::optional<InputProperty> FindInputProperty(std::string_view name);

class CActivexInputParameters {
 public:
  CActivexInputParameters() = default;
  virtual ~CActivexInputParameters() = default;

  // The process-wide parameters.
  static CActivexInputParameters& GetInstance();

  // Null or empty: nothing changes.
  void Set(InputProperty property, platform::BSTR value);
  // A new copy of the wide value, owned by the caller (empty when never set;
  // null only when it cannot be allocated).
  platform::BSTR GetBstr(InputProperty property) const;
  // The UTF-8 value.
  std::string Get(InputProperty property) const;

#define SYNCCONTROL_PROPERTY_ACCESSORS(name)                                                   \
  void Set##name(platform::BSTR value) { Set(InputProperty::k##name, value); }                \
  platform::BSTR Get##name##Bstr() const { return GetBstr(InputProperty::k##name); }          \
  std::string Get##name() const { return Get(InputProperty::k##name); }
  SYNCCONTROL_INPUT_PROPERTIES(SYNCCONTROL_PROPERTY_ACCESSORS)
#undef SYNCCONTROL_PROPERTY_ACCESSORS

 private:
  struct Value {
    std::u16string wide;
    std::string ansi;
  };
  std::array<Value, kInputPropertyCount> values_;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_ACTIVEX_INPUT_PARAMETERS_H_
