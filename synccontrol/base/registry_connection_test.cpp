// The registry stand-in and the id counters over it, the connection to the
// desktop PIM stand-in and the server session's checks.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/http/http_client.h"
#include "platform/service/registry_store.h"
#include "syncclient/sync_http_session.h"
#include "synccontrol/base/activex_input_parameters.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/window_registry_mgr.h"

namespace synccontrol {
namespace {

namespace fs = std::filesystem;

// Owns a new directory for one test and removes it with all its contents at the end of the scope.
class TempDir {
 public:
  TempDir() {
    // An array and not a pointer to the literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/synccontrol-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that cannot be opened reads as an empty text, so a comparison with the expected contents
// fails instead of the test crashing.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(RegistryStoreTest, KeysAndValuesOnDisk) {
  TempDir dir;
  const platform::RegistryStore store(dir.path() + "/root");
  const char key[] = "Software\\Maker\\Product";
  EXPECT_FALSE(store.KeyExists(key));
  EXPECT_FALSE(store.SetDword(key, "A", 1)) << "no key yet";
  ASSERT_TRUE(store.CreateKey(key));
  EXPECT_TRUE(fs::is_directory(dir.path() + "/root/Software/Maker/Product"));
  // A value that uses all eight hex digits; the 7 below shows that short ones are padded with
  // zeros in the file.
  EXPECT_TRUE(store.SetDword(key, "Count", 0x1234abcd));
  EXPECT_TRUE(store.SetDword(key, "Other", 7));
  uint32_t value = 0;
  ASSERT_TRUE(store.QueryDword(key, "Count", &value));
  EXPECT_EQ(value, 0x1234abcdu);
  EXPECT_FALSE(store.QueryDword(key, "Missing", &value));
  const std::string values_file = dir.path() + "/root/Software/Maker/Product/values";
  EXPECT_EQ(ReadFile(values_file), "Count=dword:1234abcd\nOther=dword:00000007\n");

  // Lines it does not understand survive a rewrite.
  std::ofstream(values_file, std::ios::app) << "Name=\"a text\"\nbad=dword:xyz\n";
  // The delete rewrites the file: the lines not understood come first, in their old order, and the
  // remaining values follow.
  EXPECT_TRUE(store.DeleteValue(key, "Other"));
  EXPECT_FALSE(store.DeleteValue(key, "Other"));
  EXPECT_EQ(ReadFile(values_file), "Name=\"a text\"\nbad=dword:xyz\nCount=dword:1234abcd\n");

  // An empty key, a parent step, an empty part, a forward slash, a single dot and a control
  // character: each is refused, and KeyDirectory answers an empty path for it.
  for (const char* bad_key : {"", "Software\\..\\x", "a\\\\b", "a/b", ".", "a\\b\x01"}) {
    EXPECT_FALSE(store.CreateKey(bad_key)) << bad_key;
    EXPECT_EQ(store.KeyDirectory(bad_key), "") << bad_key;
  }
  // An equals sign or a line break in a name would make its "name=dword:" line in the values file
  // ambiguous.
  for (const char* bad_name : {"", "a=b", "a\nb"}) EXPECT_FALSE(store.SetDword(key, bad_name, 1)) << bad_name;
}

TEST(WindowRegistryMgrTest, CountersOnAFreshKeyAndARemovedValue) {
  TempDir dir;
  CWindowRegistryMgr manager(dir.path());
  int id = 0;
  ASSERT_EQ(manager.NextAddressId(&id), S_OK);
  EXPECT_EQ(id, 2) << "the key is created with 1";
  ASSERT_EQ(manager.NextAddressId(&id), S_OK);
  EXPECT_EQ(id, 3);
  uint32_t stored = 0;
  ASSERT_TRUE(manager.store().QueryDword(kFenwarpKeyPath, kAddressIdValueName, &stored));
  EXPECT_EQ(stored, 3u);
  // The address counter stands at 3 by now, so a 2 shows that the schedule counter was not moved
  // with it.
  ASSERT_EQ(manager.NextScheduleId(&id), S_OK);
  EXPECT_EQ(id, 2) << "the counters are independent";

  ASSERT_TRUE(manager.store().DeleteValue(kFenwarpKeyPath, kAddressIdValueName));
  ASSERT_EQ(manager.NextAddressId(&id), S_OK);
  EXPECT_EQ(id, 1) << "a missing value counts as 0";

  // The whole key removed: made again with both counters at 1.
  fs::remove_all(dir.path() + "/Software");
  // Starts again from the 1 of a fresh key, unlike the single removed value above, which counted
  // from 0.
  ASSERT_EQ(manager.NextScheduleId(&id), S_OK);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(manager.NextAddressId(nullptr), E_POINTER);
}

TEST(WindowRegistryMgrTest, AnIdThatCannotBeStoredIsNotHandedOut) {
  TempDir dir;
  CWindowRegistryMgr manager(dir.path());
  int id = 0;
  ASSERT_EQ(manager.NextAddressId(&id), S_OK);
  ASSERT_EQ(id, 2);
  // The new values file cannot be made (a directory sits in its place).
  const std::string blocker = manager.store().KeyDirectory(kFenwarpKeyPath) + "/.values.new";
  ASSERT_TRUE(fs::create_directory(blocker));
  // A value the counter never gives, to show that a failed call leaves the output untouched.
  id = -1;
  EXPECT_EQ(manager.NextAddressId(&id), E_FAIL);
  EXPECT_EQ(id, -1);
  fs::remove(blocker);
  ASSERT_EQ(manager.NextAddressId(&id), S_OK);
  EXPECT_EQ(id, 3) << "the id not stored is handed out now, once";
}

// Both children draw from one address counter at the same time and send their ids through a pipe
// each. An id handed out twice would make the set smaller than the number drawn.
TEST(WindowRegistryMgrTest, TwoProcessesDrawDifferentIds) {
  TempDir dir;
  { CWindowRegistryMgr prepare(dir.path()); }
  constexpr int kIds = 100;
  int pipes[2][2];
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    ASSERT_EQ(pipe(pipes[child]), 0);
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      close(pipes[child][0]);
      CWindowRegistryMgr manager(dir.path());
      for (int i = 0; i < kIds; ++i) {
        int id = 0;
        // A failed draw is sent as -1, which then shows up as the smallest id and fails the check
        // on the range.
        if (manager.NextAddressId(&id) != S_OK) id = -1;
        if (write(pipes[child][1], &id, sizeof id) != sizeof id) _exit(3);
      }
      // _exit skips the destructors and the test framework's own ending. A normal return would run
      // TempDir's destructor in the child and delete the directory the other process still uses.
      _exit(0);
    }
    // The parent has to give up its write end, or the read loop below would never see the end of
    // the pipe. Doing it before the next fork also keeps the second child from inheriting it.
    close(pipes[child][1]);
  }
  std::set<int> ids;
  int drawn = 0;
  for (int child = 0; child < 2; ++child) {
    int id;
    while (read(pipes[child][0], &id, sizeof id) == sizeof id) {
      ids.insert(id);
      ++drawn;
    }
    close(pipes[child][0]);
    int status = 0;
    waitpid(children[child], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(drawn, 2 * kIds);
  EXPECT_EQ(ids.size(), 2u * kIds);
  EXPECT_EQ(*ids.begin(), 2);
  // The first draw gives 2, so 200 draws end at 201. Together with the 200 distinct ids this shows
  // that no number was skipped.
  EXPECT_EQ(*ids.rbegin(), 2 * kIds + 1);
}

// Each step removes the variable that won before, which shows the order: FENWARP_REGISTRY_DIR as
// it stands, then XDG_CONFIG_HOME, then HOME with .config added.
TEST(WindowRegistryMgrTest, DefaultRootFollowsTheEnvironment) {
  setenv("FENWARP_REGISTRY_DIR", "/x/registry", 1);
  EXPECT_EQ(CWindowRegistryMgr::DefaultRoot(), "/x/registry");
  unsetenv("FENWARP_REGISTRY_DIR");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(CWindowRegistryMgr::DefaultRoot(), "/cfg/fenwarp/registry");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(CWindowRegistryMgr::DefaultRoot(), "/home/u/.config/fenwarp/registry");
}

// Uses its own CConnection instead of GetInstance, so was_open_, which is never cleared, starts
// false in each test.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() + "/contacts");
    fs::create_directory(dir_.path() + "/calendar");
    connection_.SetPimDirectories(dir_.path() + "/contacts", dir_.path() + "/calendar");
  }
  // Declared before the connection and so destroyed after it: the directories outlast the PIM
  // object that works on them.
  TempDir dir_;
  CConnection connection_;
};

TEST_F(ConnectionTest, ConnectShowsTheContactsMinimisedAndDisconnectQuits) {
  EXPECT_EQ(connection_.DisconnectOutlook(), E_FAIL) << "nothing connected";
  EXPECT_EQ(connection_.GetApplication(), nullptr);
  ASSERT_EQ(connection_.ConnectOutlook(), S_OK);
  // This second reference keeps the object alive after the connection releases it, so the test can
  // see below that it was quit.
  auto application = connection_.GetApplication();
  ASSERT_NE(application, nullptr);
  auto window = application->ActiveWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->WindowState(), 1);
  EXPECT_FALSE(connection_.WasOpen());
  EXPECT_EQ(connection_.DisconnectOutlook(), S_OK);
  EXPECT_EQ(connection_.GetApplication(), nullptr);
  EXPECT_THROW(application->ActiveWindow(), platform::pim::PimError) << "the PIM quit";

  // A PIM that shows a window already is left running.
  ASSERT_EQ(connection_.ConnectOutlook(), S_OK);
  // Connects again without a disconnect: the window opened by the first connect is now found, and
  // that sets the flag.
  ASSERT_EQ(connection_.ConnectOutlook(), S_OK);
  EXPECT_TRUE(connection_.WasOpen());
  application = connection_.GetApplication();
  EXPECT_EQ(connection_.DisconnectOutlook(), S_OK);
  EXPECT_NO_THROW(application->ActiveWindow());
  // The disconnect left the PIM running, so the test ends it itself.
  application->Quit();
}

// The child holds the PIM while the parent tries to connect. A byte through ready says that it is
// held, and closing done tells the child to quit.
TEST_F(ConnectionTest, ThreeAttemptsWhileAnotherProcessHoldsThePim) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    // Without this the child would keep a write end of done open itself, and its read loop would
    // never end.
    close(done[1]);
    auto application = platform::pim::Application::Create(dir_.path() + "/contacts", dir_.path() + "/calendar");
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(3);
    while (read(done[0], &byte, 1) > 0) {
    }
    application->Quit();
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char byte = 0;
  // Blocks until the child has its application object; connecting earlier could succeed and spoil
  // the test.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(connection_.ConnectOutlook(), E_FAIL);
  const std::string errors = testing::internal::GetCapturedStderr();
  close(done[1]);
  close(ready[0]);
  int status = 0;
  // Waits until the child has ended, so the connect at the end of the test cannot meet a PIM that
  // is still held.
  waitpid(child, &status, 0);
  int lines = 0;
  for (char c : errors) lines += c == '\n';
  // Each failed attempt writes one line, so the number of line breaks is the number of attempts.
  EXPECT_EQ(lines, CConnection::kConnectAttempts) << errors;
  EXPECT_NE(errors.find("Source: PIM store."), std::string::npos) << errors;
  EXPECT_EQ(connection_.GetApplication(), nullptr);

  // Once the other process let go, a connect succeeds.
  ASSERT_EQ(connection_.ConnectOutlook(), S_OK);
  EXPECT_EQ(connection_.DisconnectOutlook(), S_OK);
}

TEST_F(ConnectionTest, NoDirectoriesFail) {
  CConnection bare;
  // Both variables are cleared because empty directories fall back to them, and a set environment
  // would let the connect go ahead.
  unsetenv("FENWARP_CONTACTS_DIR");
  unsetenv("FENWARP_CALENDAR_DIR");
  testing::internal::CaptureStderr();
  EXPECT_EQ(bare.ConnectOutlook(), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No contacts or calendar directory"), std::string::npos);
}

// Needs the process-wide input parameters to hold no URL yet; the test after this one sets it.
TEST_F(ConnectionTest, ServerSessionNeedsAUrl) {
  EXPECT_EQ(connection_.CloseServerSession(), S_OK) << "no session object";
  syncclient::COfficeSession* session = connection_.GetServerSession();
  ASSERT_NE(session, nullptr);
  // The object is made once and the same pointer is given out until CloseServerSession deletes it.
  EXPECT_EQ(connection_.GetServerSession(), session);
  EXPECT_FALSE(session->IsOpen());
  EXPECT_EQ(session->timeout, 90000);
  EXPECT_EQ(session->retries, 1);
  EXPECT_EQ(session->remote, 0);
  EXPECT_EQ(connection_.OpenServerSession(), E_FAIL) << "no ServerUrl";
  EXPECT_FALSE(session->IsOpen());
  EXPECT_EQ(connection_.CloseServerSession(), S_OK);
}

TEST_F(ConnectionTest, ServerSessionIsLabelledWithTheLocaleCookie) {
  auto& parameters = CActivexInputParameters::GetInstance();
  const char16_t url[] = u"http://127.0.0.1:9/scripts/qrv4.exe";
  platform::BStr value(platform::SysAllocString(url));
  parameters.SetServerUrl(value.get());
  ASSERT_EQ(connection_.OpenServerSession(), S_OK);
  syncclient::COfficeSession* session = connection_.GetServerSession();
  ASSERT_TRUE(session->IsOpen());
  syncclient::CSyncHttpSession* library = session->FindSession();
  ASSERT_NE(library, nullptr);
  // The label and its number are joined without a separator.
  EXPECT_EQ(library->GetLabel(), "Fenwarp1");
  std::string locale;
  ASSERT_NE(library->GetHttpClient(), nullptr);
  EXPECT_TRUE(library->GetHttpClient()->GetCookie("lc", &locale));
  EXPECT_EQ(locale, "en_US.UTF-8");
  // The failed second open leaves the first session in place, so it still has to be closed.
  EXPECT_EQ(connection_.OpenServerSession(), E_FAIL) << "open already";
  EXPECT_EQ(connection_.CloseServerSession(), S_OK);

  // This URL is not empty, so it passes the first check in OpenServerSession and is refused by a
  // later step, on a session object made anew after the close.
  platform::BStr bad(platform::SysAllocString(u"ftp://127.0.0.1/x"));
  parameters.SetServerUrl(bad.get());
  EXPECT_EQ(connection_.OpenServerSession(), E_FAIL);
  EXPECT_FALSE(connection_.GetServerSession()->IsOpen());
  EXPECT_EQ(connection_.CloseServerSession(), S_OK);
}

}  // namespace
}  // namespace synccontrol
