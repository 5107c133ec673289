// CMessageSearch: the search over a list of messages that the board pages
// fill and ask, one object per process (a process serves one request, so
// it keeps its text and items for the rest of that request).
//
// Members: property "SearchText" (set: the value's text, split into words),
// object "SearchItems" (the property names and field numbers searched) and
// method "HitTest"(object): true when the object holds the text, else the
// null value (also for a first argument that is no object and while the
// text is empty).
#ifndef MODULES_FOLDERS_MESSAGES_MESSAGE_SEARCH_H_
#define MODULES_FOLDERS_MESSAGES_MESSAGE_SEARCH_H_

#include "store/script_object.h"
#include "store/text_search.h"

class CMessageSearch : public CScriptObject, public CTextSearch {
 public:
  void SetProperty(const char* name, const CValue& value) override;
  CScriptObject* GetObject(const char* name) override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;
};

CMessageSearch* GetMessageSearch();

#endif  // MODULES_FOLDERS_MESSAGES_MESSAGE_SEARCH_H_
