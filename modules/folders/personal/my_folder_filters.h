// The mail and message filters of the personal cabinet ("Filters", a list
// that owns them; its order, the order of creation, is the order in which
// they are tried). A filter is an "Object" with "Name", up to four text
// tests ("Subject" with "SubjectExpr" "CO" contains or "BE" begins with,
// "From", "To", "CC"), the flags "Mail" and "Message" (which elements it
// applies to) and the to-one relation "Folder" to its target folder (back
// name "Filters"). A filter whose folder was deleted files nothing.
//
// The text tests compare the locale's bytes exactly, with regard to case;
// only a message's receiver names are compared without regard to case.
//
// Errors are thrown as plain int: 10204 a blank name or neither "Mail" nor
// "Message" set, 501 an unknown filter or folder, 101 a filter that cannot
// be linked to its folder or an index that refuses a filed element. Every
// check of a change comes before its first write.
#ifndef MODULES_FOLDERS_PERSONAL_MY_FOLDER_FILTERS_H_
#define MODULES_FOLDERS_PERSONAL_MY_FOLDER_FILTERS_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;

// A new filter from the parameters, filing into the folder of that id (0:
// a new folder named after the filter, below Root); answers its id.
int32_t AddMyFolderFilter(const CNameValueList& parameters, int32_t folder_id);
// Changes the filter of that id; answers 1.
int32_t ModifyMyFolderFilter(int32_t filter_id, const CNameValueList& parameters,
                             int32_t folder_id);
// The list's answer to removing the filter of that id.
int32_t DeleteMyFolderFilter(int32_t filter_id);
// Sets the filter's fields from the parameters "Name", "Subject",
// "SubjectExpr", "From", "To", "CC" (missing or empty: removed), "Mail" and
// "Message", and its folder. Folder id 0 makes a new folder on every call.
void SetMyFolderFilterFields(CScriptObject* filter, const CNameValueList& parameters,
                             int32_t folder_id);
// Files a new element into the folder of the first filter that takes it,
// else into Inbox, counting it when unread.
void ApplyMyFolderFilters(CScriptObject* element);

#endif  // MODULES_FOLDERS_PERSONAL_MY_FOLDER_FILTERS_H_
