// CForumWhatsNew: the top page's list of new activity on the message
// boards: the office's board, the boards of the user's groups and of the
// groups the user follows ("Forum"/"SubscribeGroups"), each only when its
// access list lets the user read. The boards' "WhatsNew" indexes are merged
// by the id of each message's newest follow-up (its own id without one),
// compared unsigned. At most "ForumRows" messages (personal "TopPage", 5
// by default, 0..20) are listed; a message is left out when it is the
// user's own without follow-ups, unsubscribed, read since its last change,
// or last changed more than 31 days ago. Each message handed out has its
// transient "GID" set to the group of the board it came from (0 for the
// office's board).
#ifndef MODULES_FOLDERS_TOPPAGE_FORUM_WHATS_NEW_H_
#define MODULES_FOLDERS_TOPPAGE_FORUM_WHATS_NEW_H_

#include <cstdint>

#include "modules/folders/toppage/top_page_list.h"

class CForumWhatsNew : public CTopPageList {
 public:
  static constexpr int32_t kMaxAgeSeconds = 2678400;

 protected:
  void CollectEntries() override;
  void Prepare(CScriptObject* entry, int32_t tag) override;

 private:
  void AddBoardSource(CWhatsNewSourceList& sources, int32_t group_id);
};

#endif  // MODULES_FOLDERS_TOPPAGE_FORUM_WHATS_NEW_H_
