// The process's three top-page lists, made on first use and kept to the
// end of the process, which serves one request. The library installs them
// as the framework's lists (SetWhatsNewLists, SetNewsWhatsNewList in
// framework/module_api/module_services.h), which the "Personal" commands
// "GetPrivateMessages" and "GetPublicMessages" and the "Biz" command
// "GetPublicNews" hand to templates.
#ifndef MODULES_FOLDERS_TOPPAGE_TOP_PAGE_LISTS_H_
#define MODULES_FOLDERS_TOPPAGE_TOP_PAGE_LISTS_H_

class CCabinetWhatsNew;
class CForumWhatsNew;
class CNewsWhatsNew;

CCabinetWhatsNew* GetCabinetWhatsNewList();
CForumWhatsNew* GetForumWhatsNewList();
CNewsWhatsNew* GetNewsWhatsNewList();
// Forgets what the three lists collected, for a process that serves a
// further request (tests).
void ResetTopPageLists();

#endif  // MODULES_FOLDERS_TOPPAGE_TOP_PAGE_LISTS_H_
