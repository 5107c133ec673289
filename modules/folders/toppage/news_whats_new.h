// CNewsWhatsNew: the top page's list of unread news of the news categories
// the user subscribed to (personal "Biz"/"SubscribeNews", category ids in
// the user's order). Each category is found through FindNewsCategory
// (framework/module_api/module_services.h, installed by administration, which keeps
// the news); its "Messages" index is merged with the others by the items'
// "TimeStamp", newest first. An item read since its time (personal
// "Biz"/"Read") is left out; at most "NewsRows" items (personal "TopPage",
// 5 by default, 0..20) are listed.
#ifndef MODULES_FOLDERS_TOPPAGE_NEWS_WHATS_NEW_H_
#define MODULES_FOLDERS_TOPPAGE_NEWS_WHATS_NEW_H_

#include "modules/folders/toppage/top_page_list.h"

class CNewsWhatsNew : public CTopPageList {
 protected:
  void CollectEntries() override;

 private:
  void AddCategorySource(CWhatsNewSourceList& sources, const char* category_id);
};

#endif  // MODULES_FOLDERS_TOPPAGE_NEWS_WHATS_NEW_H_
