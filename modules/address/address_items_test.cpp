/*
 * Checks the address book's item definitions, fixed-field settings and manager rights against a
 * test office with real stored files. Most tests change something, call NewRequest and then fetch
 * the objects again, so they look at what a later request finds. Files are created on disk by the
 * fixture, which lets the deletion tests tell a removed file from one that merely left its list.
 * The last test goes through the command names instead of calling the model functions, because the
 * check for managers is made there.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/files/database_entry.h"
#include "modules/address/address_items.h"
#include "modules/address/address_test_support.h"
#include "store/base/store_errors.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"

namespace {

// Returns the menu texts in list order. An item without a "Menu" child gives an empty vector,
// since the loop condition tests the pointer before it asks for a count.
std::vector<std::string> Choices(CScriptObject* item) {
  std::vector<std::string> choices;
  CValueCollection* menu = GetValueCollection(item->GetObject("Menu"));
  for (int32_t i = 0; menu && i < menu->GetCount(); ++i) choices.push_back(menu->GetAt(i).AsText());
  return choices;
}

// Adds lookups of item definitions and a way to plant stored files to the address fixture. Item
// returns whatever the list holds for an id, null included, so tests can also use it for missing
// items. StoredFile must name the same path that the file removal works on, or the checks for
// existence would prove nothing.
class AddressItemsTest : public AddressTest {
 protected:
  CScriptObject* Item(int32_t kind, int32_t id) {
    return GetObjectCollection(GetAddressItems(kind))->Get(id);
  }
  std::string StoredFile(const char* module, int32_t id) {
    return instance_ + "/qrv4v2/file/" + module + "/" + std::to_string(id);
  }
  void WriteStoredFile(const char* module, int32_t id) {
    std::filesystem::create_directories(instance_ + "/qrv4v2/file/" + module);
    std::ofstream(StoredFile(module, id)) << "content";
  }
  // A file object in the record's "Files" whose stored file exists.
  int32_t AddFile(CScriptObject* record, const char* module) {
    // The "Files" list is made here when the record has none yet, so a test needs no setup for it.
    // The file's id exists once the object is created, and the path on disk is built from it.
    CScriptObject* files = GetChildObject(record, "Files", kInterfaceObjectCollection, "List");
    CScriptObject* file = CreateObjectIn("Object", files);
    EXPECT_EQ(GetObjectCollection(files)->Add(file), 1);
    WriteStoredFile(module, file->GetId());
    return file->GetId();
  }
};

TEST_F(AddressItemsTest, SelectItemMenusFollowTheLinesOfTheMenuValue) {
  // The value mixes CRLF and LF, an empty line in the middle and a line end at the close; three
  // choices must come out, none of them blank. The lower-case type proves that the match ignores
  // case.
  const int32_t id = AddAddressItem(kAddressCompanyKind, "Rank", "select", 1,
                                    Value("Gold\r\nSilver\n\nBronze\n"));
  CScriptObject* item = Item(kAddressCompanyKind, id);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Choices(item), (std::vector<std::string>{"Gold", "Silver", "Bronze"}));
  EXPECT_EQ(item->GetProperty("Necessary").AsInt(), 1);
  // Two new lines replace the three old choices; if the menu were only added to, the later
  // comparison would find five.
  EXPECT_EQ(ModifyAddressItem(kAddressCompanyKind, id, "Grade", 0, Value("A\nB")), 1);
  NewRequest();
  item = Item(kAddressCompanyKind, id);
  EXPECT_EQ(Choices(item), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(item->GetProperty("Name").AsText(), std::string("Grade"));
  // A flag of 0 must remove the property, not store a 0 that IsEmpty would take for set.
  EXPECT_TRUE(item->GetProperty("Necessary").IsEmpty());
  EXPECT_EQ(item->GetProperty("Type").AsText(), std::string("select"));
}

TEST_F(AddressItemsTest, FileItemsKeepNoNecessary) {
  const int32_t id = AddAddressItem(kAddressPersonKind, "Photo", "File", 1, CValue::Null);
  EXPECT_TRUE(Item(kAddressPersonKind, id)->GetProperty("Necessary").IsEmpty());
  // The second call passes 1 again, so the rule for file items is tested on a change as well as on
  // adding.
  ModifyAddressItem(kAddressPersonKind, id, "Photo", 1, CValue::Null);
  EXPECT_TRUE(Item(kAddressPersonKind, id)->GetProperty("Necessary").IsEmpty());
  EXPECT_EQ(Item(kAddressPersonKind, id)->GetObject("Menu"), nullptr);
}

TEST_F(AddressItemsTest, RefusedDefinitionsChangeNothing) {
  // Kind 3 is the first number past the known kinds.
  EXPECT_EQ(ErrorOf([&] { AddAddressItem(3, "Name", "Text", 0, CValue::Null); }), 10201);
  EXPECT_EQ(ErrorOf([&] { AddAddressItem(kAddressPersonKind, " \t", "Text", 0, CValue::Null); }),
            10204);
  EXPECT_EQ(GetObjectCollection(GetAddressItems(kAddressPersonKind))->GetCount(), 0)
      << "a refused name leaves no nameless item";
  const int32_t id = AddAddressItem(kAddressPersonKind, "Hobby", "Text", 0, CValue::Null);
  EXPECT_EQ(ErrorOf([&] { ModifyAddressItem(kAddressPersonKind, id, "", 0, CValue::Null); }),
            10204);
  EXPECT_EQ(Item(kAddressPersonKind, id)->GetProperty("Name").AsText(), std::string("Hobby"));
  // An id 50 past the only item is in no list. Changing it is an error, while deleting it below
  // passes quietly, which ErrorOf reports as 0.
  EXPECT_EQ(ErrorOf([&] { ModifyAddressItem(kAddressPersonKind, id + 50, "X", 0, CValue::Null); }),
            kErrorObjectNotFound);
  EXPECT_EQ(ErrorOf([&] { DeleteAddressItem(kAddressPersonKind, id + 50); }), 0);

  struct Case {
    int32_t kind;
    const char* field;
    // Kind 2 is refused here though items accept it, and a name of two spaces counts as blank just
    // as "" does. The last two rows show that both card kinds pass with a plain field name.
    int error;
  } cases[] = {{2, "Tel", 10201}, {-1, "Tel", 10201}, {0, "", 10201}, {1, "  ", 10201},
               {0, "Tel", 0},      {1, "Memo", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { SetFixedField(c.kind, c.field, 1, 1, 0, 0); }), c.error)
        << c.kind << " " << c.field;
  }
}

TEST_F(AddressItemsTest, FixedFieldsAndTheSignSettings) {
  // The order 4 is handed in for "Tel" on purpose, to show that it is dropped for a field other
  // than the sign.
  SetFixedField(kAddressCompanyKind, "Tel", 1, 1, 1, 4);
  CScriptObject* tel = GetCompanySettings()->GetObject("Tel");
  ASSERT_NE(tel, nullptr);
  EXPECT_EQ(tel->GetProperty("Disable").AsInt(), 1);
  EXPECT_EQ(tel->GetProperty("Necessary").AsInt(), 1);
  EXPECT_TRUE(tel->GetProperty("Order").IsEmpty()) << "only the sign keeps an order";

  // The name is given in lower case and read back as "Sign", so both spellings must reach one
  // setting. With `automatic` 0 the "Manual" flag appears.
  SetFixedField(kAddressCompanyKind, "sign", 0, 0, 0, 0);
  CScriptObject* sign = GetCompanySettings()->GetObject("Sign");
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->GetProperty("Manual").AsInt(), 1);
  SetFixedField(kAddressCompanyKind, "Sign", 0, 0, 1, 6);
  // The second call with zeros must clear the two flags that the first call set on the same field.
  SetFixedField(kAddressCompanyKind, "Tel", 0, 0, 0, 0);
  NewRequest();
  sign = GetCompanySettings()->GetObject("Sign");
  EXPECT_TRUE(sign->GetProperty("Manual").IsEmpty());
  EXPECT_EQ(sign->GetProperty("Order").AsInt(), 6);
  tel = GetCompanySettings()->GetObject("Tel");
  EXPECT_TRUE(tel->GetProperty("Disable").IsEmpty());
  EXPECT_TRUE(tel->GetProperty("Necessary").IsEmpty());
}

TEST_F(AddressItemsTest, DeletingAFileItemRemovesEveryFileUnderItAndNoOther) {
  const int32_t photo = AddAddressItem(kAddressPersonKind, "Photo", "File", 0, CValue::Null);
  const int32_t scan = AddAddressItem(kAddressPersonKind, "Scan", "File", 0, CValue::Null);
  const int32_t hobby = AddAddressItem(kAddressPersonKind, "Hobby", "Text", 0, CValue::Null);
  // Each of the three persons gets a photo file, which must go, and a scan file, which must stay.
  // The ids are collected here because the fields that name the photos lead nowhere once the files
  // are gone.
  std::vector<int32_t> removed;
  std::vector<int32_t> kept;
  for (const char* name : {"Ann", "Bob", "Cai"}) {
    CScriptObject* person = NewPerson({{"LastName", name}});
    const int32_t photo_file = AddFile(person, "Address");
    const int32_t scan_file = AddFile(person, "Address");
    AsRecord(person)->SetField(photo, CValue(photo_file));
    AsRecord(person)->SetField(scan, CValue(scan_file));
    AsRecord(person)->SetField(hobby, Value("Chess"));
    removed.push_back(photo_file);
    kept.push_back(scan_file);
  }
  // A field naming a file its card does not hold takes nothing away.
  CScriptObject* stranger = NewPerson({{"LastName", "Dan"}});
  // The id is that of Ann's scan. If the deletion trusted the field alone, her file would vanish
  // and the check of the kept files would fail.
  AsRecord(stranger)->SetField(photo, CValue(kept.front()));
  // A company file under the same field number stays: only persons are visited.
  CScriptObject* company = NewCompany({{"Name", "Acme"}});
  const int32_t company_file = AddFile(company, "Address");
  AsRecord(company)->SetField(photo, CValue(company_file));
  kept.push_back(company_file);
  // The id is saved before NewRequest so that the walk below can recognise this card without using
  // the old pointer.
  const int32_t stranger_id = stranger->GetId();
  NewRequest();

  DeleteAddressItem(kAddressPersonKind, photo);
  NewRequest();
  EXPECT_EQ(GetObjectCollection(GetAddressItems(kAddressPersonKind))->Get(photo), nullptr);
  for (int32_t id : removed) {
    EXPECT_FALSE(std::filesystem::exists(StoredFile("Address", id))) << id;
  }
  for (int32_t id : kept) EXPECT_TRUE(std::filesystem::exists(StoredFile("Address", id))) << id;
  CObjectEnumerator* walk = GetObjectCollection(GetPersonCards())->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* person = walk->Next();
    CObjectCollection* files = GetObjectCollection(person->GetObject("Files"));
    // Two files minus the photo leaves one for Ann, Bob and Cai; Dan never had a file.
    const int32_t expected = person->GetId() == stranger_id ? 0 : 1;
    EXPECT_EQ(files ? files->GetCount() : 0, expected) << person->GetId();
    // Text fields of other items must survive the deletion. Dan is the one person without a hobby
    // from the start.
    EXPECT_EQ(AsRecord(person)->GetField(hobby).IsEmpty(), person->GetId() == stranger_id);
  }
}

TEST_F(AddressItemsTest, UserListItemsLiveInTheOfficeDatabase) {
  EXPECT_EQ(ErrorOf([&] { AddAddressItem(kAddressUserListKind, "Lost", "Text", 0, CValue::Null); }),
            kErrorObjectNotCreated)
      << "a request that does not write the office";
  NewRequest();
  // User-list items need the office database open for writing. The mode is set again after the
  // next NewRequest, before the deletion.
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  const int32_t room = AddAddressItem(kAddressUserListKind, "Room", "Text", 0, CValue::Null);
  const int32_t badge = AddAddressItem(kAddressUserListKind, "Badge", "File", 0, CValue::Null);
  CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
  CScriptObject* mia = users->Get(mia_);
  CScriptObject* items = GetChildObject(mia, "Items", kInterfaceRecord, "Record");
  // The file goes into the user's own "Files", while its id is written to a field of the child
  // "Items"; the deletion has to bring the two together.
  const int32_t badge_file = AddFile(mia, "Office");
  AsRecord(items)->SetField(badge, CValue(badge_file));
  AsRecord(items)->SetField(room, Value("101"));
  NewRequest();

  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  CScriptObject* user_list = root_->GetObject("Config")->GetObject("UserList");
  ASSERT_NE(user_list, nullptr);
  EXPECT_NE(GetObjectCollection(user_list->GetObject("Items"))->Get(room), nullptr);
  DeleteAddressItem(kAddressUserListKind, badge);
  NewRequest();
  EXPECT_FALSE(std::filesystem::exists(StoredFile("Office", badge_file)));
  CScriptObject* user = GetObjectCollection(root_->GetObject("Users"))->Get(mia_);
  EXPECT_EQ(GetObjectCollection(user->GetObject("Files"))->GetCount(), 0);
  // Deleting the badge item leaves the room value of the same user alone.
  EXPECT_EQ(AsRecord(user->GetObject("Items"))->GetField(room).AsText(), std::string("101"));
}

TEST_F(AddressItemsTest, DefinitionCommandsNeedAManager) {
  LogIn(mia_);
  // "Authorize" is still absent at this point, so Mia passes as a manager like anybody else; this
  // call makes her the only one.
  Params({{"Authorize", "1"}, {"Managers", std::to_string(mia_)}});
  EXPECT_EQ(Run("SetManager").GetType(), CValue::kNull);
  NewRequest();

  LogIn(ann_);
  // For a user who is not listed the command gives null, not 0.
  EXPECT_EQ(Run("IsManager").GetType(), CValue::kNull);
  EXPECT_EQ(RunError("AccessManage"), 15103);
  // One set of parameters serves all the commands below. Had one slipped through, the checks after
  // NewRequest would show an item, a "Tel" setting or a missing "Authorize".
  Params({{"Name", "Hobby"}, {"Type", "Text"}, {"Item", "Tel"}, {"Disable", "1"},
          {"Authorize", "0"}});
  for (const char* command : {"AddPersonItem", "AddCompanyItem", "AddUserItem",
                              "ModifyPersonFixedItem", "ModifyCompanyFixedItem", "SetManager"}) {
    EXPECT_EQ(RunError(command), 15103) << command;
  }
  NewRequest();
  EXPECT_EQ(GetObjectCollection(GetAddressItems(kAddressPersonKind))->GetCount(), 0);
  EXPECT_EQ(GetPersonSettings()->GetObject("Tel"), nullptr);
  EXPECT_EQ(GetAddressRoot()->GetProperty("Authorize").AsInt(), 1);

  LogIn(mia_);
  // Command names are matched without regard to case, here and for "addpersonitem" below.
  EXPECT_EQ(Run("ismanager").AsInt(), 1);
  EXPECT_EQ(RunError("AccessManage"), 0);
  Params({{"Name", "Hobby"}, {"Type", "Text"}, {"Necessary", "1"}});
  const int32_t id = Run("addpersonitem").AsInt();
  EXPECT_GT(id, 0);
  NewRequest();
  LogIn(mia_);
  Params({{"ID", std::to_string(id)}});
  Run("DeletePersonItem");
  EXPECT_EQ(Run("NoSuchCommand").GetType(), CValue::kNull);
  EXPECT_EQ(RunError("ImportCSV"), 501) << "no file to import";

  // Emptying the list with the flag set leaves nobody; the flag off lets
  // everybody manage again.
  Params({{"Authorize", "1"}});
  // No "Managers" entry is sent, so the list is emptied while "Authorize" stays set, and even Mia
  // stops being a manager.
  Run("SetManager");
  EXPECT_EQ(Run("IsManager").GetType(), CValue::kNull);
  NewRequest();
  // Ann is on no list, so only the office administrator's way past the manager check can let her
  // switch the restriction off.
  root_->GetAdminAccess().AssumePasswordGiven();
  LogIn(ann_);
  Params({{"Authorize", "0"}});
  EXPECT_EQ(RunError("SetManager"), 0) << "the office administrator passes";
  EXPECT_EQ(Run("IsManager").AsInt(), 1);
  EXPECT_TRUE(GetAddressRoot()->GetProperty("Authorize").IsEmpty());
}

}  // namespace
