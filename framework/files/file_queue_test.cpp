// The queued stored-file operations of a request, run against a temporary
// stored-file root.
#include "framework/files/file_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/files/uploaded_files.h"
#include "store/base/error_of.h"
#include "store/base/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Every test gets its own scratch directory, with the stored-file root below it at qrv4v2/file.
// The member order matters: files_ keeps a reference to paths_, so paths_ must be built before it
// and destroyed after it.
class FileQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Root()); }

  std::string Root() const { return dir_.Path("qrv4v2/file"); }
  std::string Stored(const std::string& relative) const { return Root() + "/" + relative; }
  std::string Read(const std::string& relative) const { return ScratchDir::ReadAll(Stored(relative)); }
  // The names in a directory of the root, sorted.
  std::vector<std::string> Entries(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Stored(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void Put(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(Stored(relative)).parent_path());
    ScratchDir::WriteAll(Stored(relative), bytes);
  }

  // An upload whose data is `bytes`.
  CUploadedFile* Upload(const std::string& bytes) {
    // AllocateBody replaces the one body that all uploads share, so each call puts the earlier
    // bytes in front of the new ones and older uploads keep valid offsets. Upload("new") and then
    // Upload("ab") give the body newab, with the ranges 0 to 2 and 3 to 4.
    std::string body = body_ + bytes;
    char* buffer = uploads_.AllocateBody(body.size());
    std::memcpy(buffer, body.data(), body.size());
    CUploadedFile* file = uploads_.AddNew();
    file->start = static_cast<int32_t>(body_.size());
    // The end is inclusive, so an empty upload ends one before its start and GetSize gives 0 for
    // it.
    file->end = static_cast<int32_t>(body.size()) - 1;
    body_ = body;
    return file;
  }

  ScratchDir dir_;
  CFilePaths paths_{dir_.Path("")};
  CFileOperations files_{paths_};
  CUploadedFiles uploads_;
  std::string body_;
};

// The removal takes the old Doc/1, the write puts "new" there, the copy makes Doc/2 from it, and
// the general queue moves Doc/2 on to Doc/3. That is why Doc/2 is gone at the end while Doc/1 and
// Doc/3 both hold "new".
TEST_F(FileQueueTest, QueuesRunInTheirOrderWhateverTheOrderOfQueueing) {
  Put("Doc/1", "old");
  // Queued last to first: each step only gives the result below when the
  // steps before it ran first.
  files_.GetFileQueue().QueueCopy("Doc", 2, 0, nullptr, 3, 0, true);
  files_.QueueCopyFile("Doc", 1, 2, false);
  files_.QueueWriteFile(Upload("new"), "Doc", nullptr, 1, 0);
  files_.QueueRemoveFile("Doc", nullptr, 1, 0);
  files_.Run();
  EXPECT_EQ(Read("Doc/1"), "new");
  EXPECT_FALSE(fs::exists(Stored("Doc/2")));
  EXPECT_EQ(Read("Doc/3"), "new");

  // Everything ran once: a second run repeats nothing.
  fs::remove(Stored("Doc/3"));
  files_.Run();
  EXPECT_FALSE(fs::exists(Stored("Doc/3")));
}

// The first entry can be staged, the second fails because Address/5 does not exist, and the third
// is not reached. The content staged for Address/1 must then be taken back, not just left
// unplaced.
TEST_F(FileQueueTest, AFailingRunLeavesEveryFileAsItWas) {
  Put("Address/1", "old");
  CFileQueue& queue = files_.GetFileQueue();
  queue.QueueWrite(Upload("a"), "Address", nullptr, 1, 0);
  queue.QueueCopy("Address", 5, 0, nullptr, 6, 0, false);
  queue.QueueWrite(Upload("b"), "Address", nullptr, 2, 0);
  EXPECT_EQ(ErrorOf([&] { files_.Run(); }), 10302);
  EXPECT_EQ(Read("Address/1"), "old");
  EXPECT_FALSE(fs::exists(Stored("Address/6")));
  EXPECT_FALSE(fs::exists(Stored("Address/2")));
  // The listing would also show a leftover temporary file, which the checks by name above cannot
  // see.
  EXPECT_EQ(Entries("Address"), (std::vector<std::string>{"1"}));

  // The same in the request's copy queue: the general queue does not run.
  CFileOperations other(paths_);
  other.QueueCopyFile("Address", 7, 8, true);
  other.GetFileQueue().QueueWrite(Upload("c"), "Address", nullptr, 3, 0);
  EXPECT_EQ(ErrorOf([&] { other.Run(); }), 10302);
  EXPECT_FALSE(fs::exists(Stored("Address/3")));
  EXPECT_EQ(Entries("Address"), (std::vector<std::string>{"1"}));
}

// The request's two steps around its databases' commit: until Place, every
// stored file keeps its old content, and Abandon takes back what Stage made.
// Places without a file get theirs first, the old contents are replaced last.
TEST_F(FileQueueTest, StagedContentsReplaceTheOldOnlyWhenPlaced) {
  Put("Cabinet/1", "first");
  // The move must be queued before the write, since entries are staged in queue order: Cabinet/2
  // has to receive "first" from Cabinet/1, not the "second" that is written there.
  auto stage = [&](CFileOperations& files) {
    // An upload over a kept generation: the content moves to the log
    // entry's id, the new content takes the file's place.
    files.GetFileQueue().QueueCopy("Cabinet", 1, 0, nullptr, 2, 0, true);
    files.GetFileQueue().QueueWrite(Upload("second"), "Cabinet", nullptr, 1, 0);
    files.GetFileQueue().QueueWrite(Upload("new file"), "Cabinet", nullptr, 3, 0);
    files.Stage();
    EXPECT_EQ(Read("Cabinet/1"), "first");
    EXPECT_FALSE(fs::exists(Stored("Cabinet/2")));
    EXPECT_FALSE(fs::exists(Stored("Cabinet/3")));
  };
  {
    CFileOperations abandoned(paths_);
    stage(abandoned);
    abandoned.Abandon();
    EXPECT_EQ(Entries("Cabinet"), (std::vector<std::string>{"1"}));
  }
  {
    // Left without a word, as a killed request leaves them: the staged
    // files are all that stays.
    CFileOperations killed(paths_);
    stage(killed);
    const std::vector<std::string> left = Entries("Cabinet");
    // The two writes and the second name that the move gives its file make the three. A digit
    // sorts before a backslash, so "1" comes first and the loop can start at index 1.
    ASSERT_EQ(left.size(), 4u);  // the file and three waiting contents
    for (size_t i = 1; i < left.size(); ++i) {
      EXPECT_EQ(left[i].rfind("\\qrvtmp-", 0), 0u) << left[i];
      // The staged names carry the id of this process, which still runs, so they would not be
      // swept. The new names use an id above the highest that Linux gives out.
      fs::rename(Stored("Cabinet/" + left[i]),
                 Stored("Cabinet/\\qrvtmp-999999999-" + std::to_string(i)));
    }
  }
  // A temporary file of a process that ended is swept when the next
  // request writes into its directory.
  CFileOperations placed(paths_);
  stage(placed);
  // The first database's commit point puts what has no old content.
  placed.PlaceFresh();
  // Cabinet/1 has an old content and so must wait for Place; until then the moved content can be
  // read under both names.
  EXPECT_EQ(Read("Cabinet/1"), "first");
  EXPECT_EQ(Read("Cabinet/2"), "first");
  EXPECT_EQ(Read("Cabinet/3"), "new file");
  placed.Place();
  EXPECT_EQ(Read("Cabinet/1"), "second");
  EXPECT_EQ(Read("Cabinet/2"), "first");
  EXPECT_EQ(Read("Cabinet/3"), "new file");
  // Only the three places remain: the renamed leftovers were swept, and no temporary name of this
  // request is left.
  EXPECT_EQ(Entries("Cabinet"), (std::vector<std::string>{"1", "2", "3"}));
}

// The first seven calls each lack something their method requires and must queue nothing. The
// seven after them must queue one entry each, compared by parts, kind and, for the copy and the
// move, destination.
TEST_F(FileQueueTest, WhatEachQueueingCallQueues) {
  CFileQueue& queue = files_.GetFileQueue();
  CUploadedFile* content = Upload("x");
  queue.QueueRemove("Address", nullptr, 0, 0);
  queue.QueueRemove(nullptr, "a", 1, 0);
  queue.QueueWrite(content, "Address", "", 0, 4);
  queue.QueueWriteById(content, "Cabinet", 0, "a.txt");
  queue.QueueWriteById(content, "Cabinet", 5, nullptr);
  queue.QueueCopy("Cabinet", 0, 0, nullptr, 1, 0, false);
  queue.QueueCopy("Cabinet", 1, 0, nullptr, 0, 0, false);
  EXPECT_TRUE(queue.entries().empty());

  queue.QueueRemove("Address", nullptr, 15, 0);
  queue.QueueWrite(content, "Message", nullptr, 8, 3);
  // The second part stands in for the first id here, so the 0 is left out and the parts are Mail,
  // attach, 2.
  queue.QueueWrite(content, "Mail", "attach", 0, 2);
  queue.QueueWriteById(content, "Cabinet", 5, "a.txt");
  queue.QueueCopy("Cabinet", 5, 2, "Forum", 6, 0, true);
  queue.QueueCopy("Cabinet", 5, 0, nullptr, 7, 1, false);
  queue.QueueRemoveById("Cabinet", 5, "a.txt");
  const CPathParts expected[] = {
      {"Address", "15"}, {"Message", "8", "3"}, {"Mail", "attach", "2"},
      {"Cabinet", "5", "a.txt"}, {"Cabinet", "5", "2"}, {"Cabinet", "5"},
      {"Cabinet", "5", "a.txt"},
  };
  const int32_t kinds[] = {4, 1, 1, 1, 3, 2, 4};
  ASSERT_EQ(queue.entries().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(queue.entries()[i].parts, expected[i]) << i;
    EXPECT_EQ(queue.entries()[i].kind, kinds[i]) << i;
  }
  EXPECT_EQ(queue.entries()[4].destination, (CPathParts{"Forum", "6"}));
  EXPECT_EQ(queue.entries()[5].destination, (CPathParts{"Cabinet", "7", "1"}));
}

TEST_F(FileQueueTest, RemovalsAndWritesMakeWhatTheyNeed) {
  Put("Address/15", "gone soon");
  files_.GetFileQueue().QueueRemove("Address", nullptr, 15, 0);
  files_.GetFileQueue().QueueRemove("Address", nullptr, 16, 0);  // missing: not reported
  files_.GetFileQueue().QueueWrite(Upload("three"), "Message", nullptr, 8, 3);
  files_.QueueRemoveFile("address", "sub", 1, 0);                // missing directory
  // The request's own write queue skips an entry without content; in the general queue the same
  // entry fails with 201, as FailuresGiveTheirErrors expects.
  files_.QueueWriteFile(nullptr, "Message", nullptr, 9, 0);      // no content: skipped
  files_.Run();
  EXPECT_FALSE(fs::exists(Stored("Address/15")));
  EXPECT_EQ(Read("Message/8/3"), "three");
  EXPECT_FALSE(fs::exists(Stored("Message/9")));
}

TEST_F(FileQueueTest, CopiesAndMovesReplaceTheirDestination) {
  Put("Forum/1", "one");
  Put("Forum/2", "two");
  Put("Forum/4", "four");
  CFileQueue& queue = files_.GetFileQueue();
  queue.QueueCopy("Forum", 1, 0, nullptr, 2, 0, false);
  queue.QueueCopy("Forum", 4, 0, nullptr, 2, 0, true);
  // Entries are all staged before they are placed, so the disk still holds "two" in Forum/2 at
  // this point. The copy must nevertheless see what the entries before it leave there: "one" from
  // the copy, then "four" from the move.
  queue.QueueCopy("Forum", 2, 0, "Cabinet", 9, 1, false);
  queue.QueueCopy("Forum", 1, 0, nullptr, 1, 0, false);  // onto itself
  files_.Run();
  EXPECT_EQ(Read("Forum/2"), "four");
  EXPECT_FALSE(fs::exists(Stored("Forum/4")));
  EXPECT_EQ(Read("Cabinet/9/1"), "four");
  EXPECT_EQ(Read("Forum/1"), "one");
}

TEST_F(FileQueueTest, FailuresGiveTheirErrors) {
  Put("Forum/1", "one");
  // A plain file in the place of a directory makes it impossible to create anything below it. The
  // directory Forum/5 can neither be replaced by a file nor be copied as one.
  Put("Blocked", "a file where a directory must go");
  fs::create_directories(Stored("Forum/5"));
  struct Case {
    const char* what;
    std::function<void(CFileOperations&)> queue;
    int error;
  } cases[] = {
      {"write without content",
       [](CFileOperations& f) { f.GetFileQueue().QueueWrite(nullptr, "Forum", nullptr, 6, 0); }, 201},
      {"write below a file",
       [&](CFileOperations& f) { f.QueueWriteFile(Upload("x"), "Blocked", nullptr, 1, 0); }, 201},
      {"write of an empty upload",
       [&](CFileOperations& f) { f.QueueWriteFile(Upload(""), "Forum", nullptr, 6, 0); }, 201},
      {"copy below a file",
       [](CFileOperations& f) { f.GetFileQueue().QueueCopy("Forum", 1, 0, "Blocked", 2, 0, false); },
       202},
      {"copy onto a directory", [](CFileOperations& f) { f.QueueCopyFile("Forum", 1, 5, false); }, 202},
      {"move below a file",
       [](CFileOperations& f) { f.GetFileQueue().QueueCopy("Forum", 1, 0, "Blocked", 3, 0, true); },
       203},
      {"move onto a directory", [](CFileOperations& f) { f.QueueCopyFile("Forum", 1, 5, true); }, 203},
      {"copy from a directory", [](CFileOperations& f) { f.QueueCopyFile("Forum", 5, 6, false); }, 10302},
  };
  // The error tells the operation, not the obstacle: a place below Blocked gives 201 for a write,
  // 202 for a copy and 203 for a move. Each case gets a new object, so nothing queued or staged
  // passes to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFileOperations files(paths_);
    c.queue(files);
    EXPECT_EQ(ErrorOf([&] { files.Run(); }), c.error);
  }
  EXPECT_EQ(Read("Forum/1"), "one");
  EXPECT_EQ(Read("Blocked"), "a file where a directory must go");
  EXPECT_FALSE(fs::exists(Stored("Forum/6")));
}

TEST_F(FileQueueTest, DotDotAndSeparatorsNeverLeaveTheRoot) {
  ScratchDir::WriteAll(dir_.Path("qrv4v2/outside"), "keep");
  CFileOperations files(paths_);
  // Removals do not fail, so Run must not throw here; refused parts show only in what is still
  // there afterwards.
  files.QueueRemoveFile("..", "..", 1, 0);
  files.QueueRemoveFile("../..", "qrv4v2", 1, 0);
  files.Run();
  EXPECT_EQ(ScratchDir::ReadAll(dir_.Path("qrv4v2/outside")), "keep");

  struct Case {
    std::function<void(CFileOperations&)> queue;
    int error;
  } cases[] = {
      {[&](CFileOperations& f) { f.QueueWriteFile(Upload("x"), "..", "evil", 1, 0); }, 201},
      {[&](CFileOperations& f) { f.GetFileQueue().QueueWriteById(Upload("x"), "Cabinet", 1, "../../x"); },
       201},
      {[&](CFileOperations& f) { f.GetFileQueue().QueueWriteById(Upload("x"), "Cabinet", 1, "a\\b"); },
       201},
      {[](CFileOperations& f) { f.GetFileQueue().QueueCopy("..", 1, 0, "Forum", 1, 0, true); }, 10302},
      {[](CFileOperations& f) { f.GetFileQueue().QueueCopy("Forum", 1, 0, "..", 1, 0, false); }, 202},
  };
  // The copy to ".." needs an existing source, or it could fail with 10302 for the source instead
  // of 202 for the destination.
  Put("Forum/1", "one");
  for (const Case& c : cases) {
    CFileOperations each(paths_);
    c.queue(each);
    EXPECT_EQ(ErrorOf([&] { each.Run(); }), c.error);
  }
  // Had the dots been followed from the root, the first write would have made qrv4v2/evil and the
  // last copy qrv4v2/1.
  EXPECT_FALSE(fs::exists(dir_.Path("qrv4v2/evil")));
  EXPECT_FALSE(fs::exists(dir_.Path("x")));
  EXPECT_FALSE(fs::exists(dir_.Path("qrv4v2/1")));
}

}  // namespace
