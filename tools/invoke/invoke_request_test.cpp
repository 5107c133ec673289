#include "tools/invoke/invoke_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/credentials/cookie_scrambler.h"
#include "framework/credentials/cookie_token.h"
#include "framework/files/file_paths.h"
#include "framework/files/uploaded_files.h"
#include "framework/module_api/module_commands.h"
#include "framework/office/instance_setup.h"
#include "framework/office/office.h"
#include "platform/files/output_capture.h"
#include "store/base/md5_hex.h"
#include "store/base/scratch_dir.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// Commands that show what a command sees of the request.
class ProbeCommands : public CModuleCommands {
 public:
  // Results are handed back in the shared CValue::Result, so the next call overwrites them and the
  // caller must use them first. Param and Upload read the first argument and need one to be given.
  const CValue& Invoke(const char* name, CValueCollection* arguments) override {
    COffice* root = GetRoot();
    const int32_t count = arguments ? arguments->GetCount() : 0;
    if (NameEquals(name, "Args")) {
      std::string text;
      for (int32_t i = 0; i < count; ++i) {
        const CValue& value = arguments->Item(i);
        // Each argument is shown as its type number and its text, so 12 and text give
        // "1:12|8:text".
        text += (i ? "|" : "") + std::to_string(value.GetType()) + ":" + value.AsText();
      }
      return Text(text);
    }
    if (NameEquals(name, "Param")) {
      const CValue& value = GetRequestParameters().GetValue(arguments->Item(0).AsText());
      return Text(std::to_string(value.GetType()) + ":" + value.AsText());
    }
    if (NameEquals(name, "Who")) {
      if (!root->GetCurrentUser()) return CValue::Null;
      CValue::Result.SetInt(root->GetCurrentUserId());
      return CValue::Result;
    }
    if (NameEquals(name, "Mark")) {
      // The mark goes into Calendar, which has a database file of its own that CalendarMark can
      // read.
      root->GetObject("Calendar")->SetPropertyInt("Mark", 1);
      return CValue::Null;
    }
    if (NameEquals(name, "Admin")) {
      // If the administrator password is still needed, Access throws and nothing is returned.
      // Adding 1 turns the 0 of a passed check into a printed "1".
      CValue::Result.SetInt(root->Invoke("Access", arguments).AsInt() + 1);
      return CValue::Result;
    }
    if (NameEquals(name, "Upload")) {
      const CUploadedFile* file = GetRequestUploads().FindByName(arguments->Item(0).AsText());
      return Text(file ? std::string(file->value.AsText()) + ":" + std::to_string(file->GetSize())
                       : "none");
    }
    if (NameEquals(name, "Config")) {
      CValue::Result.SetObjectRef(root->GetObject("Config"));
      return CValue::Result;
    }
    if (NameEquals(name, "MarkThenFail")) {
      // The write comes before the throw, so there is a change that a failed run has to drop.
      root->GetObject("Calendar")->SetPropertyInt("Mark", 1);
      throw 14001;
    }
    return CValue::Null;
  }

 private:
  static const CValue& Text(const std::string& text) {
    CValue::Result.SetText(text.c_str());
    return CValue::Result;
  }
};
TCommandFactory<ProbeCommands> probe_factory("ToDo");

std::string Md5(const std::string& text) {
  std::string hex;
  GetMD5Hex(hex, text.data(), static_cast<int32_t>(text.size()));
  return hex;
}

class InvokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = scratch_.Path("instance");
    std::string error;
    // A fatal failure in SetUp keeps the test body from running on an instance that is only half
    // laid out.
    ASSERT_TRUE(InitInstance(instance_, &error)) << error;
    ASSERT_TRUE(AddUser(instance_, {"ann", "Ann", "pw"}, &ann_, &error)) << error;
  }
  // Runs the tool; its output, and its status in `status`.
  std::string Run(std::vector<std::string> words, int* status = nullptr) {
    // The instance goes first, so the tests pass only the words that matter to them.
    words.insert(words.begin(), {"--instance", instance_});
    platform::OutputCapture output(true);
    const int code = RunInvokeTool(words);
    if (status) *status = code;
    return output.Take();
  }
  int32_t CalendarMark() {
    // The file is opened afresh and read-only, so only committed data is seen; a mark that was
    // never set reads as 0.
    CObjectDatabase database;
    EXPECT_TRUE(database.Open(InstanceDatabasePath(instance_, "Calendar"),
                              CObjectDatabase::kModeReadOnly));
    return database.GetRootObject("Calendar")->GetProperty("Mark").AsInt();
  }

  ScratchDir scratch_;
  std::string instance_;
  int32_t ann_ = 0;
};

TEST_F(InvokeTest, WordsBecomeArgumentsAndParameters) {
  int status = -1;
  // The types are 1 for an integer, 5 for a date and 8 for text. "x=1" is absent because it became
  // a parameter, while --arg keeps "a=b" as an argument.
  EXPECT_EQ(Run({"ToDo", "Args", "12", "da.2024.1.31", "text", "--arg", "a=b", "x=1"}, &status),
            "1:12|5:da.2024.1.31|8:text|8:a=b\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run({"ToDo", "Param", "x", "x=12"}), "1:12\n");
  EXPECT_EQ(Run({"ToDo", "Param", "when", "when=da.2024.1.31"}), "5:da.2024.1.31\n");
  EXPECT_EQ(Run({"ToDo", "Config"}), "object 3\n");
  // The probe returns null for a name it does not know.
  EXPECT_EQ(Run({"ToDo", "Nothing"}), "") << "null prints nothing";
}

TEST_F(InvokeTest, UsersCookiesAndAdministrator) {
  EXPECT_EQ(Run({"ToDo", "Who"}), "");
  EXPECT_EQ(Run({"--user", std::to_string(ann_), "ToDo", "Who"}), std::to_string(ann_) + "\n");
  int status = -1;
  // The user is looked up only after the words were accepted, so this is a failed command with
  // status 1 and not wrong use.
  EXPECT_EQ(Run({"--user", "9999", "ToDo", "Who"}, &status), "ERROR no user 9999\n");
  EXPECT_EQ(status, 1);

  std::string token;
  ASSERT_TRUE(MakeCookieToken(CFilePaths(instance_), Md5("pw"), &token));
  std::string cookie;
  int32_t start = -1;
  // The login cookie is the user id, a colon, the token and another colon, scrambled as a whole.
  // The token is made from the digest of the password, not from the password itself.
  ScrambleCookieValue(cookie, (std::to_string(ann_) + ":" + token + ":").c_str(), start);
  EXPECT_EQ(Run({"--cookie", "Login=" + cookie, "ToDo", "Who"}), std::to_string(ann_) + "\n");

  // Neither run below gives this password: the first is sent to the LoginAdmin page, the second
  // passes through --admin alone.
  ScratchDir::WriteAll(instance_ + "/qrv4v2/data/admin", Md5("admin") + "\r\n");
  EXPECT_EQ(Run({"ToDo", "Admin", "Admin"}), "ERROR LoginAdmin\n");
  EXPECT_EQ(Run({"--admin", "ToDo", "Admin", "Admin"}), "1\n") << "passed";
}

TEST_F(InvokeTest, CommitsLikeARequest) {
  Run({"ToDo", "Mark"});
  EXPECT_EQ(CalendarMark(), 0) << "a GET writes no shared module";
  int status = -1;
  EXPECT_EQ(Run({"--post", "ToDo", "MarkThenFail"}, &status), "ERROR 14001\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(CalendarMark(), 0) << "a failure commits nothing";
  // This last run shows that the mark can be committed at all; without it, the zeros above would
  // prove little.
  Run({"--post", "ToDo", "Mark"});
  EXPECT_EQ(CalendarMark(), 1);
}

TEST_F(InvokeTest, FilesAndWrongUse) {
  ScratchDir::WriteAll(scratch_.Path("notes.txt"), "twelve bytes");
  // The command sees the file name without its directory, and the size 12 shows that the multipart
  // framing added nothing to the content.
  EXPECT_EQ(Run({"--post", "--file", "doc=" + scratch_.Path("notes.txt"), "ToDo", "Upload", "doc"}),
            "notes.txt:12\n");
  // In order: no command, a file without --post, a user id that is no number, an unknown option,
  // and --arg ahead of the command. The parser refuses them all, so "/nowhere" is never opened.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"ToDo"},
                                             {"--file", "doc=/nowhere", "ToDo", "Upload"},
                                             {"--user", "x", "ToDo", "Who"},
                                             {"--bogus", "ToDo", "Who"},
                                             {"--arg", "v", "ToDo", "Who"}}) {
    int status = -1;
    Run(words, &status);
    EXPECT_EQ(status, 2) << words[0];
  }
  platform::OutputCapture output(true);
  // Run would put the existing instance first, so the tool is called directly with a directory
  // that does not exist.
  EXPECT_EQ(RunInvokeTool({"--instance", scratch_.Path("missing"), "ToDo", "Who"}), 2);
}

}  // namespace
