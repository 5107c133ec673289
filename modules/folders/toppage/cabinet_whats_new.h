// CCabinetWhatsNew: the top page's list of new private messages and unread
// mail from the user's personal folders.
//
// Its sources are the "WhatsNew" indexes of the subscribed folders (the
// cabinet's "Subscribe": a text names a fixed folder, an integer a folder
// id), else of Inbox, Sent and Trash, merged by the elements' "MTime". It
// lists at most "CabinetRows" messages, each message once however many
// folders hold it, and at most "MailRows" unread mails (personal
// "TopPage", 5 by default, 0..20):
// - a received message when unread, or when it changed since the user
//   last looked ("ATime") and is not unsubscribed;
// - a sent message when it changed since it was written and since the user
//   last looked, and is not unsubscribed;
// - a mail ("Mail") when unread.
//
// An element of the old form (no "BackwardCompatibility") takes the value
// of its message when that has one; one whose message is gone stays of the
// old form and is judged by its own data, so one lost message cannot fail
// the user's top page.
//
// The walk ends once it has passed every watched element of its folders
// (my_folder_elements.h: the elements that may be new and their count per
// folder), since nothing after them is new; it drops the watch of the
// watched elements it found not new, and counts a folder that has no count
// yet afresh first.
#ifndef MODULES_FOLDERS_TOPPAGE_CABINET_WHATS_NEW_H_
#define MODULES_FOLDERS_TOPPAGE_CABINET_WHATS_NEW_H_

#include <cstdint>
#include <vector>

#include "modules/folders/toppage/top_page_list.h"

class CValue;

class CCabinetWhatsNew : public CTopPageList {
 public:
  // Whether an element last looked at `access` (seconds) changed by
  // `modified`. With a "BackwardCompatibility" value both are server-zone
  // times. Without one (the old form) a change up to 2003-03-20 24:00 of
  // the server zone never counts, and the access time's server-zone fields
  // are read as session-zone fields, as the old form stored them.
  static bool IsChangedSinceAccess(int32_t access, int32_t modified, const CValue& compatibility);

 protected:
  void CollectEntries() override;

 private:
  // Adds the folder to the sources' folders unless it is there already.
  void AddFolderSource(std::vector<CScriptObject*>& folders, CScriptObject* folder);
};

#endif  // MODULES_FOLDERS_TOPPAGE_CABINET_WHATS_NEW_H_
