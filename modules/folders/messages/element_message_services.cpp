// What the personal folders need of the private messages: a message
// element stands for a message of the "Message" database, which its
// deletion may take with it and whose body and receivers the element
// search and the filters read.
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/personal/element_messages.h"

namespace {

CScriptObject* FindPrivateMessage(int32_t id) { return FindMessage(id, kPrivateMessage); }

bool DeletePrivateMessage(int32_t id) { return DeleteMessage(id, kPrivateMessage); }

[[maybe_unused]] const bool installed = [] {
  SetElementMessageServices(&FindPrivateMessage, &DeletePrivateMessage);
  return true;
}();

}  // namespace
