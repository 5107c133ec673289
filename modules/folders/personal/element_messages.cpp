/*
 * Forwards lookups and deletions of private messages to two installed functions, and searches the
 * receivers' names of a message. The function pointers are shared by the whole process and stay
 * null until SetElementMessageServices sets both.
 */
#include "modules/folders/personal/element_messages.h"

#include "store/maps/text_search.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"

namespace {

// Plain pointers, constant-initialised, so an installer that runs in
// another library's static initialisation finds them ready.
CFindElementMessage find_message = nullptr;
CDeleteElementMessage delete_message = nullptr;

}  // namespace

void SetElementMessageServices(CFindElementMessage find, CDeleteElementMessage remove) {
  find_message = find;
  delete_message = remove;
}

CScriptObject* FindElementMessage(int32_t id) {
  // Ids of 0 or below never reach the service; they give null just as a missing service does.
  return find_message && id > 0 ? find_message(id) : nullptr;
}

bool DeleteElementMessage(int32_t id) { return delete_message && id > 0 && delete_message(id); }

bool ReceiverNameContains(CScriptObject* message, const CUString& text) {
  if (!message) return false;
  CValueCollection* receivers = GetValueCollection(message->GetObject("UIDs"));
  CRecord* names = AsRecord(message->GetObject("Names"));
  if (!receivers || !names) return false;
  for (int32_t i = 0; i < receivers->GetCount(); ++i) {
    const int32_t user_id = receivers->GetAt(i).AsInt();
    if (user_id == 0) continue;
    // The user id is the field number: receiver 7 is matched by the name in field 7, and a
    // receiver without a name is passed over.
    const CValue& name = names->GetField(user_id);
    if (!name.IsEmpty() && ContainsNoCase(name.AsUString(), text)) return true;
  }
  return false;
}
