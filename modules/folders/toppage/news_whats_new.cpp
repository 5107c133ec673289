#include "modules/folders/toppage/news_whats_new.h"

#include <string>
#include <vector>

#include "framework/module_api/module_services.h"
#include "framework/office/office.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"

namespace {

int64_t ItemTime(CScriptObject* item) { return item->GetProperty("TimeStamp").AsTimeStamp(); }

}  // namespace

void CNewsWhatsNew::AddCategorySource(CWhatsNewSourceList& sources, const char* category_id) {
  CScriptObject* category = FindNewsCategory(category_id);
  auto* stored =
      category ? static_cast<CStoreObject*>(category->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (stored) sources.Add(stored->GetRelation("Messages"), 0);
}

void CNewsWhatsNew::CollectEntries() {
  CScriptObject* personal = GetRoot()->GetObject("Personal");
  if (!personal) return;
  const int32_t rows = GetTopPageRows(personal, "NewsRows");
  if (rows == 0) return;
  CScriptObject* biz = personal->GetObject("Biz");
  CValueCollection* subscribed =
      biz ? GetValueCollection(biz->GetObject("SubscribeNews")) : nullptr;
  if (!subscribed) return;
  CRecord* read = AsRecord(biz->GetObject("Read"));

  // Copied: the text of a wide value is scratch that the next read reuses.
  std::vector<std::string> categories;
  for (int32_t i = 0; i < subscribed->GetCount(); ++i) {
    const CValue& value = subscribed->GetAt(i);
    if (value.GetType() == CValue::kText || value.GetType() == CValue::kUString) {
      categories.emplace_back(value.AsText());
    }
  }
  CWhatsNewSourceList sources(&ItemTime);
  for (const std::string& category_id : categories) AddCategorySource(sources, category_id.c_str());

  sources.Merge([&](const CWhatsNewSourceList::Source& source) {
    CScriptObject* item = source.current;
    if (read) {
      const CValue& seen = read->GetField(item->GetId());
      if (!seen.IsEmpty() && source.key < static_cast<int64_t>(seen.AsTimeStamp()) + 1) return true;
    }
    Append(item, 0);
    return GetEntryCount() < rows;
  });
}
