// odbtool: inspects and prepares object database files.
//
//   odbtool create FILE               a new, empty database
//   odbtool dump FILE                 header, blocks, free list, table, objects
//   odbtool space FILE                where the bytes go: per class, table, free blocks
//   odbtool get FILE ID NAME          prints a property of an object
//   odbtool set FILE ID NAME VALUE    sets a property (its text form) and commits
//   odbtool restore [--older] FILE    restores a damaged or missing database from its
//                                     mirror; --older takes a whole mirror of fewer commits
//   odbtool hold ro|rw FILE SECONDS   keeps the file open in that sharing mode
//   odbtool mkcatalog OUT SOURCE      builds a locale catalog from its text source
//   odbtool init INSTANCE             the directories and databases of a new instance,
//                                     and a random administrator password, printed once
//   odbtool adduser INSTANCE ACCOUNT NAME [--password-file F]
//                                     adds a user; without a password file a random
//                                     password is made and printed once
//   odbtool addgroup INSTANCE NAME [ACCOUNT...]
//                                     adds a group with these users as members
//   odbtool unpause INSTANCE account NAME | user ID | address ADDRESS | admin | office | all
//                                     ends pauses of the sign-in throttle before their time
//
// get, set and restore open the database as a request does: they wait while
// another process holds it, set makes its mirror whole first and commits
// with mirroring, and a damaged database is refused with the request's error
// code (404 when its mirror can restore it, 401 when nothing can) until
// restore puts the mirror's copy in its place and keeps the damaged file as
// FILE.bak. restore looks at every table page and record first and says
// what it found; without a whole mirror it leaves both files as they are,
// and beside a whole mirror of fewer commits too, unless told --older, when
// it says how many commits are lost. A file of a newer release's stored
// form is refused by every command, unread and unwritten.
// create, dump, space and hold use the file as it is.
//
// Failures print the file-error cause or the error code and exit non-zero.
//
// For crash tests, the environment variable ODBTOOL_WRITE_CUT=K lets the
// commit of set write K times and then fails every further write, as a
// power cut would.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "framework/files/database_files.h"
#include "framework/files/file_paths.h"
#include "framework/office/instance_setup.h"
#include "framework/request/instance_settings.h"
#include "platform/files/file.h"
#include "platform/files/file_error.h"
#include "platform/files/file_system.h"
#include "platform/service/secret_key.h"
#include "store/catalog/catalog_source.h"
#include "store/catalog/catalog_writer.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"
#include "tools/odb_dump.h"
#include "qrv_version.h"

namespace {

constexpr int32_t kReadWrite = 3;

int Usage() {
  std::cerr << "usage: odbtool create FILE\n"
               "       odbtool dump FILE\n"
               "       odbtool space FILE\n"
               "       odbtool get FILE ID NAME\n"
               "       odbtool set FILE ID NAME VALUE\n"
               "       odbtool restore [--older] FILE\n"
               "       odbtool hold ro|rw FILE SECONDS\n"
               "       odbtool mkcatalog OUT SOURCE\n"
               "       odbtool init INSTANCE\n"
               "       odbtool check INSTANCE   (qrv4.ini and the layout; exit 1 with the faults)\n"
               "       odbtool adduser INSTANCE ACCOUNT NAME [--password-file F]\n"
               "       odbtool addgroup INSTANCE NAME [ACCOUNT...]\n"
               "       odbtool unpause INSTANCE account NAME | user ID | address ADDRESS |\n"
               "                                admin | office | all\n"
               "       odbtool --version\n";
  return 2;
}

// The cause with its words and errno; a layer that reported no errno for
// a path that is not there gets the one a look at the path gives.
int FileFailure(const std::string& what, const std::string& path, int32_t cause,
                int os_error = 0) {
  if (os_error == 0 && ::access(path.c_str(), F_OK) != 0) os_error = errno;
  std::cerr << "odbtool: cannot " << what << " " << path << ": "
            << platform::FileErrorText(cause, os_error) << "\n";
  return 1;
}

bool ParseNumber(const std::string& text, int32_t* number) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < 0 || value > INT32_MAX) {
    return false;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

bool OpenDatabase(CObjectDatabase& database, const std::string& path, int32_t mode) {
  platform::FileError error(platform::kFileErrorNone);
  if (database.Open(path, mode, &error)) return true;
  if (database.WasNewerGeneration()) {
    std::cerr << "odbtool: cannot open " << path << ": " << kNewerReleaseText << "\n";
    return false;
  }
  FileFailure("open", path, error.cause(), error.os_error());
  return false;
}

// What an error code of the database-file layer means for a file.
int DatabaseFailure(const std::string& path, int code, const CDatabaseFiles* files = nullptr) {
  std::cerr << "odbtool: cannot open " << path << ": error " << code;
  switch (code) {
    case kErrorDatabaseBusy:
      std::cerr << " (another process kept it in use)";
      break;
    case kErrorDiskFull:
      std::cerr << " (the disk is full)";
      break;
    case kErrorDatabaseUnusable:
      if (files != nullptr && !files->FindingOfRefusal().empty()) {
        std::cerr << " (" << files->FindingOfRefusal() << ")";
      } else {
        std::cerr << " (damaged, and no sound mirror can restore it)";
      }
      break;
    case kErrorDatabaseRestorable:
      std::cerr << " (damaged; its mirror is sound: odbtool restore " << path << ")";
      break;
    default:
      break;
  }
  std::cerr << "\n";
  return 1;
}

// Opens a database file by its path as a request opens a database: the
// entry's open mode decides read-only or read-write, and the mirror is
// checked. False, with the reason printed, when it did not open.
bool OpenAsRequest(CDatabaseFiles& files, CObjectDatabase& database, const std::string& path,
                   int32_t open_mode) {
  try {
    if (files.OpenDatabaseFile(database, path.c_str(), open_mode, 0, nullptr, true, true) == 1) {
      return true;
    }
  } catch (int code) {
    DatabaseFailure(path, code, &files);
    return false;
  }
  FileFailure("open", path, platform::kFileErrorFileNotFound);
  return false;
}

CPersistentObject* LoadOrComplain(CObjectDatabase& database, const std::string& id_text) {
  int32_t id = 0;
  if (!ParseNumber(id_text, &id)) {
    std::cerr << "odbtool: not an object id: " << id_text << "\n";
    return nullptr;
  }
  CPersistentObject* object = database.LoadObject(id);
  if (!object) std::cerr << "odbtool: no object " << id << "\n";
  return object;
}

int Create(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  CObjectDatabase database;
  platform::FileError error(platform::kFileErrorNone);
  if (!database.Create(args[0], kReadWrite, &error)) return FileFailure("create", args[0], error.cause(), error.os_error());
  return 0;
}

int Dump(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  CObjectDatabase database;
  if (!OpenDatabase(database, args[0], CObjectDatabase::kModeReadOnly)) return 1;
  DumpDatabase(database, std::cout);
  return 0;
}

int Space(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  CObjectDatabase database;
  if (!OpenDatabase(database, args[0], CObjectDatabase::kModeReadOnly)) return 1;
  SummarizeSpace(database, std::cout);
  return 0;
}

int Get(const std::vector<std::string>& args) {
  if (args.size() != 3) return Usage();
  CFilePaths paths;
  CDatabaseFiles files(paths);
  CObjectDatabase database;
  if (!OpenAsRequest(files, database, args[0], kOpenReadOnly)) return 1;
  CPersistentObject* object = LoadOrComplain(database, args[1]);
  if (!object) return 1;
  std::cout << object->GetProperty(args[2].c_str()).AsText() << "\n";
  return 0;
}

// The write cut of ODBTOOL_WRITE_CUT, or -1 when none is asked for.
int64_t WriteCutFromEnvironment() {
  const char* text = std::getenv("ODBTOOL_WRITE_CUT");
  int32_t writes = 0;
  return text && ParseNumber(text, &writes) ? writes : -1;
}

int Set(const std::vector<std::string>& args) {
  if (args.size() != 4) return Usage();
  CFilePaths paths;
  CDatabaseFiles files(paths);
  CObjectDatabase database;
  if (!OpenAsRequest(files, database, args[0], kOpenWritable)) return 1;
  CPersistentObject* object = LoadOrComplain(database, args[1]);
  if (!object) return 1;
  CValue value;
  value.Parse(args[3].c_str(), static_cast<int>(args[3].size()));
  // An office zone ("TimeZone" of its "Config") the conversions have no
  // rule for would be skipped by every request without a word. (A user's
  // "Timezone" is checked where users choose it; one that no rule is known
  // for is skipped, as always.)
  std::string zone = value.AsText();
  if (args[2] == "TimeZone" && !zone.empty()) {
    try {
      CheckZoneText(zone);
    } catch (int code) {
      std::cerr << "odbtool: " << args[3] << " is no time zone the system knows a rule for (error "
                << code << ")\n";
      return 1;
    }
  }
  object->SetProperty(args[2].c_str(), value);
  platform::SetWriteCut(WriteCutFromEnvironment());
  if (!database.Commit(true)) {
    std::cerr << "odbtool: the commit of " << args[0] << " failed\n";
    return 1;
  }
  return 0;
}

// Whether every record of an open database reads as its table says.
bool EveryRecordReads(CObjectDatabase& database) {
  try {
    std::vector<int32_t> ids;
    database.table().ForEach([&ids](int32_t id, int32_t) { ids.push_back(id); });
    for (int32_t id : ids) {
      database.LoadObject(id);
      // Loaded objects are not needed again: a large file is read through.
      if (CPersistentObject* object = database.GetLoadedObject(id)) database.UnloadObject(object);
    }
  } catch (const platform::FileError&) {
    return false;
  }
  return !database.IsDamageFound();
}

void PrintRestored(const std::string& path, const std::string& finding, uint32_t lost = 0,
                   bool older = false) {
  std::cout << "restored " << path << " from its " << (older ? "older " : "") << "mirror (found: "
            << finding << ")";
  // A database that was gone leaves no damaged file behind.
  if (finding.rfind("the database missing", 0) != 0) {
    std::cout << "; the damaged file is " << path << ".bak";
  }
  if (older) {
    std::cout << "; " << (lost != 0 ? std::to_string(lost) : std::string("an unknown number of"))
              << " commits are lost";
  }
  std::cout << "\n";
}

// Restores a damaged database from its mirror, as the open of any request
// does, after looking at more of it than an open does: every page of its
// object table and every record. A database that is whole is left alone;
// one whose mirror is not whole either is left as it is, with what was
// found, and so is one beside a whole mirror of fewer commits unless
// `--older` says to take it. A database that is gone is put back from a
// whole mirror.
int Restore(const std::vector<std::string>& args) {
  const bool older = !args.empty() && args[0] == "--older";
  if (args.size() != (older ? 2u : 1u)) return Usage();
  const std::string& path = args.back();
  CFilePaths paths;
  CDatabaseFiles files(paths);
  files.SetCheckAllPages(true);
  files.SetRestoreOlder(older);
  CObjectDatabase database;
  try {
    if (files.OpenDatabaseFile(database, path.c_str(), kOpenReadOnly, 0, nullptr, true, true) == 0) {
      std::cerr << "odbtool: cannot restore " << path
                << ": neither the database nor a mirror of it is there\n";
      return 1;
    }
    if (files.RestoredAtLastOpen()) {
      PrintRestored(path, files.FindingAtLastOpen(), files.CommitsLostAtLastOpen(),
                    files.CommitsLostAtLastOpen() != 0 ||
                        files.FindingAtLastOpen().find("older") != std::string::npos);
      return 0;
    }
    const bool whole = EveryRecordReads(database);
    database.SetRestoreOnDamage(false);
    database.Close();
    if (whole) {
      std::cout << path << " is whole: nothing to restore\n";
      return 0;
    }
    std::string finding;
    uint32_t lost = 0;
    switch (RecoverFromMirror(path, true, &finding, older, &lost)) {
      case RecoveryOutcome::kRestored:
        PrintRestored(path, finding, lost, lost != 0 || finding.find("older") != std::string::npos);
        return 0;
      case RecoveryOutcome::kBusy:
        return DatabaseFailure(path, kErrorDatabaseBusy);
      case RecoveryOutcome::kOlderMirror:
        std::cerr << "odbtool: cannot restore " << path << " (found: " << finding
                  << "); both files are left as they are: odbtool restore --older " << path
                  << " takes the older mirror\n";
        return 1;
      default:
        std::cerr << "odbtool: cannot restore " << path << ": a record does not read"
                  << (finding.empty() ? "" : " (found: " + finding + ")")
                  << ", and its mirror holds no better copy; both files are left as they are\n";
        return 1;
    }
  } catch (int code) {
    if (code != kErrorDatabaseRestorable) {
      if (files.CauseOfRefusal() == DatabaseCause::kOlderMirror) {
        std::cerr << "odbtool: cannot restore " << path << " (found: " << files.FindingOfRefusal()
                  << "); both files are left as they are: odbtool restore --older " << path
                  << " takes the older mirror\n";
        return 1;
      }
      if (!files.FindingOfRefusal().empty()) {
        std::cerr << "odbtool: cannot restore " << path << " (found: " << files.FindingOfRefusal()
                  << "); both files are left as they are\n";
      } else if (!files.FindingAtLastOpen().empty()) {
        std::cerr << "odbtool: cannot restore " << path << " (found: " << files.FindingAtLastOpen()
                  << "); both files are left as they are\n";
      }
      return DatabaseFailure(path, code, &files);
    }
  }
  files.SetRestore(true);
  if (!OpenAsRequest(files, database, path, kOpenReadOnly)) return 1;
  PrintRestored(path, files.FindingAtLastOpen());
  return 0;
}

int Hold(const std::vector<std::string>& args) {
  if (args.size() != 3 || (args[0] != "ro" && args[0] != "rw")) return Usage();
  int32_t seconds = 0;
  if (!ParseNumber(args[2], &seconds)) return Usage();
  CObjectDatabase database;
  const int32_t mode = args[0] == "ro" ? CObjectDatabase::kModeReadOnly : kReadWrite;
  if (!OpenDatabase(database, args[1], mode)) return 1;
  std::cout << "holding " << args[1] << " " << args[0] << " for " << seconds << " s" << std::endl;
  sleep(static_cast<unsigned>(seconds));
  return 0;
}

// The locale whose name the directory holding `path` has ("ja.sjis" for
// ".../locale/ja.sjis/lc.odb"); "" when the name is not a locale's own.
std::string LocaleOfDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "";
  const size_t start = path.rfind('/', slash - 1);
  const std::string name = path.substr(start == std::string::npos ? 0 : start + 1,
                                       slash - (start == std::string::npos ? 0 : start + 1));
  int32_t language, country, charset;
  ParseLocaleName(name.c_str(), &language, &country, &charset);
  return CLocale(language, country, charset).GetName() == name ? name : "";
}

int MakeCatalog(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  InitLocaleList(nullptr);
  CCatalogSource source;
  std::string error;
  if (!source.Load(args[1], &error)) {
    std::cerr << "odbtool: " << error << "\n";
    return 1;
  }
  // A catalog put under another locale's directory would be read in a
  // charset its texts were never checked against.
  const std::string directory_locale = LocaleOfDirectory(args[0]);
  if (!directory_locale.empty() && directory_locale != source.locale_name()) {
    std::cerr << "odbtool: " << args[1] << " is the catalog of " << source.locale_name()
              << ", not of " << directory_locale << "\n";
    return 1;
  }
  if (!WriteCatalog(source, args[0], &error)) {
    std::cerr << "odbtool: " << error << "\n";
    return 1;
  }
  return 0;
}

int Init(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty()) return Usage();
  std::string error;
  std::string password;
  if (!InitInstance(args[0], &error) ||
      !SetFirstAdministratorPassword(args[0], &password, &error)) {
    std::cerr << "odbtool: " << error << "\n";
    return 1;
  }
  // Only its digest is kept: this is the one time it is shown.
  if (!password.empty()) std::cout << "administrator password " << password << "\n";
  return 0;
}

// The first line of the file, without its line break.
bool ReadPasswordFile(const std::string& path, std::string* password) {
  std::string contents;
  if (!platform::ReadWholeFile(path, &contents)) return false;
  const size_t end = contents.find_first_of("\r\n");
  *password = contents.substr(0, end);
  return true;
}

int AddUserCommand(const std::vector<std::string>& args) {
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--password-file")) return Usage();
  NewUser user{args[1], args[2], {}};
  const bool generated = args.size() == 3;
  if (generated) {
    // A user without a password would log in with an empty one.
    user.password = platform::RandomPassword(16);
  } else if (!ReadPasswordFile(args[4], &user.password)) {
    std::cerr << "odbtool: cannot read " << args[4] << "\n";
    return 1;
  }
  int32_t id = 0;
  std::string error;
  if (!AddUser(args[0], user, &id, &error)) {
    std::cerr << "odbtool: " << error << "\n";
    return 1;
  }
  std::cout << "user " << id << " " << user.account << "\n";
  if (generated) std::cout << "password " << user.password << "\n";
  return 0;
}

int AddGroupCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  const std::vector<std::string> accounts(args.begin() + 2, args.end());
  int32_t id = 0;
  std::string error;
  if (!AddGroup(args[0], args[1], accounts, &id, &error)) {
    std::cerr << "odbtool: " << error << "\n";
    return 1;
  }
  std::cout << "group " << id << " " << args[1] << "\n";
  return 0;
}

// What a request of the instance would refuse or miss, said before one
// runs: the settings of qrv4.ini and the layout that init makes.
int Check(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  const std::string& instance = args[0];
  const CInstanceSettings settings =
      ReadInstanceSettings(instance.back() == '/' ? instance : instance + "/");
  std::vector<std::string> faults = settings.problems;
  for (std::string& fault : CheckInstanceLayout(instance)) faults.push_back(std::move(fault));
  for (const std::string& unknown : settings.unknown_keys) std::cout << "warning: " << unknown << "\n";
  for (const std::string& fault : faults) std::cout << "error: " << fault << "\n";
  if (!faults.empty()) {
    std::cout << instance << ": " << faults.size() << " fault(s); requests would fail\n";
    return 1;
  }
  std::cout << instance << ": qrv4.ini and the layout are sound\n";
  return 0;
}

int UnpauseCommand(const std::vector<std::string>& args) {
  const bool with_value = args.size() == 3 && (args[1] == "account" || args[1] == "user" ||
                                               args[1] == "address");
  const bool alone = args.size() == 2 && (args[1] == "admin" || args[1] == "office" ||
                                          args[1] == "all");
  if (!with_value && !alone) return Usage();
  int lifted = 0;
  std::string error;
  if (!LiftSignInPause(args[0], args[1], with_value ? args[2] : "", &lifted, &error)) {
    std::cerr << "odbtool: " << error << "\n";
    return 1;
  }
  std::cout << "lifted " << lifted << "\n";
  return 0;
}

int Run(const std::string& command, const std::vector<std::string>& args) {
  if (command != "mkcatalog") {
    // Texts on the command line and in the output are UTF-8.
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
  }
  if (command == "create") return Create(args);
  if (command == "dump") return Dump(args);
  if (command == "space") return Space(args);
  if (command == "get") return Get(args);
  if (command == "set") return Set(args);
  if (command == "restore") return Restore(args);
  if (command == "hold") return Hold(args);
  if (command == "mkcatalog") return MakeCatalog(args);
  if (command == "init") return Init(args);
  if (command == "adduser") return AddUserCommand(args);
  if (command == "addgroup") return AddGroupCommand(args);
  if (command == "unpause") return UnpauseCommand(args);
  if (command == "check") return Check(args);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "odbtool")) return 0;
  if (argc < 2) return Usage();
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    return Run(argv[1], args);
  } catch (const platform::FileError& error) {
    std::cerr << "odbtool: " << platform::FileErrorText(error) << "\n";
  } catch (int code) {
    std::cerr << "odbtool: error " << code << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << "odbtool: out of memory\n";
  }
  return 1;
}
