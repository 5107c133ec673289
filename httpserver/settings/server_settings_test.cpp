/*
 * Runs the settings object against a real "zws.ini" in a temporary directory that ZWS_HOME names
 * for the length of one test. Most tests write the file as text, load a settings object and
 * compare its getters, its refusals or its unknown keys. The saving tests go the other way and
 * read the file back through CProfileFile, so that they check the text on disk and not the
 * object's memory. The fixture sets the directory up before a test builds its first settings
 * object, and tests share nothing.
 */
#include "httpserver/settings/server_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "httpserver/settings/profile_file.h"

namespace {

class ServerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string; the
    // name it makes is new for each test.
    std::string pattern = (std::filesystem::temp_directory_path() / "zwshomeXXXXXX").string();
    home_ = mkdtemp(pattern.data());
    // Only the variable gets a trailing "/"; home_ stays without one, so the expected paths below
    // are written as home_ + "/wwwroot".
    setenv("ZWS_HOME", (home_ + "/").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZWS_HOME");
    // remove_all accepts a directory that is already gone, as it is after
    // SaveTellsWhenNothingWasWritten.
    std::filesystem::remove_all(home_);
  }

  // Opening the file truncates it, so each call replaces the whole text; the temporary stream
  // closes at the end of the statement, so a Load that follows sees all of it.
  void WriteIni(const std::string& text) { std::ofstream(home_ + "/zws.ini") << text; }

  std::string home_;
};

TEST_F(ServerSettingsTest, NoFileGivesDefaultsWithScriptsAlias) {
  CServerSettings settings;
  EXPECT_EQ(settings.ini_path(), home_ + "/zws.ini");
  settings.Load();
  EXPECT_EQ(settings.port(), 80);
  EXPECT_TRUE(settings.log());
  EXPECT_TRUE(settings.log_daily());
  EXPECT_EQ(settings.root(), home_ + "/wwwroot");
  EXPECT_EQ(settings.log_dir(), home_ + "/logfiles");
  EXPECT_EQ(settings.request_timeout(), 30);
  ASSERT_EQ(settings.aliases().size(), 1u);
  const CDirAlias& alias = *settings.aliases()[0];
  EXPECT_EQ(alias.Dir, home_ + "/scripts");
  EXPECT_EQ(alias.Alias, "/scripts");
  EXPECT_EQ(alias.Read, 0);
  EXPECT_EQ(alias.Exec, 1);
  // A file that was missing at the load and is still missing is no change.
  EXPECT_FALSE(settings.IsIniModified());
}

TEST_F(ServerSettingsTest, FileValuesAndTrailingSeparators) {
  // The "\\" before the line break is one backslash in the file: either kind of trailing separator
  // is cut, so "/srv/web/" gives "/srv/web" and "/var/logs\" gives "/var/logs".
  WriteIni(
      "[General]\nPort=8080\nRoot=/srv/web/\nLog=0\nLogDaily=0\nLogDir=/var/logs\\\n"
      "RequestTimeout=5\n");
  CServerSettings settings;
  settings.Load();
  EXPECT_EQ(settings.port(), 8080);
  EXPECT_EQ(settings.request_timeout(), 5);
  EXPECT_EQ(settings.root(), "/srv/web");
  EXPECT_EQ(settings.log_dir(), "/var/logs");
  EXPECT_FALSE(settings.log());
  EXPECT_FALSE(settings.log_daily());
  EXPECT_TRUE(settings.aliases().empty());  // a root but no alias sections: no alias at all
}

TEST_F(ServerSettingsTest, AliasSectionsAreNormalisedOrDropped) {
  // The count of 6 covers Dir1 to Dir6. Dir2 and Dir3 come down to the alias "/", Dir4 has no
  // directory, Dir6 has no section, and Dir7 lies past the count, so only Dir1 and Dir5 are left.
  WriteIni(
      "[General]\nDirs=6\n"
      "[Dir1]\nDir=/p/scripts/\nAlias=scripts/\nRead=0\nExec=1\n"
      "[Dir2]\nDir=/p/root\nAlias=/\n"
      "[Dir3]\nDir=/p/twice\nAlias=//\n"
      "[Dir4]\nDir=\nAlias=/empty\n"
      "[Dir5]\nDir=/p/docs\\\nAlias=/docs/\n"
      "[Dir7]\nDir=/p/beyond\nAlias=/beyond\n");
  CServerSettings settings;
  settings.Load();
  // The root was empty, so it defaults, but aliases were counted: no "/scripts" default.
  EXPECT_EQ(settings.root(), home_ + "/wwwroot");
  ASSERT_EQ(settings.aliases().size(), 2u);
  EXPECT_EQ(settings.aliases()[0]->Dir, "/p/scripts");
  EXPECT_EQ(settings.aliases()[0]->Alias, "/scripts");
  EXPECT_EQ(settings.aliases()[0]->Exec, 1);
  // Dropped sections leave no hole: Dir5 takes position 1.
  EXPECT_EQ(settings.aliases()[1]->Dir, "/p/docs");
  EXPECT_EQ(settings.aliases()[1]->Alias, "/docs");
  EXPECT_EQ(settings.aliases()[1]->Read, 1);  // defaults of a section
  EXPECT_EQ(settings.aliases()[1]->Exec, 0);
}

// What one client may hold: defaults, values, and values that would take
// a limit away by mistake.
TEST_F(ServerSettingsTest, TheClientLimits) {
  const struct {
    const char* lines;
    int per_address;
    int rate;
    int time_limit;
  } cases[] = {
      {"", 48, 4096, 3600},
      {"MaxConnectionsPerAddress=5\nMinBodyRate=100\nRequestTimeLimit=600\n", 5, 100, 600},
      {"MaxConnectionsPerAddress=0\nMinBodyRate=0\n", 0, 0, 3600},
      // Refused (each named as any mistyped number is): the defaults stay.
      {"MaxConnectionsPerAddress=-1\nMinBodyRate=-1\nRequestTimeLimit=0\n", 48, 4096, 3600},
      // Never shorter than the time the head alone may take.
      {"RequestTimeout=90\nRequestTimeLimit=60\n", 48, 4096, 90},
  };
  for (const auto& c : cases) {
    WriteIni(std::string("[General]\n") + c.lines);
    // A fresh object for each row, so that no value of the row before can pass for a default.
    CServerSettings settings;
    settings.Load();
    EXPECT_EQ(settings.max_connections_per_address(), c.per_address) << c.lines;
    EXPECT_EQ(settings.min_body_rate(), c.rate) << c.lines;
    EXPECT_EQ(settings.request_time_limit(), c.time_limit) << c.lines;
  }
}

// A typed value is read whole or refused, never taken as its leading
// digits or as another value; the refusal names the file, the line, the key
// and the value.
TEST_F(ServerSettingsTest, MistypedNumbersAreRefusedByName) {
  // Three kinds of refusal are told apart. A sign or a stray character makes the value no whole
  // number, so -80 is answered like "abc"; 0 and 99999 are read and then fail the range; the long
  // run of nines is refused with a text of its own.
  struct Case {
    const char* line;
    const char* named;  // what the refusal must say after "zws.ini line 2: "
  } cases[] = {
      {"Port=63640x", "Port=63640x is not a whole number (1 to 65535)"},
      {"Port=635 40", "Port=635 40 is not a whole number"},
      {"Port=abc", "Port=abc is not a whole number"},
      {"Port=99999", "Port=99999 is above the most allowed, 65535"},
      {"Port=0", "Port=0 is below the least allowed, 1"},
      {"Port=-80", "Port=-80 is not a whole number"},
      {"Port=99999999999999999999", "is out of range"},
      {"Log=yes", "Log=yes is not a whole number (0 to 1)"},
      {"LogDaily=2", "LogDaily=2 is above the most allowed, 1"},
      {"RequestTimeout=0", "RequestTimeout=0 is below the least allowed, 1"},
      {"RequestTimeout=5s", "RequestTimeout=5s is not a whole number"},
      {"LogFileSize=10MB", "LogFileSize=10MB is not a whole number"},
      {"LogFileSize=4095", "LogFileSize=4095 is below the least allowed, 4096"},
      {"LogFiles=1001", "LogFiles=1001 is above the most allowed, 1000"},
      {"Dirs=-1", "Dirs=-1 is not a whole number"},
  };
  for (const Case& c : cases) {
    WriteIni(std::string("[General]\n") + c.line + "\n");
    CServerSettings settings;
    settings.Load();
    ASSERT_EQ(settings.setting_problems().size(), 1u) << c.line;
    const std::string& problem = settings.setting_problems()[0];
    // A search from the right that may start only at position 0 matches nowhere but at the front,
    // so this tests a prefix.
    EXPECT_EQ(problem.rfind(home_ + "/zws.ini line 2: ", 0), 0u) << problem;
    EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
  }
  // An alias section's switches are numbers too.
  WriteIni("[General]\nDirs=1\n[Dir1]\nDir=/d\nAlias=/d\nRead=1\nExec=on\n");
  CServerSettings settings;
  settings.Load();
  ASSERT_EQ(settings.setting_problems().size(), 1u);
  EXPECT_NE(settings.setting_problems()[0].find("line 7: Exec=on"), std::string::npos)
      << settings.setting_problems()[0];
}

TEST_F(ServerSettingsTest, WholeNumbersAtTheirBoundsAndEmptyValuesLoad) {
  // Blanks around the key and the value are ignored, and the other numbers sit exactly on a bound,
  // which must still be accepted.
  WriteIni(
      "[General]\nPort = 65535 \nLog=0\nLogDaily=\nRequestTimeout=1\nLogFileSize=4096\n"
      "LogFiles=1000\nDirs=0\nRoot=/r\n");
  CServerSettings settings;
  settings.Load();
  // The message is evaluated only when the check fails, that is when there is a first problem to
  // print.
  ASSERT_TRUE(settings.setting_problems().empty()) << settings.setting_problems()[0];
  EXPECT_EQ(settings.port(), 65535);
  EXPECT_TRUE(settings.log_daily());  // empty: the default
  EXPECT_EQ(settings.request_timeout(), 1);
  EXPECT_EQ(settings.log_file_size(), 4096);
  EXPECT_EQ(settings.log_files(), 1000);
}

TEST_F(ServerSettingsTest, UnknownKeysAreNamedButDoNotRefuse) {
  WriteIni(
      "; a comment\n[General]\nPort=8080\nProt=8081\n[Dir1]\nDir=/kept\nAlias=/kept\n"
      "[Elsewhere]\nKey=1\n");
  CServerSettings settings;
  settings.Load();
  EXPECT_TRUE(settings.setting_problems().empty());
  EXPECT_EQ(settings.port(), 8080);
  // [Dir1] lies past the count of 0: kept in the file and not read, not unknown.
  ASSERT_EQ(settings.unknown_keys().size(), 2u);
  EXPECT_EQ(settings.unknown_keys()[0],
            home_ + "/zws.ini line 4: Prot=8081 is no setting of [General] and is not read");
  EXPECT_NE(settings.unknown_keys()[1].find("line 9: Key=1 is no setting of [Elsewhere]"),
            std::string::npos);
}

// The manager loads, changes one field and saves: a refused line stays as
// it was typed (no default is written over it) unless its field changed.
TEST_F(ServerSettingsTest, SavingKeepsARefusedLineUnlessItsFieldChanged) {
  WriteIni("[General]\nPort=63640x\nLog=yes\nRoot=/r\n");
  CServerSettings settings;
  settings.Load();
  ASSERT_EQ(settings.setting_problems().size(), 2u);
  // The file has no LogDaily line, so the key is added. The refused Log holds its default of 1,
  // and setting it to 0 is a change that replaces "yes"; Port still holds its default of 80, so
  // its typed text stays.
  settings.set_log_daily(false);
  settings.set_log(false);
  ASSERT_TRUE(settings.Save());
  CProfileFile file(home_ + "/zws.ini");
  ASSERT_TRUE(file.Read());
  EXPECT_EQ(file.GetString("General", "Port", ""), "63640x");
  EXPECT_EQ(file.GetString("General", "Log", ""), "0") << "changed: written";
  EXPECT_EQ(file.GetString("General", "LogDaily", ""), "0");
  // 63640 differs from the default of 80 that the refused key held, so now the line is rewritten.
  settings.set_port(63640);
  ASSERT_TRUE(settings.Save());
  ASSERT_TRUE(file.Read());
  EXPECT_EQ(file.GetString("General", "Port", ""), "63640");
}

TEST_F(ServerSettingsTest, HugeCountsStillLoad) {
  // The count is 2^32 - 1 with a single section behind it, and [Dir1] is missing: the gap must not
  // end the search before [Dir2].
  WriteIni("[General]\nDirs=4294967295\n[Dir2]\nDir=/d\nAlias=/d\n");
  CServerSettings settings;
  settings.Load();
  ASSERT_EQ(settings.aliases().size(), 1u);
  EXPECT_EQ(settings.aliases()[0]->Alias, "/d");
}

TEST_F(ServerSettingsTest, AddAndModifyAlias) {
  // Nothing is loaded here, so the list starts without the default "/scripts" alias and ends with
  // just the three accepted rows.
  CServerSettings settings;
  struct Case {
    const char* dir;
    const char* alias;
    const char* want_dir;  // null: rejected
    const char* want_alias;
  } cases[] = {
      {"/a/", "a", "/a", "/a"},   {"/b", "/b/", "/b", "/b"}, {"/c\\", "/c", "/c", "/c"},
      {"", "/x", nullptr, ""},    {"/x", "", nullptr, ""},   {"/x", "/", nullptr, ""},
      {"/x", "//", nullptr, ""},
  };
  for (const Case& c : cases) {
    CDirAlias* added = settings.AddAlias(c.dir, c.alias, 1, 0);
    if (c.want_dir == nullptr) {
      EXPECT_EQ(added, nullptr) << c.dir << " " << c.alias;
      continue;
    }
    ASSERT_NE(added, nullptr) << c.dir << " " << c.alias;
    EXPECT_EQ(added->Dir, c.want_dir);
    EXPECT_EQ(added->Alias, c.want_alias);
  }
  ASSERT_EQ(settings.aliases().size(), 3u);
  // The pointer leads to the record inside the settings, so it shows what ModifyAlias writes; it
  // is dead once RemoveAlias(0) has run.
  CDirAlias* first = settings.GetAlias(0);
  EXPECT_FALSE(settings.ModifyAlias(first, "", "/z", 0, 1));
  EXPECT_EQ(first->Alias, "/a");
  EXPECT_TRUE(settings.ModifyAlias(first, "/z/", "z/", 0, 1));
  EXPECT_EQ(first->Dir, "/z/");  // only the leading "/" is added
  EXPECT_EQ(first->Alias, "/z/");
  EXPECT_EQ(first->Exec, 1);
  EXPECT_EQ(settings.GetAlias(3), nullptr);
  EXPECT_EQ(settings.GetAlias(-1), nullptr);
  // Position 7 is past the end and changes nothing; removing position 0 then moves "/b" to the
  // front.
  settings.RemoveAlias(7);
  settings.RemoveAlias(0);
  EXPECT_EQ(settings.GetAlias(0)->Alias, "/b");
}

TEST_F(ServerSettingsTest, SaveWritesFilledDefaultsAndLeavesOldSections) {
  CServerSettings settings;
  settings.Load();
  EXPECT_TRUE(settings.Save());
  CProfileFile file(home_ + "/zws.ini");
  ASSERT_TRUE(file.Read());
  EXPECT_EQ(file.GetString("General", "Port", ""), "80");
  EXPECT_EQ(file.GetString("General", "Root", ""), home_ + "/wwwroot");
  EXPECT_EQ(file.GetString("General", "LogDir", ""), home_ + "/logfiles");
  EXPECT_EQ(file.GetString("General", "Dirs", ""), "1");
  EXPECT_EQ(file.GetString("General", "RequestTimeout", ""), "30");
  EXPECT_EQ(file.GetString("Dir1", "Dir", ""), home_ + "/scripts");
  EXPECT_EQ(file.GetString("Dir1", "Alias", ""), "/scripts");
  EXPECT_EQ(file.GetString("Dir1", "Read", ""), "0");
  EXPECT_EQ(file.GetString("Dir1", "Exec", ""), "1");

  // With "/scripts" as Dir1, the two new aliases are saved as Dir2 and Dir3. Removing position 2
  // lowers the count to 2 but leaves the [Dir3] section in the file.
  settings.AddAlias("/two", "/two", 1, 0);
  settings.AddAlias("/three", "/three", 1, 0);
  settings.Save();
  settings.RemoveAlias(2);
  settings.Save();
  // The reader still holds the text of its first Read, so it has to read again to see the later
  // saves.
  ASSERT_TRUE(file.Read());
  EXPECT_EQ(file.GetString("General", "Dirs", ""), "2");
  EXPECT_EQ(file.GetString("Dir3", "Alias", ""), "/three");  // stays, but is not read
  CServerSettings reloaded;
  reloaded.Load();
  ASSERT_EQ(reloaded.aliases().size(), 2u);
  EXPECT_EQ(reloaded.aliases()[1]->Alias, "/two");
}

TEST_F(ServerSettingsTest, SaveTellsWhenNothingWasWritten) {
  CServerSettings settings;
  settings.Load();
  // Written as it stands, this root would start a second [General] section; the save is refused as
  // a whole and not even an empty file appears.
  settings.set_root("/srv/a\n[General]");
  EXPECT_FALSE(settings.Save());  // a value that would add lines of its own
  EXPECT_FALSE(std::filesystem::exists(home_ + "/zws.ini"));
  // With a valid root again, the missing directory is the only cause left for the second failure.
  settings.set_root("/srv/a");
  std::filesystem::remove_all(home_);
  EXPECT_FALSE(settings.Save());  // the directory is gone
}

TEST_F(ServerSettingsTest, ChangeIsNoticedWithinTheSameSecond) {
  // Two objects on one file play the server and the manager, which share nothing but that file.
  CServerSettings server;
  server.Load();
  EXPECT_FALSE(server.IsIniModified());  // no file
  CServerSettings manager;
  manager.Load();
  // Longer than the kernel's timestamp tick, far shorter than a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  manager.Save();
  EXPECT_TRUE(server.IsIniModified());
  // Loading takes the file's present state as the new point of comparison, so the change is
  // reported until then and not after.
  server.Load();
  EXPECT_FALSE(server.IsIniModified());
  // The second save needs a timestamp of its own as well, apart from that of the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  manager.set_port(8081);
  manager.Save();
  EXPECT_TRUE(server.IsIniModified());
  server.Load();
  EXPECT_FALSE(server.IsIniModified());
  EXPECT_EQ(server.port(), 8081);
}

}  // namespace
