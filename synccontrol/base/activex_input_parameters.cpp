/*
 * Keeps the page's properties in one process-wide table indexed by InputProperty, and maps
 * property names to those indexes and back. One macro list generates both the enum and the name
 * table, so a position means the same property in each. Values enter through Set, which derives
 * the UTF-8 form once, and leave through GetBstr or Get as copies.
 */
#include "synccontrol/base/activex_input_parameters.h"

#include "synccontrol/base/activex_utilities.h"

namespace synccontrol {
namespace {

// A name too many fails to compile, but a kInputPropertyCount above the list's length would leave
// null entries, which FindInputProperty cannot compare.
constexpr const char* kPropertyNames[kInputPropertyCount] = {
#define SYNCCONTROL_PROPERTY_NAME(name) #name,
    SYNCCONTROL_INPUT_PROPERTIES(SYNCCONTROL_PROPERTY_NAME)
#undef SYNCCONTROL_PROPERTY_NAME
};

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const char* InputPropertyName(InputProperty property) {
  return kPropertyNames[static_cast<int>(property)];
}

std::optional<InputProperty> FindInputProperty(std::string_view name) {
  for (int i = 0; i < kInputPropertyCount; ++i) {
    if (EqualNoCase(name, kPropertyNames[i])) return static_cast<InputProperty>(i);
  }
  return std::nullopt;
}

CActivexInputParameters& CActivexInputParameters::GetInstance() {
  static CActivexInputParameters instance;
  return instance;
}

void CActivexInputParameters::Set(InputProperty property, platform::BSTR value) {
  const uint32_t units = platform::SysStringLen(value);
  if (units == 0) return;
  // Accepted so that a page setting it works, and dropped: nothing uses it.
  if (property == InputProperty::kUserPassword) return;
  Value& kept = values_[static_cast<int>(property)];
  kept.wide.assign(value, units);
  // Text that cannot be converted leaves the UTF-8 form empty instead of keeping the previous
  // value's, although the wide form has already changed.
  if (!BstrToString(value, &kept.ansi)) kept.ansi.clear();
}

platform::BSTR CActivexInputParameters::GetBstr(InputProperty property) const {
  const std::u16string& wide = values_[static_cast<int>(property)].wide;
  return platform::SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::string CActivexInputParameters::Get(InputProperty property) const {
  return values_[static_cast<int>(property)].ansi;
}

}  // namespace synccontrol
