// The System commands inside a request: office settings, the administrator
// access list and password, links and their import, the request services.
#include "modules/admin/system_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/files/uploaded_files.h"
#include "framework/groupware/module_test_support.h"
#include "framework/office/admin_access.h"
#include "modules/admin/link_url.h"
#include "platform/files/file.h"
#include "store/objects/object_collection.h"
#include "store/values/value_collection.h"

namespace {

// Gives each test two office users and a request that may change the office. A test calls
// NewAdminRequest again to finish the request before it, which writes its changes and runs its
// queued files, and then checks what was really stored.
class SystemCommandsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ann_ = AddOfficeUser("ann", "Ann");
    bob_ = AddOfficeUser("bob", "Bob");
    NewAdminRequest();
  }
  // A POST that writes "Office", by somebody who gave the administrator
  // password.
  void NewAdminRequest() {
    // Has to come first: the parameter, the open mode and the password mark below belong to the
    // new request, so they are set afresh each time.
    NewRequest();
    Param("rw", "1");
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    Admin().AssumePasswordGiven();
  }
  // The cast is unchecked and relies on "QVAdmin" being the root object's CAdminAccess.
  CAdminAccess& Admin() { return *static_cast<CAdminAccess*>(root_->GetObject("QVAdmin")); }
  // Returns the value itself, not a reference, because the next command overwrites the shared
  // result.
  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("System", command, arguments);
  }
  // The number of the error that the command throws, 0 when it passes.
  int Error(const char* command, std::initializer_list<std::string> arguments = {}) {
    return ErrorOf([&] { Run(command, arguments); });
  }
  // The page a command sends its caller to instead of acting ("" when it
  // acted).
  std::string RedirectOf(const char* command) {
    try {
      // The login page travels as a thrown std::string; anything else thrown is not caught here
      // and fails the test.
      Run(command);
    } catch (const std::string& page) {
      return page;
    }
    return "";
  }
  CScriptObject* Office() { return root_->GetObject("Office"); }
  // Puts one file into the request as if a form had sent it; the file takes up the whole body.
  void Upload(const std::string& field, const std::string& file_name, const std::string& bytes) {
    CUploadedFiles& uploads = GetRequestUploads();
    std::memcpy(uploads.AllocateBody(bytes.size()), bytes.data(), bytes.size());
    CUploadedFile* file = uploads.AddNew();
    file->name = field;
    file->value = file_name.c_str();
    file->content_type = "image/png";
    file->start = 0;
    // The end is the position of the last byte, not the one after it: the nine bytes of
    // "PNG-BYTES" run from 0 to 8.
    file->end = static_cast<int32_t>(bytes.size()) - 1;
  }
  std::string StoredFile(const std::string& relative) const {
    std::ifstream in(instance_ + "/qrv4v2/file/" + relative, std::ios::binary);
    // A missing file gets a text of its own, so that it cannot be mistaken for an empty one.
    if (!in) return "(none)";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  CObjectCollection* Links() {
    CScriptObject* bookmark = root_->GetObject("Bookmark");
    // Null until "Bookmark" exists, which lets a test tell that no link was ever made.
    return bookmark ? GetObjectCollection(bookmark->GetObject("Links")) : nullptr;
  }

  int32_t ann_ = 0;
  int32_t bob_ = 0;
};

TEST_F(SystemCommandsTest, CompanyInformationAndItsLogo) {
  // The name is blank, so the "Yomi" text takes its place; the check below finds "abc" as the
  // name.
  Params({{"Name", "   "}, {"Yomi", "abc"}, {"Tel", "0123"}});
  Upload("ImageFile", "logo.png", "PNG-BYTES");
  Param("Delete", "1");
  Run("SetCompanyInformation");
  // The logo is stored in the directory "Office" under the office's id, without its own name or
  // extension.
  const int32_t office_id = Office()->GetId();
  EXPECT_STREQ(Office()->GetProperty("Name").AsText(), "abc");
  EXPECT_STREQ(Office()->GetProperty("ImageFile").AsText(), "logo.png");
  NewAdminRequest();
  EXPECT_EQ(StoredFile("Office/" + std::to_string(office_id)), "PNG-BYTES") << "the upload wins";

  Params({{"Name", "Acme"}});
  // The helper sends "image/png" for this file too, so the refusal cannot come from the content
  // type.
  Upload("ImageFile", "logo.txt", "text");
  EXPECT_EQ(Error("SetCompanyInformation"), 14002);
  EXPECT_STREQ(Office()->GetProperty("Name").AsText(), "abc") << "nothing changed";

  NewAdminRequest();
  // "Delete" is empty here and still removes the logo: being present is enough.
  Params({{"Name", "Acme"}, {"Delete", ""}});
  Run("SetCompanyInformation");
  EXPECT_TRUE(Office()->GetProperty("ImageFile").IsEmpty());
  NewAdminRequest();
  EXPECT_EQ(StoredFile("Office/" + std::to_string(office_id)), "(none)");
}

TEST_F(SystemCommandsTest, ChangesNeedTheAdministratorAndAWritableOffice) {
  // With this file in place the check asks for the password. The request below comes from
  // NewRequest and not from NewAdminRequest, so that no password counts as given and the commands
  // redirect.
  std::ofstream(instance_ + "/qrv4v2/data/admin", std::ios::binary)
      << "0cc175b9c0f1b6a831c399e269772661\r\n";
  NewRequest();
  Param("rw", "1");
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  Param("Name", "Intranet");
  Param("URL", "http://intranet/");
  Param("OfficeZone", "UTC0");
  for (const char* command : {"AddLink", "SetOfficeTimeZone"}) {
    EXPECT_EQ(RedirectOf(command), "LoginAdmin") << command;
  }
  // The redirect has to come before any work: neither the "Bookmark" object nor a zone may be left
  // behind.
  EXPECT_EQ(Links(), nullptr);
  EXPECT_EQ(root_->GetObject("Config")->GetProperty("TimeZone").GetType(), CValue::kNull);

  // Without rw=1 the Office database is not written at the end.
  NewRequest();
  Admin().AssumePasswordGiven();
  Params({{"Name", "Intranet"}, {"URL", "http://intranet/"}});
  EXPECT_EQ(Error("AddLink"), 403);
  Params({{"SupportName", "x"}});
  EXPECT_EQ(Error("SetSupportUser"), 403);
}

TEST_F(SystemCommandsTest, TheAccessListCannotShutOutWhoSetsIt) {
  LogIn(ann_);
  const std::string path = Admin().GetFilePath();
  std::ifstream before_file(path, std::ios::binary);
  std::stringstream before;
  before << before_file.rdbuf();
  // Ann is logged in but lists only Bob, which would shut her out.
  Param("UID", std::to_string(bob_));
  EXPECT_EQ(Error("SetAdminUser"), 14103);
  std::ifstream after_file(path, std::ios::binary);
  std::stringstream after;
  after << after_file.rdbuf();
  EXPECT_EQ(after.str(), before.str());

  // "All", or the user's own id, passes.
  NewAdminRequest();
  LogIn(ann_);
  Params({{"UID", std::to_string(bob_)}, {"All", "1"}});
  EXPECT_EQ(Error("SetAdminUser"), 0);
  NewAdminRequest();
  LogIn(ann_);
  Params({{"UID", std::to_string(bob_)}, {"UID", std::to_string(ann_)}});
  EXPECT_EQ(Error("SetAdminUser"), 0);
  NewAdminRequest();
  // Read back from the file in a new request; the ids stand in the order they were sent, Bob
  // before Ann.
  Admin().Load();
  EXPECT_EQ(Admin().GetIds(), (std::vector<int32_t>{bob_, ann_}));
}

TEST_F(SystemCommandsTest, AListedGroupKeepsItsMemberIn) {
  NewRequest();
  int32_t staff = 0;
  std::string error;
  ASSERT_TRUE(AddGroup(instance_, "Staff", {"ann"}, &staff, &error)) << error;
  NewAdminRequest();
  LogIn(ann_);
  // Only the group's id is sent. Ann's own id is missing, so it is her membership alone that lets
  // the list pass.
  Param("UID", std::to_string(staff));
  EXPECT_EQ(Error("SetAdminUser"), 0);
  NewAdminRequest();
  Admin().Load();
  EXPECT_EQ(Admin().GetIds(), (std::vector<int32_t>{staff}));
}

TEST_F(SystemCommandsTest, ThePasswordForm) {
  Admin().Load();
  const std::string digest = Admin().GetDigest();
  struct Case {
    const char* password;
    const char* retype;
    int error;
    // The digest is compared with the one read at the start and not renewed between cases, so the
    // case that changes it has to stay last.
    bool changed;
  } cases[] = {
      {"***************", "---------------", 0, false},
      {"one", "two", 10203, false},
      {nullptr, "x", 10201, false},
      {"new secret", "new secret", 0, true},
  };
  for (const Case& c : cases) {
    NewAdminRequest();
    // A null password leaves the parameter out altogether, which is another error (10201) than a
    // mismatch (10203).
    if (c.password != nullptr) Params({{"Password", c.password}});
    Params({{"Retype", c.retype}});
    EXPECT_EQ(Error("SetAdminPassword"), c.error) << c.retype;
    // A further request, so that the digest comes from the file and not from the object the
    // command worked on.
    NewAdminRequest();
    Admin().Load();
    EXPECT_EQ(Admin().GetDigest() != digest, c.changed) << c.retype;
  }
}

TEST_F(SystemCommandsTest, SupportUsersAndContact) {
  // Two of the four count: "8" has no value and "x9" is no number. The order is that of the
  // request, 12 before 7, not sorted.
  Params({{"12", "on"}, {"7", "on"}, {"8", ""}, {"x9", "on"}});
  Run("SetSupportUser");
  NewAdminRequest();
  CScriptObject* support = root_->GetObject("Config")->GetObject("Support");
  CValueCollection* users = GetValueCollection(support->GetObject("UIDs"));
  ASSERT_NE(users, nullptr);
  ASSERT_EQ(users->GetCount(), 2);
  EXPECT_EQ(users->GetAt(0).AsInt(), 12);
  EXPECT_EQ(users->GetAt(1).AsInt(), 7);
  // Without a ticked user the list becomes empty; it is replaced, not added to.
  Run("SetSupportUser");
  NewAdminRequest();
  support = root_->GetObject("Config")->GetObject("Support");
  EXPECT_EQ(GetValueCollection(support->GetObject("UIDs"))->GetCount(), 0);

  Params({{"Name", " "}});
  EXPECT_EQ(Error("SetSupportInformation"), 10204);
  NewAdminRequest();
  Params({{"Name", "Help desk"}, {"Ver", "2.0"}, {"WebServer", "zws"}});
  Run("SetSupportInformation");
  support = root_->GetObject("Config")->GetObject("Support");
  EXPECT_STREQ(support->GetProperty("Name").AsText(), "Help desk");
  // "Ver" is kept apart from the contact's own fields, as "Version" of the "Hidden" object.
  EXPECT_STREQ(support->GetObject("Hidden")->GetProperty("Version").AsText(), "2.0");
}

// The office's zone is what users without one of their own see: a text the
// conversions refuse is an error, not a zone nobody ever gets.
TEST_F(SystemCommandsTest, TheOfficesZoneTakesOnlyAZoneText) {
  struct Case {
    const char* zone;
    int error;
  } cases[] = {{"JST-9", 0},          {"Pacific/Auckland", 0}, {"CET-1CEST,M3.5.0,M10.5.0/3", 0},
               {" ", 10204},          {"9", 8193},             {"JST-9AB", 8194},
               {"Europe/Berln", 8193}, {"CET-1CEST,M3.5.0,M13.5.0", 8193}};
  // The cases build on each other through the stored office: the refused ones come after the
  // accepted ones, so the check at the end shows that none of them replaced the last good zone.
  for (const Case& c : cases) {
    NewAdminRequest();
    Param("OfficeZone", c.zone);
    EXPECT_EQ(Error("SetOfficeTimeZone"), c.error) << c.zone;
  }
  // The last text taken stays, whole.
  EXPECT_STREQ(root_->GetObject("Config")->GetProperty("TimeZone").AsText(), "CET-1CEST,M3.5.0,M10.5.0/3");
}

TEST_F(SystemCommandsTest, LinksTakeOnlyWebAndMailAddresses) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://intranet/", true},   {"HTTPS://x", true},          {"ftp://files", true},
      {"mailto:desk@example.org", true}, {"/scripts/qrv4.exe?page=X", true}, {"wiki/page:1", true},
      {"javascript:alert(1)", false}, {" JavaScript:x", false},  {"java\tscript:x", false},
      {"data:text/html,x", false},  {"", false},                 {"   ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(admin::IsAllowedLinkUrl(c.url), c.allowed) << c.url;

  Params({{"Name", "Intranet"}, {"URL", "javascript:alert(1)"}});
  EXPECT_EQ(Error("AddLink"), 10204);
  NewAdminRequest();
  Params({{"Name", "Intranet"}, {"URL", "http://intranet/"}, {"Memo", "m"}});
  const int32_t id = Run("AddLink").AsInt();
  EXPECT_GT(id, 0);
  NewAdminRequest();
  // The check holds for changes too; otherwise a link could be added with a good address and then
  // turned into a bad one.
  Params({{"ID", std::to_string(id)}, {"Name", "Intranet"}, {"URL", "data:x"}});
  EXPECT_EQ(Error("ModifyLink"), 10204);
  NewAdminRequest();
  // The address is a good one, so the 501 can come just from the unknown id.
  Params({{"ID", "99999"}, {"Name", "x"}, {"URL", "http://x/"}});
  EXPECT_EQ(Error("ModifyLink"), 501);
}

TEST_F(SystemCommandsTest, TheLinkImportUpdatesOnlyALinkOfTheSameNameAndAddress) {
  std::filesystem::create_directories(instance_ + "/qrv4v2/file/Office");
  // Puts the file where an "Upload" to "Office" and "Link" would have stored it, so the import is
  // tested without one.
  std::ofstream(instance_ + "/qrv4v2/file/Office/Link", std::ios::binary)
      << "Name,URL,Memo\r\n"
         "Wiki,http://wiki/,first\r\n"
         "Wiki,http://wiki/,later\r\n"
         "Wiki,http://other/,second\r\n"
         " ,http://x/,blank\r\n"
         "Evil,javascript:alert(1),x\r\n";
  Param("ItemName", "1");
  // Of the five rows after the titles, the first and third make links and the second updates the
  // first one's memo; the blank name and the script address are left out.
  EXPECT_EQ(Run("ImportLinkCSV").AsInt(), 2);
  NewAdminRequest();
  CObjectCollection* links = Links();
  ASSERT_NE(links, nullptr);
  ASSERT_EQ(links->GetCount(), 2);
  EXPECT_STREQ(links->GetHead()->GetProperty("Memo").AsText(), "later");
  EXPECT_STREQ(links->GetTail()->GetProperty("URL").AsText(), "http://other/");
}

TEST_F(SystemCommandsTest, ZoneConversionsAndRequestServices) {
  SetServerTimeZone("UTC0");
  // In this notation the sign is reversed: JST-9 is nine hours ahead of UTC, so midnight on the
  // server is 9:00 in the session.
  SetSessionTimeZone("JST-9");
  // Made a std::string so that the texts are compared and not two pointers.
  EXPECT_EQ(std::string(Run("GetLocalDateTime", {"dt.2024.1.1.0.0.0"}).AsText()),
            Value("dt.2024.1.1.9.0.0").AsText());
  EXPECT_EQ(std::string(Run("GetServerDateTime", {"dt.2024.1.1.9.0.0"}).AsText()),
            Value("dt.2024.1.1.0.0.0").AsText());
  // A date takes its time from the second argument; without one, nothing.
  EXPECT_EQ(Run("GetLocalDateTime", {"da.2024.1.1", "tm.23.0.0"}).AsDateTime().date.day, 2);
  EXPECT_FALSE(Run("GetLocalDateTime", {"da.2024.1.1"}).AsDateTime().IsValid());
  EXPECT_EQ(Run("GetLocalDateTime", {"da.2024.1.1"}).GetType(), CValue::kDateTime);
  EXPECT_STREQ(Run("GetSessionTimeZone").AsText(), "JST-9");
  EXPECT_STREQ(Run("GetOsName").AsText(), "Not Implemented Yet");
  EXPECT_TRUE(Run("GetSystemIps").IsEmpty());
  const std::string joined = Run("GetSystemIps", {"12"}).AsText();
  EXPECT_EQ(joined.find(','), std::string::npos);

  EXPECT_EQ(Run("CloseDatabase", {"Nope"}).AsInt(), 0);
  EXPECT_TRUE(Run("InitStartMenu").IsEmpty());
  EXPECT_TRUE(Run("NoSuchCommand").IsEmpty());
  EXPECT_EQ(Error("Upload", {"File", "Office", "Link"}), 10302);
  // Nobody is logged in and there is no upload either; the per-user flag makes the missing login
  // (10102) come before the missing file (10302) of the line above.
  EXPECT_EQ(Error("Upload", {"File", "Office", "Link", "1"}), 10102);
}

TEST_F(SystemCommandsTest, ClosingOfficeOnAGetLogsTheUserOut) {
  NewRequest();
  // Must be a GET: in a POST the command answers 1 too but leaves the database open, and Ann would
  // stay logged in.
  program_.SetPost(0);
  LogIn(ann_);
  EXPECT_EQ(Run("CloseDatabase", {"Office"}).AsInt(), 1);
  EXPECT_EQ(root_->GetCurrentUser(), nullptr);
  EXPECT_EQ(root_->GetObject("Users"), nullptr);
}

TEST_F(SystemCommandsTest, TouchPersonalDatabaseOnlyProbes) {
  // Ann has no "Personal" database yet, so the probe finds nothing to open.
  EXPECT_EQ(Run("TouchPersonalDatabase", {std::to_string(ann_)}).AsInt(), 0);
  LogIn(ann_);
  // Asking for "Personal" as the logged-in user makes it; the next request lets go of it before it
  // is probed again.
  ASSERT_NE(root_->GetObject("Personal"), nullptr);
  NewAdminRequest();
  EXPECT_EQ(Run("TouchPersonalDatabase", {std::to_string(ann_)}).AsInt(), 1);
  EXPECT_TRUE(Run("TouchPersonalDatabase").IsEmpty());
}

}  // namespace
