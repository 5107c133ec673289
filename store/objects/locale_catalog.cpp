// The catalog side of CLocale: opening "lc.odb", message and setting lookups.
#include <string>

#include "platform/files/file_error.h"
#include "platform/text/text_encoding.h"
#include "store/objects/locale.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/unique_key_map.h"
#include "store/objects/value.h"

namespace {

constexpr const char* kMessageCatalog = "MessageCatalog";
constexpr const char* kLocaleInfo = "LocaleInfo";
constexpr const char* kGlobalSection = "_global";
constexpr const char* kMessageProperty = "Message";

}  // namespace

void CLocale::OpenCatalog(const std::string& name) {
  // A catalog that is missing or cannot be opened is no error: the locale
  // then answers through its parent. The cause is not needed.
  platform::FileError ignored(platform::kFileErrorNone);
  catalog_.Open(GetCatalogRoot() + "locale/" + name + "/lc.odb", CObjectDatabase::kModeReadOnly,
                &ignored);
}

std::string CLocale::GetMessage(const char* key, const char* section) const {
  if (key == nullptr) return std::string();
  std::string text;
  for (const CLocale* locale = this; !locale->IsBuiltin(); locale = locale->GetParent()) {
    if (locale->FindMessage(key, section, &text)) return text;
  }
  return key;
}

bool CLocale::FindMessage(const char* key, const char* section, std::string* text) const {
  if (!catalog_.IsOpen()) return false;
  CScriptObject* sections = catalog_.GetRootObject(kMessageCatalog);
  if (sections == nullptr) return false;
  if (section != nullptr && FindInSection(sections, section, key, text)) return true;
  return FindInSection(sections, kGlobalSection, key, text);
}

bool CLocale::FindInSection(CScriptObject* sections, const char* section, const char* key,
                            std::string* text) const {
  CScriptObject* entries = FindUniqueMember(sections, section);
  if (entries == nullptr) return false;
  CScriptObject* entry = FindUniqueMember(entries, key);
  if (entry == nullptr) return false;
  const CValue& message = entry->GetProperty(kMessageProperty);
  if (message.GetType() == CValue::kNull) return false;
  *text = ToLocaleText(message);
  return true;
}

CScriptObject* CLocale::FindUniqueMember(CScriptObject* map, const char* key) const {
  // Both map kinds take the key as wide text: the Unicode maps compare it by
  // collation, the byte maps in the current locale's bytes.
  CUString wide;
  wide.SetInLocaleEncoding(key, this);
  CValue value;
  value.SetUString(wide);
  if (auto* unique_map = dynamic_cast<CUniqueKeyMap*>(map)) return unique_map->GetByKey(value);
  return nullptr;
}

std::string CLocale::GetFormat(const char* key, int32_t index) const {
  if (key == nullptr) return std::string();
  const CLocale* locale = this;
  while (!locale->IsBuiltin() && !locale->catalog_.IsOpen()) locale = locale->GetParent();
  if (locale->IsBuiltin()) return GetBuiltinFormat(key, index);
  return locale->ReadSetting(key, index);
}

std::string CLocale::ReadSetting(const char* key, int32_t index) const {
  std::string name = key;
  if (IsTimeNotationKey(key)) {
    if (IsTimeNotation12()) {
      name += "12";
    } else if (IsTimeNotation24()) {
      name += "24";
    }
  }
  if (index >= 0) name += std::to_string(index);
  // An open catalog answers for itself: a setting it lacks is empty, with no
  // fallback to the parent or the built-in table.
  CScriptObject* info = catalog_.GetRootObject(kLocaleInfo);
  if (info == nullptr) return std::string();
  const CValue& value = info->GetProperty(name.c_str());
  if (value.GetType() == CValue::kNull) return std::string();
  return ToLocaleText(value);
}

std::string CLocale::ToLocaleText(const CValue& value) const {
  // Texts are stored as Unicode, so one catalog serves every charset of a
  // language; they are encoded for this locale, whichever locale is current.
  if (value.GetType() != CValue::kUString || encoding_ == nullptr) return value.AsText();
  return encoding_->Encode(value.AsUString().text());
}
