// The private messages that message elements stand for: a "Message"
// element's "EID" names a message of the "Message" database. The message
// boards keep that store and install these services when their library is
// linked (the boards file their messages into personal folders, so the
// dependency runs from them to the folders, not back). Until then no
// message is found and none is deleted.
#ifndef MODULES_FOLDERS_PERSONAL_ELEMENT_MESSAGES_H_
#define MODULES_FOLDERS_PERSONAL_ELEMENT_MESSAGES_H_

#include <cstdint>

class CScriptObject;
class CUString;

// The private message of that id, or null.
using CFindElementMessage = CScriptObject* (*)(int32_t id);
// Deletes the private message of that id; false when there is none.
using CDeleteElementMessage = bool (*)(int32_t id);

void SetElementMessageServices(CFindElementMessage find, CDeleteElementMessage remove);
CScriptObject* FindElementMessage(int32_t id);
bool DeleteElementMessage(int32_t id);

// Whether one of the message's receivers ("UIDs", a value collection of
// user ids) has a name in its record "Names" (field number = user id) that
// holds the text, without regard to case; false for a message without
// either.
bool ReceiverNameContains(CScriptObject* message, const CUString& text);

#endif  // MODULES_FOLDERS_PERSONAL_ELEMENT_MESSAGES_H_
