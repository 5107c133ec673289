// The cabinet's folder trees: the root and group top folders, adding with
// inherited subscribers and owners, private cabinets and their rename,
// moves with their refusals, deletion, access lists, logs, and the
// services the user administration calls.
#include "modules/folders/cabinet/cabinet_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/groupware/groupware_office.h"
#include "framework/module_api/module_services.h"
#include "modules/folders/cabinet/cabinet_test_support.h"
#include "modules/folders/folders_errors.h"
#include "store/objects/name_value_list.h"

namespace {

using cabinet::AddCabinetFolder;
using cabinet::AddCabinetFolderEx;
using cabinet::ModifyCabinetFolder;

// The helpers take ids and look the record up on each call, so a test can keep an id across
// requests and still read the current state.
class CabinetFoldersTest : public CabinetTest {
 protected:
  static CScriptObject* UserRecord(int32_t user_id) {
    return GetObjectCollection(GetRoot()->GetObject("Users"))->Get(user_id);
  }
  // 0 stands for both a user without "Config" and one whose "Config" names no cabinet.
  static int32_t PrivateCabinetOf(int32_t user_id) {
    CScriptObject* config = UserRecord(user_id)->GetObject("Config");
    return config ? config->GetProperty("PrivateCabinet").AsInt() : 0;
  }
  // The commands come oldest first; a folder without "Logs" gives an empty vector.
  static std::vector<std::string> LogCommands(int32_t folder_id) {
    std::vector<std::string> commands;
    CScriptObject* logs = Folder(folder_id)->GetObject("Logs");
    CObjectEnumerator* walk = logs ? GetObjectCollection(logs)->GetEnumerator() : nullptr;
    while (walk && walk->HasNext()) commands.push_back(Text(walk->Next(), "Command"));
    return commands;
  }
  static bool Exists(int32_t folder_id) {
    return GetObjectCollection(cabinet::GetCabinetFolders())->Contains(folder_id);
  }
  static int32_t Owner(int32_t folder_id) {
    return cabinet::GetCabinetFolderOwner(Folder(folder_id));
  }
  // Leaves full rights on the root to Cid alone. It calls SetAccessList directly instead of
  // SetCabinetFolderAccess, so it has to drop the remembered access answers itself.
  void DenyEverybodyOnTheRoot() {
    CNameValueList parameters;
    parameters.AddNamed("All")->value.SetInt(0);
    parameters.AddNamed(std::to_string(cid_).c_str())->value.SetInt(100);
    SetAccessList(cabinet::GetCabinetRoot(), nullptr, parameters);
    CSharedFolder::ForgetAccessLookups();
  }
};

TEST_F(CabinetFoldersTest, RootAndGroupTopFoldersAreMadeOnceOnFirstUse) {
  const int32_t root = cabinet::GetCabinetRoot()->GetId();
  const int32_t top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  EXPECT_EQ(cabinet::FindGroupCabinetFolder(sales_)->GetId(), top);
  // The same ids in a later request show that both folders were stored and found again rather than
  // made a second time.
  Next(ann_);
  EXPECT_EQ(cabinet::GetCabinetRoot()->GetId(), root);
  EXPECT_EQ(cabinet::GetGroupCabinetFolder(sales_)->GetId(), top);
  EXPECT_EQ(cabinet::GetCabinetFolder(0)->GetId(), root);
  EXPECT_EQ(Folder(top)->GetProperty("GID").AsInt(), sales_);
  EXPECT_EQ(ParentId(top), 0);

  // ErrorOf gives the thrown code, and 0 when nothing was thrown.
  EXPECT_EQ(ErrorOf([&] { cabinet::GetGroupCabinetFolder(9999); }), 501) << "no such group";
  // The refused call above must not have filed a folder under the unknown group.
  EXPECT_EQ(cabinet::FindGroupCabinetFolder(9999), nullptr);
  EXPECT_EQ(ErrorOf([&] { cabinet::GetCabinetFolder(9999); }), 501);
}

TEST_F(CabinetFoldersTest, AFolderBelowAFolderTakesItsLivingSubscribersAndItsOwner) {
  const int32_t top = AddCabinetFolder("Top", "memo", 0);
  CValueCollection* subscribers = GetValueCollection(
      GetChildObject(Folder(top), "Subscribes", kInterfaceValueCollection, "Items"));
  // The third subscriber has since left the office.
  for (int32_t id : {ann_, bob_, 9999}) subscribers->Add(CValue(id));
  // Of the three ids only Ann's and Bob's are in the office's "Users", so the child gets those
  // two, in the parent's order.
  const int32_t child = AddCabinetFolder("Child", "", top);
  EXPECT_EQ(Ints(Folder(child)->GetObject("Subscribes")), (std::vector<int32_t>{ann_, bob_}));
  EXPECT_EQ(ParentId(child), top);
  EXPECT_EQ(Text(Folder(child), "Name"), "Child");

  EXPECT_EQ(Folder(top)->GetObject("Subscribes") != nullptr, true);
  const int32_t beside = AddCabinetFolder("Beside", "", 0);
  EXPECT_EQ(Folder(beside)->GetObject("Subscribes"), nullptr) << "nothing from the root";
  EXPECT_FALSE(cabinet::IsPrivateCabinetFolder(Folder(beside)));
  EXPECT_EQ(Owner(beside), -1);

  // The owner is given explicitly to the outer folder only; the inner one has to take it from its
  // parent.
  const int32_t own = AddCabinetFolderEx("Mine", "", 0, ann_);
  const int32_t inside = AddCabinetFolder("Inside", "", own);
  EXPECT_EQ(Owner(inside), ann_);
  EXPECT_TRUE(cabinet::IsPrivateCabinetFolder(Folder(inside)));
}

TEST_F(CabinetFoldersTest, AddingChecksNameParentAndRightsBeforeAnythingIsMade) {
  EXPECT_EQ(ErrorOf([&] { AddCabinetFolder("  \t", "", 0); }), 10204);
  EXPECT_EQ(ErrorOf([&] { AddCabinetFolder("x", "", 9999); }), 501);
  const int32_t own = AddCabinetFolderEx("Ann (private)", "", 0, ann_);
  Next(bob_);
  EXPECT_EQ(ErrorOf([&] { AddCabinetFolder("x", "", own); }), 10103);
  // Bob may cause the group's top folder to be made although he has no full rights on it; only the
  // add below it is refused.
  EXPECT_EQ(ErrorOf([&] { cabinet::GetGroupCabinetFolder(sales_); }), 0);
  const int32_t sales_top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  EXPECT_EQ(ErrorOf([&] { AddCabinetFolder("x", "", sales_top); }), 10103);
  // The root, Ann's cabinet and the group's top folder.
  EXPECT_EQ(GetObjectCollection(cabinet::GetCabinetFolders())->GetCount(), 3);
  // Cid does have full rights on the group's folder, so the same add that Bob was refused now
  // succeeds.
  Next(cid_);
  EXPECT_GT(AddCabinetFolder("x", "", sales_top), 0);
}

TEST_F(CabinetFoldersTest, PrivateCabinetIsNamedAfterTheReadingAndKeptInTheUsersConfig) {
  NextWritingOffice(ann_);
  // Set in a request that writes "Office", so that the reading is still there in the requests that
  // follow.
  UserRecord(ann_)->SetPropertyText("Yomi", "Annie");
  Next(ann_);
  EXPECT_EQ(ErrorOf([&] { cabinet::AddPrivateCabinetFolder(); }), 403) << "rw=1 missing";
  NextWritingOffice(ann_);
  const int32_t id = cabinet::AddPrivateCabinetFolder();
  EXPECT_EQ(Text(Folder(id), "Name"), "Annie (private)");
  EXPECT_EQ(ParentId(id), cabinet::GetCabinetRoot()->GetId());
  EXPECT_EQ(Owner(id), ann_);
  Next(ann_);
  EXPECT_EQ(PrivateCabinetOf(ann_), id);
  // The attempt answered with 403 left nothing behind, because the write check runs before the
  // folder is made.
  EXPECT_EQ(GetObjectCollection(cabinet::GetCabinetFolders())->GetCount(), 2) << "root and one";

  Folder(id)->SetPropertyText("Memo", "kept");
  // This request does not write "Office", and need not: a rename reads the user's "Config" but
  // changes only the folder.
  EXPECT_EQ(cabinet::RenamePrivateCabinetFolder(ann_, "Anna"), 1);
  EXPECT_EQ(Text(Folder(id), "Name"), "Anna (private)");
  EXPECT_EQ(Text(Folder(id), "Memo"), "kept");
  EXPECT_EQ(LogCommands(id), (std::vector<std::string>{"Create", "Rename"}));

  EXPECT_EQ(cabinet::RenamePrivateCabinetFolder(bob_, "Bobby"), 0) << "no private cabinet";
  EXPECT_EQ(ErrorOf([&] { cabinet::RenamePrivateCabinetFolder(9999, "x"); }), 501);
  // A request with nobody logged in. The login check comes before the write check, so the code is
  // 10102 and not 403.
  Next(0);
  EXPECT_EQ(ErrorOf([&] { cabinet::AddPrivateCabinetFolder(); }), 10102);
}

TEST_F(CabinetFoldersTest, RenameOfACabinetDeletedSinceChangesNothing) {
  NextWritingOffice(ann_);
  const int32_t id = cabinet::AddPrivateCabinetFolder();
  Next(ann_);
  // Deleting the folder does not touch Ann's "Config", which still holds the id; the rename has to
  // notice that the set no longer contains it.
  ASSERT_TRUE(cabinet::DeleteCabinetFolder(id));
  EXPECT_EQ(cabinet::RenamePrivateCabinetFolder(ann_, "Anna"), 0);
}

TEST_F(CabinetFoldersTest, UserAdministrationServicesPassTheRightsForTheAdministrator) {
  // With no administrator password administration is open to all, which
  // would pass the check here.
  std::string password;
  std::string error;
  ASSERT_TRUE(SetFirstAdministratorPassword(instance_, &password, &error)) << error;
  // Without this Ann could add below the root by her own rights, and the test could not tell the
  // administrator's pass from hers.
  DenyEverybodyOnTheRoot();
  NextWritingOffice(ann_);
  // The leading :: picks the global service that the module registered at load, not the cabinet
  // function of the same name brought in above.
  EXPECT_EQ(ErrorOf([&] { ::AddCabinetFolderEx("Bob (private)", "", 0, bob_); }), 10103);
  auto* office = dynamic_cast<CGroupwareOffice*>(root_.get());
  // Same request and same user as the refusal before, so the administrator check is the only thing
  // that changed.
  office->GetAdminAccess().AssumePasswordGiven();
  const int32_t id = ::AddCabinetFolderEx("Bob (private)", "", 0, bob_);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Owner(id), bob_);
  // The service makes only the folder. The id is entered in Bob's "Config" by hand, since the
  // rename finds the cabinet through it.
  GetChildObject(UserRecord(bob_), "Config", 0, "Object")->SetPropertyInt("PrivateCabinet", id);

  Next(ann_);
  EXPECT_EQ(ErrorOf([&] { ::RenamePrivateCabinetFolder(bob_, "Robert"); }), 10103);
  Next(ann_);
  // The office is fetched again after Next, and the password has to be assumed anew: the refusal
  // just above shows that it did not carry over.
  dynamic_cast<CGroupwareOffice*>(root_.get())->GetAdminAccess().AssumePasswordGiven();
  ::RenamePrivateCabinetFolder(bob_, "Robert");
  EXPECT_EQ(Text(Folder(id), "Name"), "Robert (private)");
}

TEST_F(CabinetFoldersTest, ModifyRenamesAndLogsOnlyARealChangeAndLeavesUnnamedFolders) {
  const int32_t id = AddCabinetFolder("Plans", "", 0);
  // Only the memo changes, so no log entry is due. The next call differs in letter case alone and
  // gives the single "Rename".
  EXPECT_EQ(ModifyCabinetFolder(id, "Plans", "new memo", 0), 1);
  EXPECT_EQ(ModifyCabinetFolder(id, "plans", "new memo", 0), 1);
  EXPECT_EQ(LogCommands(id), (std::vector<std::string>{"Create", "Rename"}));
  EXPECT_EQ(Text(Folder(id), "Memo"), "new memo");
  EXPECT_EQ(ErrorOf([&] { ModifyCabinetFolder(id, " ", "", 0); }), 10204);

  const int32_t top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  // Id 0 reaches the root. Like the group's top folder it has no name of its own, so the call
  // answers 0 and writes nothing.
  EXPECT_EQ(ModifyCabinetFolder(0, "Root", "", 0), 0);
  EXPECT_EQ(ModifyCabinetFolder(top, "Top", "", 0), 0);
  EXPECT_TRUE(Folder(top)->GetOwnName().IsEmpty());

  CScriptObject* entry = GetObjectCollection(Folder(id)->GetObject("Logs"))->GetTail();
  EXPECT_EQ(Text(entry, "FolderName"), "plans");
  EXPECT_EQ(Text(entry, "Name"), "Ann");
  EXPECT_EQ(entry->GetProperty("UID").AsInt(), ann_);
  EXPECT_EQ(entry->GetProperty("TimeStamp").GetType(), CValue::kTimeStamp);
  // A null `data` leaves the property out of the entry instead of storing an empty text.
  EXPECT_EQ(entry->GetProperty("Data").GetType(), CValue::kNull);
}

TEST_F(CabinetFoldersTest, MovesRefuseLoopsAndEntryIntoPrivateCabinetsAndChangeNothing) {
  const int32_t a = AddCabinetFolder("A", "", 0);
  // below[0] lies under A and below[1] under below[0].
  const std::vector<int32_t> below = Chain(a, 2);
  const int32_t own = AddCabinetFolderEx("Ann (private)", "", 0, ann_);
  // The walk up from below[1] passes below[0] and reaches A, so the move would close a loop.
  EXPECT_EQ(ErrorOf([&] { ModifyCabinetFolder(a, "A2", "", below[1]); }), 10103);
  EXPECT_EQ(ErrorOf([&] { ModifyCabinetFolder(a, "A2", "", a); }), 10103);
  // The refused calls asked for "A2" as well; the old name shows that the checks ran before
  // anything was written.
  EXPECT_EQ(Text(Folder(a), "Name"), "A");
  EXPECT_EQ(ModifyCabinetFolder(below[1], "L2", "", below[0]), 1) << "its own parent: no move";
  Next(ann_);
  EXPECT_EQ(ErrorOf([&] { ModifyCabinetFolder(below[0], "c", "", below[1]); }), 10103);
  // Ann owns the target, so her rights are not the obstacle: A's parent has no owner and the
  // target has one, which is refused for everybody.
  EXPECT_EQ(ErrorOf([&] { ModifyCabinetFolder(a, "A", "", own); }), 10103);
  EXPECT_EQ(ErrorOf([&] { ModifyCabinetFolder(a, "A", "", 9999); }), 501);
  EXPECT_EQ(ParentId(below[0]), a);
  EXPECT_EQ(ParentId(a), cabinet::GetCabinetRoot()->GetId());

  // Moving below the root takes its real id, because 0 as the new parent means no move.
  EXPECT_EQ(ModifyCabinetFolder(below[1], "L2", "", cabinet::GetCabinetRoot()->GetId()), 1);
  EXPECT_EQ(ParentId(below[1]), cabinet::GetCabinetRoot()->GetId());
}

TEST_F(CabinetFoldersTest, LeavingAPrivateCabinetClearsTheOwnerInTheWholeSubtree) {
  const int32_t own = AddCabinetFolderEx("Ann (private)", "", 0, ann_);
  // Fourteen levels, each taking Ann as owner from the one above, so a clearing that stopped part
  // of the way down would show.
  const std::vector<int32_t> deep = Chain(own, 14);
  const int32_t shared = AddCabinetFolder("Shared", "", 0);
  EXPECT_EQ(Owner(deep[13]), ann_);
  EXPECT_EQ(ModifyCabinetFolder(deep[0], "L1", "", shared), 1);
  Next(bob_);
  for (int32_t id : deep) EXPECT_EQ(Owner(id), -1) << "folder " << id;
  // Only the folders from deep[0] down were moved; the cabinet they left keeps its owner.
  EXPECT_EQ(Owner(own), ann_);
  EXPECT_EQ(ParentId(deep[0]), shared);
  EXPECT_EQ(Text(Folder(deep[13]), "DenyFull"), "") << "shared now: open to Bob";

  // Between two owners' cabinets the subtree takes the new owner.
  Next(ann_);
  // Made by Ann but owned by Cid, so Ann needs a grant before she can move anything into it. Cid
  // gives it in the next request, as the list may be changed only with full rights.
  const int32_t other = AddCabinetFolderEx("Cid's", "", 0, cid_);
  const int32_t moving = AddCabinetFolder("Moving", "", own);
  const int32_t under = AddCabinetFolder("Under", "", moving);
  CNameValueList parameters;
  parameters.AddNamed(std::to_string(ann_).c_str())->value.SetInt(100);
  Next(cid_);
  cabinet::SetCabinetFolderAccess(other, parameters);
  Next(ann_);
  EXPECT_EQ(ModifyCabinetFolder(moving, "Moving", "", other), 1);
  // "Under" was not named in the move; it changes owner from Ann to Cid as part of the subtree.
  EXPECT_EQ(Owner(under), cid_);
}

TEST_F(CabinetFoldersTest, DeleteRemovesOnlyAnEmptyFolderAndNeedsFullRights) {
  const int32_t parent = AddCabinetFolder("Parent", "", 0);
  const int32_t child = AddCabinetFolder("Child", "", parent);
  const int32_t with_file = AddCabinetFolder("WithFile", "", 0);
  AddFile(with_file, "doc", "doc.txt");
  EXPECT_FALSE(cabinet::DeleteCabinetFolder(parent));
  EXPECT_FALSE(cabinet::DeleteCabinetFolder(with_file));
  EXPECT_TRUE(Exists(parent));
  EXPECT_TRUE(Exists(with_file));
  // This folder is empty too, so it is the missing name that keeps it, not its contents.
  const int32_t top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  EXPECT_FALSE(cabinet::DeleteCabinetFolder(top)) << "a group's top folder stays";
  EXPECT_TRUE(Exists(top));

  const int32_t own = AddCabinetFolderEx("Ann (private)", "", 0, ann_);
  Next(bob_);
  EXPECT_EQ(ErrorOf([&] { cabinet::DeleteCabinetFolder(own); }), 10103);
  // Bob did not make this folder, but it is shared and no access list limits it, so he has full
  // rights.
  EXPECT_TRUE(cabinet::DeleteCabinetFolder(child));
  Next(bob_);
  EXPECT_FALSE(Exists(child));
  // The same folder was refused above; with its only subfolder gone it counts as empty.
  EXPECT_TRUE(cabinet::DeleteCabinetFolder(parent));
}

TEST_F(CabinetFoldersTest, AccessListNeedsFullRightsAndRulesTheSubtreeAtOnce) {
  const int32_t reports = AddCabinetFolder("Reports", "", 0);
  const std::vector<int32_t> deep = Chain(reports, 3);
  // Asked before the list changes so that an answer is already remembered; the second question in
  // the same request then shows that it was dropped.
  EXPECT_EQ(Folder(deep[2])->IsDenied(CAccess::kFull, bob_), 0);
  CNameValueList parameters;
  parameters.AddNamed("FID")->value.SetInt(reports);
  parameters.AddNamed(std::to_string(ann_).c_str())->value.SetInt(100);
  EXPECT_EQ(cabinet::SetCabinetFolderAccess(reports, parameters), 1);
  EXPECT_EQ(Folder(deep[2])->IsDenied(CAccess::kFull, bob_), 1) << "looked up again";
  Next(bob_);
  EXPECT_EQ(ErrorOf([&] { cabinet::SetCabinetFolderAccess(reports, parameters); }), 10103);
  // The list sits on "Reports", three levels above this folder, and still decides who may add
  // below it.
  EXPECT_EQ(ErrorOf([&] { AddCabinetFolder("x", "", deep[2]); }), 10103);
}

TEST_F(CabinetFoldersTest, LogsNameTheSystemWithNobodyAndFilesInPlaceOfTheFolder) {
  const int32_t id = AddCabinetFolder("Docs", "", 0);
  const int32_t file = AddFile(id, "Minutes", "minutes.txt")->GetId();
  Next(0);
  CScriptObject* entry =
      cabinet::AddFolderFileLog(Folder(id), cabinet::GetCabinetFile(file), "FileRemove", "why");
  EXPECT_EQ(Text(entry, "Name"), "System");
  EXPECT_EQ(entry->GetProperty("UID").AsInt(), 0);
  EXPECT_EQ(Text(entry, "Subject"), "Minutes");
  EXPECT_EQ(Text(entry, "FileName"), "minutes.txt");
  EXPECT_EQ(Text(entry, "Data"), "why");
  EXPECT_EQ(entry->GetProperty("FolderName").GetType(), CValue::kNull);
  EXPECT_EQ(LogCommands(id), (std::vector<std::string>{"Create", "FileRemove"}));

  // The folder's own name is empty, yet the entry shows the group's name, because the log reads
  // "Name" and not GetOwnName.
  const int32_t top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  EXPECT_EQ(Text(cabinet::AddFolderLog(Folder(top), "Create", nullptr), "FolderName"), "Sales");
}

}  // namespace
