// The uploads into the user's own personal data: to-do items, the to-do
// categories and the memos of the folder the memo settings name. Ids are
// looked up in the user's own lists only, so another user's items are never
// reached.
#include <string>

#include "framework/cgi/request_parameters.h"
#include "modules/admin/personal_data.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/to_do_list.h"
#include "modules/sync/sync_commands.h"
#include "modules/sync/sync_support.h"
#include "modules/sync/sync_upload.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Used for a record that sends no "p". Reset puts it back, so a priority of 2 sent with one record
// does not carry over into the next.
constexpr int32_t kDefaultPriority = 3;

// The request's day as the session (which the device type may have set)
// sees it.
CDate SessionRequestDate() {
  // Date and time are converted together because the zone shift can move the day: 17:46 on the
  // 17th is already 02:46 on the 18th in a zone nine hours ahead.
  const CDateTime& server = sync_service::Root().GetRequestDateTime();
  CDateTime session;
  ServerToSessionDateTime(server.date, server.time, session);
  // When the conversion gives no valid date, the server's own day stands in.
  return session.date.IsValid() ? session.date : server.date;
}

CValue TextOf(const CValue& value) {
  CValue text;
  text.SetText(value.AsText());
  return text;
}

// The state as stored on the item. In Apply it can differ from finished_, the state the record
// asks for, and that difference is what moves an item between the indexes.
bool IsFinished(CScriptObject* item) { return item->GetProperty("Finish").AsInt() == 1; }

// The to-do records: "l" limit, "p" priority, "f" finished, "e" end date,
// "n" title, "c" category, "m" memo.
class CToDoKind : public sync_service::CUploadKind {
 public:
  CToDoKind()
      : to_do_(GetToDoObject()),
        elements_(GetToDoElements()),
        list_(GetObjectCollection(elements_)) {
    if (list_ == nullptr) throw kErrorObjectNotFound;
  }

  // A change writes these defaults as well: a record that sends neither "l" nor "p" removes the
  // stored limit and sets the priority back to 3.
  void Reset() override {
    limit_.SetNull();
    end_.SetNull();
    priority_ = kDefaultPriority;
    finished_ = false;
    title_.SetText("");
    category_.SetText("");
    memo_.SetText("");
  }

  FieldUse ReadField(const char* name, const CValue& value) override {
    if (NameEquals(name, "l") || NameEquals(name, "e")) {
      CDate& date = NameEquals(name, "l") ? limit_ : end_;
      // An invalid date is passed over, so the field keeps the null from Reset or a valid date
      // sent earlier in the same record.
      if (value.AsDate().IsValid()) date = value.AsDate();
    } else if (NameEquals(name, "p")) {
      priority_ = value.AsInt();
    } else if (NameEquals(name, "f")) {
      finished_ = value.AsInt() == 1;
    } else if (NameEquals(name, "n")) {
      title_ = TextOf(value);
    } else if (NameEquals(name, "c")) {
      category_ = TextOf(value);
    } else if (NameEquals(name, "m")) {
      memo_ = TextOf(value);
    } else {
      return kNotAField;
    }
    return kField;
  }

  // An id alone deletes, a nonzero id with fields changes that item, and id 0 creates one. Only a
  // creation returns a nonzero result, the new id for the reply; a deletion, a change and a record
  // passed over all return 0.
  int32_t Apply(int32_t server_id, bool only_id) override {
    if (only_id) {
      if (list_->Contains(server_id)) list_->Remove(server_id);
      return 0;
    }
    if (server_id != 0) {
      CScriptObject* item = list_->Contains(server_id) ? list_->Get(server_id) : nullptr;
      if (item == nullptr) return 0;
      // The item has to leave its index before Write, because the history is keyed by the end date
      // and Write may change or clear it. For an item finished on 2030/3/17 and now reopened, a
      // removal after Write would no longer find that date and would leave the history entry
      // behind.
      CSyncCommands::IndexToDoItem(to_do_, item, IsFinished(item), false);
      Write(item);
      // Filed again only after Write, since IndexToDoItem takes the end date from the item itself.
      // finished_ picks the index for the new state.
      CSyncCommands::IndexToDoItem(to_do_, item, finished_, true);
      return 0;
    }
    // Only a new item needs a title; a change without one goes through and keeps the stored name.
    if (title_.IsEmpty()) return 0;
    CScriptObject* item = CreateObjectIn("ToDoItem", elements_);
    // The list comes before the fields and the index, so a failed add leaves no index entry for an
    // item the list does not hold.
    if (!list_->Add(item)) throw kErrorObjectNotCreated;
    Write(item);
    CSyncCommands::IndexToDoItem(to_do_, item, finished_, true);
    return item->GetId();
  }

 private:
  void Write(CScriptObject* item) {
    CSyncCommands::SetToDoFields(item, limit_, priority_, finished_, end_, title_, category_,
                                 memo_);
  }

  // Fetched once in the constructor and used for every record of the upload. list_ is made from
  // elements_, and members are initialized in the order of declaration, so elements_ must stay
  // above it.
  CScriptObject* to_do_;
  CScriptObject* elements_;
  CObjectCollection* list_;
  CDate limit_;
  CDate end_;
  int32_t priority_ = kDefaultPriority;
  bool finished_ = false;
  CValue title_;
  CValue category_;
  CValue memo_;
};

// The memo records: "n" subject (the default title unless given), "d" the
// text.
class CMemoKind : public sync_service::CUploadKind {
 public:
  CMemoKind(std::string default_title, int32_t folder_id)
      : default_title_(std::move(default_title)), folder_id_(folder_id) {}

  void Reset() override {
    // This also applies to changes: one that sends no "n" hands the default title to ModifyMemo.
    subject_ = default_title_;
    data_.clear();
  }

  FieldUse ReadField(const char* name, const CValue& value) override {
    if (NameEquals(name, "n")) {
      subject_ = value.AsText();
    } else if (NameEquals(name, "d")) {
      data_ = value.AsText();
    } else {
      return kNotAField;
    }
    return kField;
  }

  int32_t Apply(int32_t server_id, bool only_id) override {
    if (only_id) {
      DeleteMemo(server_id, false, false);
      return 0;
    }
    if (server_id != 0) {
      ModifyMemo(server_id, subject_.c_str(), data_.c_str());
      return 0;
    }
    // Reached with an empty subject when neither the record nor the command's argument gave a
    // title.
    if (subject_.empty()) return 0;
    return AddMemo(subject_.c_str(), data_.c_str(), folder_id_);
  }

 private:
  std::string default_title_;
  int32_t folder_id_;
  std::string subject_;
  std::string data_;
};

}  // namespace

// --- to-do items ------------------------------------------------------------------------

void CSyncCommands::SetToDoFields(CScriptObject* item, const CDate& limit, int32_t priority,
                                  bool finished, const CDate& end, const CValue& title,
                                  const CValue& category, const CValue& memo) {
  // A missing limit clears the stored one rather than keeping it, so a device must send the limit
  // again with each change.
  if (limit.IsValid()) {
    item->SetProperty("LimitDate", DateValue(limit));
  } else {
    item->ResetProperty("LimitDate");
  }
  item->SetPropertyInt("Priority", priority);
  if (finished) {
    item->SetProperty("Finish", CValue::True);
    // A finished item needs an end date because the history files it under that date; without one
    // sent, it ends on the request's day.
    item->SetProperty("EndDate", DateValue(end.IsValid() ? end : SessionRequestDate()));
  } else {
    // An open item has no end date, as the to-do list keeps it.
    item->ResetProperty("Finish");
    item->ResetProperty("EndDate");
  }
  // Only the name is guarded against being emptied. Category and memo are written as they come, so
  // a change that leaves them out clears them.
  if (!title.IsEmpty()) item->SetProperty("Name", title);
  item->SetProperty("Category", category);
  item->SetProperty("Memo", memo);
  item->SetPropertyTimeStamp("TimeStamp", sync_service::Root().GetRequestTime());
}

void CSyncCommands::IndexToDoItem(CScriptObject* to_do, CScriptObject* item, bool finished,
                                  bool add) {
  // Finished items live in a map keyed by end date, open ones in a plain list. The caller passes
  // the state the item is filed under, and EndDate must hold the matching date at the time of the
  // call: the old one when removing, the new one when adding.
  if (finished) {
    CScriptObject* history =
        GetRelationObject(to_do, "History", 4, "ToDoHistory", "DateRelation");
    auto* index = static_cast<CMapIndex*>(history->GetInterface(kInterfaceMapIndex));
    if (index == nullptr) throw kErrorObjectNotFound;
    const CValue end_date = DateValue(item->GetProperty("EndDate").AsDate());
    if (add) {
      if (!index->Add(end_date, item)) throw kErrorObjectNotCreated;
    } else {
      index->Remove(end_date, item->GetId());
    }
    return;
  }
  CObjectCollection* current = GetObjectCollection(
      GetRelationObject(to_do, "Current", 2, "ToDoCurrent", "ToDoRelation"));
  if (current == nullptr) throw kErrorObjectNotFound;
  if (add) {
    // Checking first makes a repeated add harmless, so an exception here means the list really
    // refused the item.
    if (!current->Contains(item->GetId()) && !current->Add(item)) throw kErrorObjectNotCreated;
  } else if (current->Contains(item->GetId())) {
    current->Remove(item->GetId());
  }
}

const CValue& CSyncCommands::ToDo(CValueCollection*) {
  // The order matters: the kind looks up the user's own lists, so a user must be there first, and
  // the device type may set the session that decides the default end date.
  sync_service::RequireUser();
  ApplyDeviceType();
  CToDoKind kind;
  // The reply is printed only after the whole upload has been read, so an exception from any
  // record leaves no partial reply.
  sync_service::PrintUploadReply(sync_service::ReadUpload(GetRequestParameters(), kind, "ToDo"));
  return CValue::Null;
}

const CValue& CSyncCommands::ToDoCategory(CValueCollection*) {
  sync_service::RequireUser();
  ApplyDeviceType();
  // Emptied through the to-do list, which makes the list when missing and
  // keeps its lookup of categories current.
  SetToDoCategories("");
  CValueCollection* list = GetValueCollection(GetToDoObject()->GetObject("Categories"));
  if (list == nullptr) throw kErrorObjectNotFound;
  const CNameValueList& parameters = GetRequestParameters();
  for (int32_t i = 0; i < parameters.GetCount(); ++i) {
    const CNameValuePair* pair = parameters.GetAt(i);
    // The list is already empty here, so an upload without any "c" leaves it empty. From "c=Home",
    // "x=1", "c=", "c=12" and "c=Work" it becomes Home, 12, Work, in the order sent.
    if (!NameEquals(pair->name.c_str(), "c") || pair->value.IsEmpty()) continue;
    list->Add(pair->value.GetType() == CValue::kText ? pair->value : TextOf(pair->value));
  }
  return CValue::Null;
}

// --- memos ----------------------------------------------------------------------------------

const CValue& CSyncCommands::Memo(CValueCollection* arguments) {
  sync_service::RequireUser();
  ApplyDeviceType();
  std::string default_title;
  // Without an argument the default stays empty, and then a new memo that sends no title is not
  // made.
  if (arguments != nullptr && arguments->GetCount() > 0) {
    default_title = arguments->Item(0).AsText();
  }
  const int32_t folder_id = admin::GetSyncConfig("Memo")->GetProperty("FID").AsInt();
  // Without a folder the upload has nowhere to go: not even a reply.
  if (folder_id == 0) return CValue::Null;
  CMemoKind kind(default_title, folder_id);
  sync_service::PrintUploadReply(sync_service::ReadUpload(GetRequestParameters(), kind, "Memo"));
  return CValue::Null;
}
