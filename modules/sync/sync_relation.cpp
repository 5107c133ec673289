// The relation store: per application and label, the record of which
// device record belongs to which server record, and the time of the
// upload that wrote it.
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/office/office.h"
#include "modules/sync/sync_commands.h"
#include "modules/sync/sync_relation_view.h"
#include "modules/sync/sync_support.h"
#include "platform/files/standard_output.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

CScriptObject* Child(CScriptObject* owner, const char* name, const char* class_name) {
  return GetChildObject(owner, name, 0, class_name);
}

// Personal/"Sync"/"Relation"/app/label, made on first use.
CRecord* RelationRecord(const std::string& application, const std::string& label) {
  // Child makes a missing level, so a first save for a user builds the whole path. PersonalRoot
  // makes nothing and throws kErrorObjectNotFound when the user has no Personal root.
  CScriptObject* relation =
      Child(Child(sync_service::PersonalRoot(), "Sync", "Object"), "Relation", "Object");
  CScriptObject* app = Child(relation, application.c_str(), "Object");
  CRecord* record = AsRecord(Child(app, label.c_str(), "Record"));
  // Callers use the answer without a null test, so a child that is no record must end here as an
  // error.
  if (record == nullptr) throw kErrorObjectNotFound;
  return record;
}

// The same without making anything; null when a level is missing.
CRecord* FindRelationRecord(const std::string& application, const std::string& label) {
  CScriptObject* level = sync_service::PersonalRoot()->GetObject("Sync");
  // Each level is tested before it is asked for the next name, and the last answer is tested after
  // the loop. Unlike RelationRecord, a lookup for a relation never saved leaves the store as it
  // was.
  for (const char* name : {"Relation", application.c_str(), label.c_str()}) {
    if (level == nullptr) return nullptr;
    level = level->GetObject(name);
  }
  return level != nullptr ? AsRecord(level) : nullptr;
}

// The request parameter, else the template argument at `index`; "" when
// neither has a text.
std::string ParameterOrArgument(const char* name, CValueCollection* arguments, int32_t index) {
  const CValue& parameter = GetRequestParameters().GetValue(name);
  // The test is for an empty value, not a missing one: "App=" in the request still falls through
  // to the template argument.
  if (!parameter.IsEmpty()) return parameter.AsText();
  if (arguments == nullptr || arguments->GetCount() <= index) return "";
  const CValue& argument = arguments->GetAt(index);
  return argument.IsEmpty() ? "" : argument.AsText();
}

void PrintLine(const std::string& line) {
  platform::OutputWriter& out = platform::StandardOutput();
  out.Write(line);
  out.WriteChar('\n');
}

}  // namespace

// Replaces the whole record of the application and label and returns the time it stored. The pairs
// come from two places: the parameters from `position` on, then the records the same upload has
// just created.
int32_t CSyncCommands::SaveRelation(const std::string& application, const std::string& label,
                                    const CValue& relation_time, const CNameValueList& parameters,
                                    int32_t position,
                                    const std::vector<sync_service::NewRecordPair>& pairs) {
  CRecord* record = RelationRecord(application, label);
  // A negative time, as the integer -1 or as "ts.-1", stands for the time of this request. Other
  // values count only as far as they are a time: "ts.100" stores 100, while the plain integer 5
  // stores 0.
  const int32_t time = relation_time.AsInt() < 0 ? sync_service::Root().GetRequestTime()
                                                 : relation_time.AsTimeStamp();
  record->SetPropertyTimeStamp("TimeStamp", time);
  // The fields go before the new ones are set, so a pair the device no longer sends disappears
  // from the relation.
  record->RemoveAllFields();
  const int32_t count = parameters.GetCount();
  // Example: "i=3 s=7 i=4 i=5 s=9" stores only 3=7. The "i=4" takes "i=5" as its partner, and
  // "s=9" is then passed over as a name of no use here.
  while (position < count) {
    const CNameValuePair* pair = parameters.GetAt(position++);
    if (!NameEquals(pair->name.c_str(), "i")) continue;
    const int32_t server_id = pair->value.AsInt();
    // An "i" of 0 does not take the next parameter, which the loop then reads on its own. A
    // numbered "i" at the very end has no partner and stores nothing.
    if (server_id == 0 || position >= count) continue;
    // A numbered "i" owns the parameter after it, whatever that is.
    const CNameValuePair* next = parameters.GetAt(position++);
    if (NameEquals(next->name.c_str(), "s") && next->value.AsInt() != 0) {
      record->SetField(server_id, next->value);
    }
  }
  // These come last so that a new record's device id wins over one the parameters gave for the
  // same server id. The field number is the server id and its value the device id.
  for (const sync_service::NewRecordPair& pair : pairs) {
    record->SetField(pair.server_id, CValue(pair.device_id));
  }
  return time;
}

const CValue& CSyncCommands::SetRelation(CValueCollection*) {
  const CNameValueList& parameters = GetRequestParameters();
  const std::string application = sync_service::TextParameter("App");
  const std::string label = sync_service::TextParameter("Label");
  if (application.empty() || label.empty()) return CValue::Null;
  ApplyDeviceType();
  // Reading starts at 0, so "App", "Label" and "rt" are scanned too and passed over. Without "rt"
  // the stored time is 0.
  const int32_t time =
      SaveRelation(application, label, parameters.GetValue("rt"), parameters, 0, {});
  // The stored time goes back to the device, which learns here what a time of -1 became.
  PrintLine(std::to_string(time));
  return CValue::Null;
}

// Prints the time on the first line, then "server id,device id" per pair. That is the reverse of
// the order PrintUploadReply uses for new records.
const CValue& CSyncCommands::ViewRelation(CValueCollection* arguments) {
  const std::string application = ParameterOrArgument("App", arguments, 0);
  const std::string label = ParameterOrArgument("Label", arguments, 1);
  if (application.empty() || label.empty()) return CValue::Null;
  ApplyDeviceType();
  CRecord* record = FindRelationRecord(application, label);
  if (record == nullptr) return CValue::Null;
  PrintLine(record->GetProperty("TimeStamp").AsText());
  const CFieldList& fields = record->fields();
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    const CFieldEntry* field = fields.GetAt(i);
    PrintLine(std::to_string(field->number) + "," + field->value.AsText());
  }
  return CValue::Null;
}

const CValue& CSyncCommands::Relations(CValueCollection*) {
  sync_service::RequireUser();
  relations_ = std::make_unique<sync_service::CViewRows>();
  sync_service::ListRelations(*relations_);
  // The result only refers to the rows, so the member keeps them after the return. The next call
  // replaces them.
  CValue::Result.SetObjectRef(relations_.get());
  return CValue::Result;
}

const CValue& CSyncCommands::RelationPairs(CValueCollection* arguments) {
  sync_service::RequireUser();
  // Kept apart from relations_, so asking for the pairs of one relation leaves the list of
  // relations in place.
  pairs_ = std::make_unique<sync_service::CViewRows>();
  sync_service::ListRelationPairs(ParameterOrArgument("App", arguments, 0),
                                  ParameterOrArgument("Label", arguments, 1), *pairs_);
  CValue::Result.SetObjectRef(pairs_.get());
  return CValue::Result;
}
