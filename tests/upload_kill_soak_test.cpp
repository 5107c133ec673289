// Requests that store files, killed at random moments, round after round,
// through qrv4.exe as a web server runs it: each round uploads a new
// content over a cabinet file that keeps one generation (the old content
// moves to the log entry, the new one takes the file's place) and attaches
// a file to the user's mail draft, and kills each request (SIGKILL) after a
// random delay, or lets it finish. After each round the file's record and
// the draft's are read through a page and compared with the stored files:
//  - a stored file must hold the content before the round or the round's
//    own, never anything else (cut, empty, another round's);
//  - every record must find its file: the cabinet file, each kept
//    generation and each draft attachment.
// A database that a kill left marked is restored by the next open.
//
// QRV_SOAK_ROUNDS sets the number of rounds (200 unless set), QRV_SOAK_SEED
// repeats a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

namespace fs = std::filesystem;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

int64_t EnvironmentNumber(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoll(text, nullptr, 10) : fallback;
}

// A content that names its round, of a random size up to 1 MiB, so that
// a kill often falls while it is written.
std::string MakeContent(const std::string& what, int round, std::mt19937_64& random) {
  const size_t size = std::uniform_int_distribution<size_t>(16, 1024 * 1024)(random);
  std::string content = what + " " + std::to_string(round) + ":";
  content.resize(size, static_cast<char>('a' + round % 26));
  return content;
}

// What the state page shows: the cabinet file's size, its log entries that
// keep a generation, and the draft attachments.
struct State {
  int64_t file_size = -1;
  std::vector<std::string> generations;
  std::vector<std::string> drafts;
};

State ParseState(const std::string& body) {
  State state;
  std::istringstream lines(body);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, id;
    words >> word >> id;
    if (word == "file") {
      state.file_size = std::strtoll(id.c_str(), nullptr, 10);
    } else if (word == "back") {
      std::string back;
      words >> back;
      if (!back.empty() && back != "0") state.generations.push_back(id);
    } else if (word == "draft") {
      state.drafts.push_back(id);
    }
  }
  return state;
}

struct Counts {
  int rounds = 0;
  int killed = 0;
  int file_old = 0;
  int file_new = 0;
  int neither = 0;           // a stored file neither old nor new
  int without_file = 0;      // a record whose stored file is missing or of another size
  int record_ahead = 0;      // the record of the new content beside the old content
  int drafts_stored = 0;
  int restored = 0;          // databases restored by an open
};

class UploadKillSoak : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    instance_.SetAdminPassword("admin pw");
    user_id_ = std::to_string(AddSignedInUser("ann", "Ann", "pw-ann", &ann_));
    const std::string admin_cookies = SignInAdministrator(ann_);
    ASSERT_EQ(instance_.Post("page=QVCabinetSettings&UseBack=1&Dusts=7", admin_cookies).status,
              302);
    const Response folder = instance_.Post("page=FileIndex&Do=AddFolder&Name=Soak", ann_);
    ASSERT_EQ(folder.status, 302) << folder.body;
    folder_ = cgitest::LastId(folder.Header("Location"));
    instance_.WritePage("soak_attach", R"('$System.Access "Login"
'if $System.IsPost
'set $pc = $Command.Personal
'$slot = $pc.AttachFile
'endif
)");
    instance_.WritePage("soak_state", R"('$System.Access "Login"
'set $cf = $Cabinet.Files.$ID
file $cf.Size
'for each $entry in $cf.Logs
back $entry.id $entry.Back
'next
'for each $draft in $Personal.Draft.Files
draft $draft.id
'next
)");
  }

  Request Upload(const std::string& content) const {
    return cgitest::MultipartPost({{"page", "QVCabinetUpload"}, {"ID", file_}, {"Log", "soak"}},
                                  {{"File", "plan.txt", "text/plain", content}}, ann_);
  }
  Request AddFile(const std::string& content) const {
    return cgitest::MultipartPost(
        {{"page", "QVCabinetAdd"}, {"FID", folder_}, {"Subject", "Plan"}, {"Backs", "1"}},
        {{"File", "plan.txt", "text/plain", content}}, ann_);
  }
  Request Attach(const std::string& content) const {
    return cgitest::MultipartPost({{"page", "soak_attach"}},
                                  {{"File", "draft.txt", "text/plain", content}}, ann_);
  }

  std::string Stored(const std::string& relative) const {
    return instance_.directory() + "qrv4v2/file/" + relative;
  }
  // The stored file of parts "Cabinet"/id, whatever case its directory got.
  std::string CabinetFile(const std::string& id) const {
    for (const char* name : {"Cabinet", "cabinet"}) {
      const std::string path = Stored(std::string(name) + "/" + id);
      if (fs::is_regular_file(path)) return path;
    }
    return "";
  }
  std::string DraftFile(const std::string& id) const {
    for (const char* name : {"Personal", "personal"}) {
      const std::string path = Stored(std::string(name) + "/" + user_id_ + "/" + id);
      if (fs::is_regular_file(path)) return path;
    }
    return "";
  }

  State ReadState() const {
    const Response page = instance_.Get("page=soak_state&ID=" + file_, ann_);
    EXPECT_EQ(cgitest::ErrorCode(page), "") << page.body;
    return ParseState(page.body);
  }

  std::string user_id_, ann_, folder_, file_;
};

TEST_F(UploadKillSoak, NoStoredFileIsNeitherOldNorNewAndNoRecordLosesItsFile) {
  const int64_t rounds = EnvironmentNumber("QRV_SOAK_ROUNDS", 200);
  const uint64_t seed =
      static_cast<uint64_t>(EnvironmentNumber("QRV_SOAK_SEED", std::random_device{}()));
  std::mt19937_64 random(seed);
  std::cout << "seed " << seed << ", " << rounds << " rounds" << std::endl;

  std::string current = MakeContent("upload", 0, random);
  const auto started = std::chrono::steady_clock::now();
  const Response added = instance_.Run(AddFile(current));
  ASSERT_EQ(added.status, 302) << added.body;
  file_ = cgitest::LastId(added.Header("Location"));
  ASSERT_FALSE(CabinetFile(file_).empty()) << added.Header("Location");
  // An unkilled upload of the largest size sets the range of the delays.
  const int64_t request_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count();
  std::uniform_int_distribution<int64_t> delay_us(0, std::max<int64_t>(request_us * 3 / 2, 20000));
  std::uniform_int_distribution<int> coin(0, 3);

  Counts counts;
  std::map<std::string, std::string> drafts;  // slot id -> the content its record names
  const std::string log = instance_.directory() + "qrv4v2/data/recovery.log";
  for (int round = 1; round <= rounds && !HasFailure(); ++round) {
    ++counts.rounds;
    const std::string next = MakeContent("upload", round, random);
    Request upload = Upload(next);
    if (coin(random) != 0) upload.kill_after_us = delay_us(random);
    const Response uploaded = instance_.Run(upload);
    if (uploaded.exit_code == 128 + 9) ++counts.killed;

    const std::string draft = MakeContent("draft", round, random);
    Request attach = Attach(draft);
    if (coin(random) != 0) attach.kill_after_us = delay_us(random);
    const Response attached = instance_.Run(attach);
    if (attached.exit_code == 128 + 9) ++counts.killed;

    const State state = ReadState();
    const std::string path = CabinetFile(file_);
    const std::string stored = path.empty() ? "" : cgitest::ReadWholeFile(path);
    if (path.empty()) {
      ++counts.without_file;
      ADD_FAILURE() << "round " << round << ": the cabinet file lost its stored file";
    } else if (stored == next) {
      ++counts.file_new;
    } else if (stored == current) {
      ++counts.file_old;
    } else {
      ++counts.neither;
      ADD_FAILURE() << "round " << round << ": the stored file holds " << stored.size()
                    << " bytes of neither content";
    }
    if (!path.empty() && state.file_size != static_cast<int64_t>(stored.size())) {
      // Killed in the moment between the commit point and the renames: the
      // record describes the new content, the old one is still in place.
      ++counts.record_ahead;
    }
    if (stored == next) current = next;
    for (const std::string& generation : state.generations) {
      if (CabinetFile(generation).empty()) {
        ++counts.without_file;
        ADD_FAILURE() << "round " << round << ": generation " << generation << " has no file";
      }
    }

    if (uploaded.exit_code == 0 && uploaded.status != 302) {
      ADD_FAILURE() << "round " << round << ": the upload answered " << uploaded.status << "\n"
                    << uploaded.body;
    }
    // A new slot is this round's: its file holds the round's content.
    int new_slots = 0;
    for (const std::string& id : state.drafts) {
      if (DraftFile(id).empty()) {
        ++counts.without_file;
        ADD_FAILURE() << "round " << round << ": draft attachment " << id << " has no file";
      }
      if (drafts.count(id) != 0) continue;
      ++new_slots;
      drafts[id] = draft;
    }
    if (attached.exit_code == 0 && (attached.status != 302 || new_slots != 1)) {
      ADD_FAILURE() << "round " << round << ": the attachment answered " << attached.status
                    << " with " << new_slots << " new slots\n" << attached.body;
    }
    for (const auto& [id, content] : drafts) {
      const std::string draft_path = DraftFile(id);
      if (draft_path.empty() || cgitest::ReadWholeFile(draft_path) != content) {
        ++counts.neither;
        ADD_FAILURE() << "round " << round << ": draft attachment " << id << " holds \""
                      << (draft_path.empty() ? "(no file)" : cgitest::ReadWholeFile(draft_path).substr(0, 12))
                      << "\", made with \"" << content.substr(0, 12) << "\"";
      }
    }
  }
  counts.drafts_stored = static_cast<int>(drafts.size());
  if (fs::exists(log)) {
    const std::string lines = cgitest::ReadWholeFile(log);
    counts.restored = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  }
  // Temporary files of killed requests are swept by the next write into
  // their directory; at most the last round's stay.
  int temporaries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Stored(""))) {
    if (entry.path().filename().string().rfind("\\qrvtmp-", 0) == 0) ++temporaries;
  }
  EXPECT_LE(temporaries, 3);

  std::cout << counts.rounds << " rounds, " << counts.killed << " requests killed: stored file old "
            << counts.file_old << ", new " << counts.file_new << ", neither old nor new "
            << counts.neither << "; records without their file " << counts.without_file
            << "; record ahead of its old file " << counts.record_ahead << "; "
            << counts.drafts_stored << " draft attachments acknowledged; " << counts.restored
            << " databases restored by an open; " << temporaries << " temporary files left"
            << std::endl;
  EXPECT_EQ(counts.neither, 0);
  EXPECT_EQ(counts.without_file, 0);
}

}  // namespace
