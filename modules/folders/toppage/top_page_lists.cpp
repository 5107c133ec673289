/*
 * Keeps each list as a function-local static and gives the framework functions that return the
 * lists as CScriptObject pointers. The accessors return the same object on each call, so the
 * framework and direct callers share what was collected.
 */
#include "modules/folders/toppage/top_page_lists.h"

#include "framework/module_api/module_services.h"
#include "modules/folders/toppage/cabinet_whats_new.h"
#include "modules/folders/toppage/forum_whats_new.h"
#include "modules/folders/toppage/news_whats_new.h"

CCabinetWhatsNew* GetCabinetWhatsNewList() {
  static CCabinetWhatsNew list;
  return &list;
}

CForumWhatsNew* GetForumWhatsNewList() {
  static CForumWhatsNew list;
  return &list;
}

CNewsWhatsNew* GetNewsWhatsNewList() {
  static CNewsWhatsNew list;
  return &list;
}

void ResetTopPageLists() {
  GetCabinetWhatsNewList()->Reset();
  GetForumWhatsNewList()->Reset();
  GetNewsWhatsNewList()->Reset();
}

namespace {

CScriptObject* CabinetList() { return GetCabinetWhatsNewList(); }
CScriptObject* ForumList() { return GetForumWhatsNewList(); }
CScriptObject* NewsList() { return GetNewsWhatsNewList(); }

// Initialised at program start-up for its side effect; it passes function addresses, so
// registering does not itself construct a list.
[[maybe_unused]] const bool installed = [] {
  SetWhatsNewLists(&CabinetList, &ForumList);
  SetNewsWhatsNewList(&NewsList);
  return true;
}();

}  // namespace
