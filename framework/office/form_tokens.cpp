/*
 * Mints a form's random token, reads back the one a request carries, and looks up or stores it in
 * the signed-in user's own list. FindEnteredForm and KeepEnteredForm share that list through
 * EnteredForms, and without a user the first finds nothing. KeepEnteredForm does not check for
 * duplicates, so the lookup has to come first.
 */
#include "framework/office/form_tokens.h"

#include "framework/cgi/request_parameters.h"
#include "framework/office/office.h"
#include "platform/service/secret_key.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

constexpr size_t kTokenBytes = 16;

// The signed-in user's list of entered tokens, made when missing; null
// without a Personal database (nobody signed in).
CScriptObject* EnteredForms() {
  COffice* root = GetRoot();
  if (root == nullptr) return nullptr;
  CScriptObject* personal = root->GetObject("Personal");
  if (personal == nullptr) return nullptr;
  return GetChildObject(personal, "FormTokens", kInterfaceObjectCollection, "List");
}

// Accepts just the form MintFormToken writes: 32 characters, digits or lower-case a to f.
// Upper-case digits fail.
bool IsToken(const std::string& text) {
  if (text.size() != kTokenBytes * 2) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string MintFormToken() {
  unsigned char bytes[kTokenBytes];
  platform::RandomBytes(bytes, sizeof bytes);
  static const char kDigits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    // High half first, so the byte 0xA7 becomes "a7" and 16 bytes give 32 digits.
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

std::string SentFormToken() {
  const CNameValuePair* sent = GetRequestParameters().Find(kFormTokenParameter);
  if (sent == nullptr) return "";
  // A parameter of another type counts as no token, so AsText is reached for text values only.
  const int type = sent->value.GetType();
  if (type != CValue::kText && type != CValue::kUString) return "";
  std::string text = sent->value.AsText();
  return IsToken(text) ? text : std::string();
}

bool FindEnteredForm(const std::string& token, std::string* target) {
  CScriptObject* list = EnteredForms();
  if (list == nullptr) return false;
  CScriptObject* entered = GetMemberObject(list, token.c_str(), "Token");
  if (entered == nullptr) return false;
  // The target is written only on a match; otherwise the caller's string keeps its old content.
  if (target != nullptr) *target = entered->GetProperty("Target").AsText();
  return true;
}

void KeepEnteredForm(const std::string& token, const std::string& target) {
  CScriptObject* list = EnteredForms();
  CObjectCollection* entries = GetObjectCollection(list);
  if (entries == nullptr) return;
  CScriptObject* entered = CreateObjectIn("Object", list);
  // Appending keeps the list in order of entry, so the trim below drops the oldest: a 201st entry
  // pushes out the first.
  if (!entries->AddTail(entered)) throw kErrorObjectNotCreated;
  entered->SetPropertyText("Token", token.c_str());
  entered->SetPropertyText("Target", target.c_str());
  entered->SetPropertyTimeStamp("Time", GetRoot()->GetRequestTime());
  while (entries->GetCount() > kKeptFormTokens) entries->RemoveHead();
}
