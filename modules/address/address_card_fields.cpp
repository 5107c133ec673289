/*
 * Fills the card of a person or a company from a submitted form and its uploads, and copies the
 * files of one card to another. SetCompanyFields and SetPersonFields handle the reading and its
 * sort key first, then the removals the form asks for, then the fixed properties and the items
 * defined for that kind of card. A file has two halves under one id: an object in the card's
 * "Files" and a stored file that is written, copied or removed through the office's file queue. A
 * property or record field of the card holds that id, so all three have to change together. Errors
 * are thrown as they are met, and what was set on the card before stays set.
 */
#include "modules/address/address_card_fields.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/formats/file_extension.h"
#include "framework/office/office.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_records.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"

namespace {

// Writes, copies and removals must all name the same module, or the queue would not find the files
// again.
constexpr const char* kFileModule = "Address";

// 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, the same set that
// TrimBlanks cuts. Bytes above 127 never match, whether char is signed or not.
bool IsBlankChar(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Empty text counts as blank, since the loop finds nothing to object to.
bool IsBlank(const char* text) {
  for (const char* c = text; *c; ++c) {
    if (!IsBlankChar(*c)) return false;
  }
  return true;
}

std::string TrimBlanks(const char* text) {
  std::string trimmed = text;
  const size_t first = trimmed.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string::npos) return "";
  const size_t last = trimmed.find_last_not_of(" \t\n\v\f\r");
  return trimmed.substr(first, last - first + 1);
}

// A null object has nothing set, so a field without a setting is neither disabled nor necessary.
bool IsSet(CScriptObject* object, const char* name) {
  return object && object->GetProperty(name).AsInt() != 0;
}

CScriptObject* FieldSetting(CScriptObject* settings, const char* field) {
  return settings ? settings->GetObject(field) : nullptr;
}

CRecord* RequireRecord(CScriptObject* card) {
  CRecord* record = AsRecord(card);
  if (!record) throw kErrorObjectNotFound;
  return record;
}

// Only looks the collection up; callers check for null. Code that adds a file goes through
// MakeFilesList instead.
CObjectCollection* FilesOf(CScriptObject* card) {
  return GetObjectCollection(card->GetObject("Files"));
}

CScriptObject* MakeFilesList(CScriptObject* card) {
  return GetChildObject(card, "Files", kInterfaceObjectCollection, "List");
}

// A new file object in the card's "Files"; answers it.
CScriptObject* NewFileObject(CScriptObject* card, const char* file_name) {
  CScriptObject* list = MakeFilesList(card);
  CScriptObject* file = CreateObjectIn("Object", list);
  // A refused object stops here, before its id is handed out or a stored file is queued for it.
  if (!GetObjectCollection(list)->Add(file)) throw kErrorObjectNotCreated;
  file->SetPropertyTimeStamp("TimeStamp", GetRoot()->GetRequestTime());
  file->SetPropertyText("FileName", file_name);
  return file;
}

// The uploaded file as a new stored file of the card; answers its id.
int32_t StoreUpload(CScriptObject* card, const CUploadedFile* upload) {
  CScriptObject* file = NewFileObject(card, upload->value.AsText());
  const int32_t id = file->GetId();
  // The stored file goes under the id of the file object, which is how DropCardFile later finds
  // both from one number.
  GetRoot()->GetFileQueue().QueueWrite(upload, kFileModule, nullptr, id, 0);
  return id;
}

// A copy of the source's file object and stored file for the card; 0 when
// the source holds no file of that id.
int32_t CopyFileObject(CScriptObject* card, CObjectCollection* source_files, int32_t source_id) {
  // An id of 0 or less is no file and is not looked up.
  CScriptObject* source = source_id > 0 ? source_files->Get(source_id) : nullptr;
  if (!source) return 0;
  const std::string name = source->GetProperty("FileName").AsText();
  const int32_t id = NewFileObject(card, name.c_str())->GetId();
  GetRoot()->GetFileQueue().QueueCopy(kFileModule, source_id, 0, nullptr, id, 0, false);
  return id;
}

// The file object goes from the card's "Files" and its stored file is
// queued for removal; nothing when the card holds no file of that id.
void DropCardFile(CScriptObject* card, int32_t file_id) {
  CObjectCollection* files = FilesOf(card);
  // The id comes from a field of the card, so it is checked against the card's own "Files" first:
  // a number that is no file of this card must not get a stored file removed.
  if (file_id <= 0 || !files || !files->Contains(file_id)) return;
  GetRoot()->GetFileQueue().QueueRemove(kFileModule, nullptr, file_id, 0);
  files->Remove(file_id);
}

bool IsFileItemOf(int32_t kind, int32_t item_id) {
  CObjectCollection* items = GetObjectCollection(GetAddressItems(kind));
  CScriptObject* item = items && item_id > 0 ? items->Get(item_id) : nullptr;
  return item && IsFileItem(item);
}

// "Key" (and for a company "NameKey") from a reading: the trimmed text must
// not be blank (10204) and its sort key not empty (10201).
void SetSortKey(CScriptObject* card, const char* key_name, const char* text) {
  const std::string trimmed = TrimBlanks(text);
  if (trimmed.empty()) throw kErrorBlankText;
  CUString key;
  if (!MakeSortKey(trimmed.c_str(), key)) throw kErrorAddressBadKey;
  card->SetPropertyUString(key_name, key);
}

// Step through the kind's item definitions in list order.
void SetItems(CScriptObject* card, int32_t kind, const CNameValueList& fields,
              const CUploadedFiles* uploads) {
  CObjectCollection* items = GetObjectCollection(GetAddressItems(kind));
  if (!items) return;
  CObjectEnumerator* walk = items->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* item = walk->Next();
    if (!item) continue;
    if (IsFileItem(item)) {
      // Uploads are matched by the item's id. Without one the item gets null, which leaves its
      // present file alone.
      SetCardFileItem(card, item, uploads ? uploads->FindByNumber(item->GetId()) : nullptr);
    } else {
      // The form names an item's entry by its id in decimal, so item 12 is read from the entry
      // "12"; an empty value clears the field.
      SetCardItem(card, item, fields.GetValue(std::to_string(item->GetId()).c_str()));
    }
  }
}

// Each pair is a card property and the form entry that fills it. The setting is looked up by the
// property: "CompanyZip" goes to "Zip" under the rules of the "Zip" setting.
void SetFieldsFrom(CScriptObject* card, CScriptObject* settings, const CNameValueList& fields,
                   std::initializer_list<std::pair<const char*, const char*>> names) {
  for (const auto& [property, entry] : names) {
    SetCardField(card, property, fields.GetValue(entry), settings);
  }
}

}  // namespace

void SetCardField(CScriptObject* card, const char* name, const CValue& value,
                  CScriptObject* settings) {
  CScriptObject* setting = FieldSetting(settings, name);
  // Disable comes before Necessary: a disabled field is not demanded, and the card keeps the value
  // it had.
  if (IsSet(setting, "Disable")) return;
  if (IsSet(setting, "Necessary") && IsBlank(value.AsText())) throw kErrorBlankText;
  card->SetProperty(name, value);
}

void SetCardItem(CScriptObject* card, CScriptObject* item, const CValue& value) {
  // Checked before the record is touched, so a refused value leaves the old one in place.
  if (IsSet(item, "Necessary") && IsBlank(value.AsText())) throw kErrorBlankText;
  CRecord* record = RequireRecord(card);
  if (value.IsEmpty()) {
    record->RemoveField(item->GetId());
  } else {
    record->SetField(item->GetId(), value);
  }
}

void SetCardFileItem(CScriptObject* card, CScriptObject* item, const CUploadedFile* file) {
  if (!file) return;
  CRecord* record = RequireRecord(card);
  const int32_t item_id = item->GetId();
  if (!record->GetField(item_id).IsEmpty()) {
    // The old file's id is held only in this field, so the file has to be dropped before the field
    // is removed.
    DropCardFile(card, record->GetField(item_id).AsLong());
    record->RemoveField(item_id);
  }
  record->SetField(item_id, CValue(StoreUpload(card, file)));
}

// Does for a property what SetCardFileItem does for a record field, but the upload must not be
// null here: it is used without a check.
void AttachCardFile(CScriptObject* card, const char* property, const CUploadedFile* file) {
  if (!card->GetProperty(property).IsEmpty()) {
    DropCardFile(card, card->GetProperty(property).AsLong());
    card->ResetProperty(property);
  }
  card->SetPropertyInt(property, StoreUpload(card, file));
}

void RemoveCardFiles(CScriptObject* card, const CNameValueList& fields) {
  // Whatever is not a person is treated as a company.
  const int32_t kind =
      dynamic_cast<CAddressPerson*>(card) ? kAddressPersonKind : kAddressCompanyKind;
  // A form can hold several "Remove" entries, one for each file, so all pairs are walked instead
  // of asking for one value by name.
  for (const CNameValuePair* pair : fields.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Remove")) continue;
    if (NameEquals(pair->value.AsText(), "Image")) {
      // The id is read before the reset, which would lose it.
      const int32_t file_id = card->GetProperty("Image").AsLong();
      card->ResetProperty("Image");
      DropCardFile(card, file_id);
      continue;
    }
    CRecord* record = RequireRecord(card);
    // Any value but "Image" is taken as an item's id: "Remove" with "12" clears field 12.
    const int32_t item_id = pair->value.AsLong();
    const int32_t file_id = record->GetField(item_id).AsLong();
    record->RemoveField(item_id);
    // The field goes whatever its item is, but only a file item's number is a file id. A plain
    // item holding 7 must not take file 7 with it.
    if (IsFileItemOf(kind, item_id)) DropCardFile(card, file_id);
  }
}

void CopyCardFiles(CScriptObject* card, CScriptObject* source, int32_t kind) {
  CObjectCollection* source_files = FilesOf(source);
  if (!source_files) return;
  if (kind == kAddressPersonKind) {
    CScriptObject* picture = FieldSetting(GetPersonSettings(), "Image");
    const bool disabled = picture && !picture->GetProperty("Disable").IsEmpty();
    if (!disabled) {
      // The copy has an id of its own and the card must hold that one, not the source's; then
      // either card can drop its file without harm to the other.
      const int32_t id = CopyFileObject(card, source_files, source->GetProperty("Image").AsLong());
      if (id) card->SetPropertyInt("Image", id);
    }
  }
  CRecord* record = RequireRecord(card);
  CRecord* source_record = RequireRecord(source);
  CObjectCollection* items = GetObjectCollection(GetAddressItems(kind));
  if (!items) return;
  CObjectEnumerator* walk = items->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* item = walk->Next();
    if (!item || !IsFileItem(item)) continue;
    // If the source holds file 7 in item 12 and the copy gets id 21, the card's item 12 is set to
    // 21. Without a file to copy the id is 0 and the card's field stays as it is.
    const int32_t id =
        CopyFileObject(card, source_files, source_record->GetField(item->GetId()).AsLong());
    if (id) record->SetField(item->GetId(), CValue(id));
  }
}

void SetCompanyFields(CScriptObject* card, const CNameValueList& fields,
                      const CUploadedFiles* uploads) {
  CScriptObject* settings = GetCompanySettings();
  // The name is the reading: a company's "Name" entry is never read.
  const std::string yomi = fields.GetValue("CompanyYomi").AsText();
  card->SetPropertyText("Yomi", yomi.c_str());
  // Throws on a blank or unsortable reading, which has to happen before RemoveCardFiles below
  // starts to drop files.
  SetSortKey(card, "Key", yomi.c_str());
  card->SetPropertyText("Name", yomi.c_str());
  SetSortKey(card, "NameKey", yomi.c_str());
  // Removals run before SetItems, so a form that both removes an item's file and uploads another
  // ends with the new one; the other way round, the new file would be dropped.
  RemoveCardFiles(card, fields);
  SetFieldsFrom(card, settings, fields,
                {{"Section", "CompanySection"},
                 {"Zip", "CompanyZip"},
                 {"Address", "CompanyAddress"},
                 {"City", "CompanyCity"},
                 {"State", "CompanyState"},
                 {"Country", "CompanyCountry"},
                 {"Map", "CompanyMap"},
                 {"Tel", "CompanyTel"},
                 {"Fax", "CompanyFax"},
                 {"URL", "CompanyURL"}});
  // The three route properties share one "Route" setting, so they cannot go through SetCardField,
  // which looks for a setting under the property's own name.
  if (!IsSet(FieldSetting(settings, "Route"), "Disable")) {
    card->SetProperty("RoutePath", fields.GetValue("CompanyRoutePath"));
    card->SetProperty("RouteTime", fields.GetValue("CompanyRouteTime"));
    card->SetProperty("RouteFare", fields.GetValue("CompanyRouteFare"));
  }
  SetItems(card, kAddressCompanyKind, fields, uploads);
  card->SetProperty("Code", fields.GetValue("CompanyCode"));
}

void SetPersonFields(CScriptObject* card, const CNameValueList& fields,
                     const CUploadedFiles* uploads) {
  CScriptObject* settings = GetPersonSettings();
  const std::string last = fields.GetValue("LastYomi").AsText();
  const std::string first = fields.GetValue("FirstYomi").AsText();
  // A disabled field is never required, even when it is also marked necessary.
  auto required = [&](const char* field) {
    CScriptObject* setting = FieldSetting(settings, field);
    return !IsSet(setting, "Disable") && IsSet(setting, "Necessary");
  };
  if (first.empty() && required("FirstYomi")) throw kErrorAddressNoFirstYomi;
  if (last.empty() && required("LastYomi")) throw kErrorAddressNoLastYomi;
  // Reached when neither part is required by itself: one of the two is enough, but not none.
  if (first.empty() && last.empty()) throw kErrorAddressNoYomi;

  card->SetPropertyText("LastName", last.c_str());
  card->SetPropertyText("FirstName", first.c_str());
  // The tests above see only empty text. A last name of one space with no first name passes them
  // and is caught here.
  if (IsBlank((last + first).c_str())) throw kErrorBlankText;
  card->SetPropertyText("LastYomi", last.c_str());
  card->SetPropertyText("FirstYomi", first.c_str());
  // The whole reading is read back from the card rather than put together here, after both of its
  // parts are in place.
  const std::string yomi = card->GetProperty("Yomi").AsText();
  SetSortKey(card, "Key", yomi.c_str());

  RemoveCardFiles(card, fields);
  SetFieldsFrom(card, settings, fields, {{"Post", "Post"}, {"Tel", "Tel"}});
  CValue mail;
  const std::string mail_text = TrimBlanks(fields.GetValue("Mail").AsText());
  // When the form's mail is empty, the value stays empty too instead of becoming a text of no
  // length. A mail of blanks alone is trimmed to "", which SetCardField refuses if mail is
  // necessary.
  if (!fields.GetValue("Mail").IsEmpty()) mail.SetText(mail_text.c_str());
  SetCardField(card, "Mail", mail, settings);
  SetFieldsFrom(card, settings, fields,
                {{"Zip", "PersonZip"},
                 {"Address", "PersonAddress"},
                 {"City", "PersonCity"},
                 {"State", "PersonState"},
                 {"Country", "PersonCountry"}});
  if (uploads) {
    // Each upload named "Image" is attached in turn and replaces the one before, so the last one
    // stays.
    for (int32_t i = 0; i < uploads->GetCount(); ++i) {
      const CUploadedFile* upload = uploads->GetAt(i);
      if (!NameEquals(upload->name.c_str(), "Image")) continue;
      // The name is checked before AttachCardFile drops the old picture, so a name that is refused
      // with an error leaves that picture in place.
      RequireImageFileName(upload->value.AsText());
      AttachCardFile(card, "Image", upload);
    }
  }
  SetFieldsFrom(card, settings, fields, {{"Memo", "Memo"}});
  SetItems(card, kAddressPersonKind, fields, uploads);
}
