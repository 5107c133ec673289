// The elements of the personal folders: mail, sent mail copies, messages
// and memos, kept in the cabinet's element map (which owns them) and filed
// into one folder's five indexes, which refer to them.
//
// Deleting an element takes it out of the map, which deletes it with its
// relations, so it leaves every index of its folder as well. What a
// deletion also undoes elsewhere (the folder's unread count, the user's
// mail size totals, stored files, the messages of the message store) comes
// with the filing of elements, which nothing does yet.
#ifndef MODULES_FOLDERS_PERSONAL_MY_FOLDER_ELEMENTS_H_
#define MODULES_FOLDERS_PERSONAL_MY_FOLDER_ELEMENTS_H_

#include <cstdint>

class CScriptObject;

// The stored object of that id in the map's database; 501 when there is
// none.
CScriptObject* GetElementFromMap(CScriptObject* map, int32_t element_id);
// Deletes the element from the map: 1, or 0 when the map does not hold it
// under the element's "CTime" (nothing changes then). 501 for an unknown
// id. The two flags (whether a message the user wrote, or the user's sent
// copy of one, also leaves the message store) take effect with the
// message elements.
int32_t DeleteMyFolderElement(CScriptObject* map, int32_t element_id, bool own_messages,
                              bool sent_messages);

#endif  // MODULES_FOLDERS_PERSONAL_MY_FOLDER_ELEMENTS_H_
