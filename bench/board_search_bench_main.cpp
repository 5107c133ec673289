// The board search against SQLite's FTS5, on the same posts, at two board
// sizes: what a search of the office board costs as the board grows.
//
// Data: POSTS public messages (at least 10) on the office board (300 and 4,800 by
// default) by five writers, each a subject and a text of a few hundred
// characters mixing Japanese and Latin sentences, posted through the
// board's own operation in requests of 50 posts a second apart. Three posts
// hold the rare word in their text at any size (an old one, one in the
// middle and a recent one), so that the sizes differ only in the posts a
// search must not pay for.
//
// SQLite holds the same posts: a table of posts (id, time of last
// activity, subject, writer) indexed on the activity order, and an FTS5
// table with the trigram tokenizer over subject, text and writer, which
// finds substrings without regard to case as the board search does.
//
// A round opens the databases afresh, as a request does, with a reader
// logged in, and lists what the board page lists for a search in the
// activity order (newest first): each hit's id and subject. Searches: the
// rare word, and a word no post holds. Both sides must list the same posts
// in the same order; the program fails otherwise. Each line gives the
// median round of each side and their ratio; the search runs through the
// boards' word index (made at the first search, which the rounds do not
// count) and, for comparison, as the walk over every post it replaces (in
// rounds of its own after the others: it reads every post, and left
// interleaved it would leave each indexed round a cold cache). The peak
// resident size is reported after the indexed rounds and after the walks.
// The aims: the search at the largest size costs at most 1.5 times its
// cost at the smallest, and at most twice FTS5's.
//
//   board_search_bench [POSTS...]
//
// Each size lives in a temporary directory for one run; its posts are
// stored, and the index first made, by a process of its own; one reading
// process then searches every size, the rounds of the sizes and sides
// taking turns, so that the rounds and the peak resident size are a
// reading process's and a changing load on the machine falls on all.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/instance_setup.h"
#include "framework/request/cgi_application.h"
#include "modules/folders/messages/board_word_index.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_search.h"
#include "modules/folders/messages/message_store.h"
#include "store/maps/object_map.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

namespace {

using bench::Check;
using bench::Exec;
using bench::Seconds;

constexpr int kWriters = 5;
constexpr int kBatch = 50;
constexpr int kRounds = 31;
constexpr int32_t kStart = 1700000000;
const char* const kProgram = "board_search_bench";
const char* const kRareWord = "極秘資料";
const char* const kMissingWord = "Qzxj";

const char* const kSentences[] = {
    "来週の定例会議は第二会議室で行います。",
    "Please bring the quarterly figures to the meeting.",
    "出張報告書を共有フォルダに置きました。",
    "The printer on the third floor is out of toner again.",
    "新製品の価格表を更新しましたので確認してください。",
    "Lunch is provided for everybody who joins the workshop.",
    "システムの定期保守は土曜日の夜に予定されています。",
    "Remember to book the facility before Friday noon.",
    "お客様からの問い合わせには本日中に回答をお願いします。",
    "The new expense rules apply from the first of next month.",
    "年末の大掃除の担当表を掲示します。",
    "Our team reached the sales target for the second quarter.",
};
const char* const kSubjects[] = {"会議のお知らせ", "Weekly update", "出張報告",
                                 "Printer", "価格改定", "Workshop",
                                 "保守のお知らせ", "Facilities", "至急",
                                 "Expenses", "大掃除", "Sales results"};

template <typename T, size_t N>
constexpr size_t Count(T (&)[N]) {
  return N;
}

struct Hit {
  int32_t id = 0;
  std::string subject;
  bool operator==(const Hit&) const = default;
};
using Hits = std::vector<Hit>;

std::string SubjectOf(int i) {
  return std::string(kSubjects[i % Count(kSubjects)]) + " " + std::to_string(i);
}

std::string TextOf(int i, int posts) {
  std::string text;
  for (int k = 0; k < 8; ++k) {
    text += kSentences[(i * 7 + k * 5) % Count(kSentences)];
    text += k % 2 ? "\n" : " ";
  }
  if (i == posts / 10 || i == posts / 2 || i == posts - 1 - posts / 10) {
    text += std::string("添付は") + kRareWord + "です。";
  }
  return text;
}

// --- the board side ----------------------------------------------------------------------

class BoardSide {
 public:
  explicit BoardSide(std::string instance) : instance_(std::move(instance)) {
    SetProgramObject(&program_);
  }
  ~BoardSide() { SetProgramObject(nullptr); }

  void Begin(int32_t user, bool post, int32_t time = 0) {
    GetRequestParameters().RemoveAll();
    GetRequestUploads().RemoveAll();
    root_ = std::make_unique<CGroupwareOffice>();
    root_->SetProgramDirectory(instance_);
    if (time) {
      root_->SetRequestTime(time);
    } else {
      root_->SetRequestTime();
    }
    program_.SetPost(post ? 1 : 0);
    LogIn(user);
  }
  void LogIn(int32_t user) {
    CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
    Check(users != nullptr, "the users");
    root_->SetCurrentUser(users->Get(user));
    Check(root_->GetCurrentUser() != nullptr, "the user logs in");
  }
  void End(bool commit) {
    if (commit) root_->Commit();
    root_->CloseAll();
    root_.reset();
  }

  int32_t Post(const std::string& subject, const std::string& text) {
    CNameValueList& parameters = GetRequestParameters();
    parameters.RemoveAll();
    parameters.AddNamed("Subject")->value.SetText(subject.c_str());
    parameters.AddNamed("Data")->value.SetText(text.c_str());
    const int32_t id = PostPublicMessage(parameters, GetRequestUploads(), 0, 0);
    parameters.RemoveAll();
    return id;
  }

  // The office board's search in the activity order, as the board page
  // runs it.
  Hits Search(int32_t reader, const char* word) {
    Begin(reader, false);
    auto* board = dynamic_cast<CStoreObject*>(FindBoard(0, 0));
    auto* order =
        dynamic_cast<CObjectMap*>(board ? board->GetRelationOfKind("WhatsNew", 4) : nullptr);
    Check(order != nullptr, "the board's activity order");
    order->SetReverse(true);
    order->SetCanIterate(true);
    CMessageSearch search;
    CValue text;
    text.SetText(word);
    search.SetProperty("SearchText", text);
    for (const char* item : {"Subject", "Data", "Creator"}) {
      CValue name;
      name.SetText(item);
      GetValueCollection(search.GetObject("SearchItems"))->Add(name);
    }
    Hits hits;
    auto visit = [&](CScriptObject* post) {
      if (post && search.Matches(post)) {
        hits.push_back({post->GetId(), post->GetProperty("Subject").AsText()});
      }
    };
    CScriptObject* rows = search.RowsOf(order);
    if (rows == order) {
      CMapIterator* walk = order->StartIteration();
      while (walk->Next()) visit(walk->Current());
    } else {
      CObjectEnumerator* walk = GetObjectCollection(rows)->GetEnumerator();
      while (walk->HasNext()) visit(walk->Next());
    }
    End(false);
    return hits;
  }

 private:
  std::string instance_;
  CCgiApplication program_;
  std::unique_ptr<CGroupwareOffice> root_;
};

// --- building the data once ------------------------------------------------------------

struct Layout {
  std::string instance;
  std::string sqlite;
  std::string reader_file;
};

void Build(const Layout& layout, int posts) {
  std::string error;
  Check(InitInstance(layout.instance, &error), "the instance");
  std::vector<int32_t> users;
  for (int i = 0; i <= kWriters; ++i) {
    int32_t id = 0;
    const std::string account = "user" + std::to_string(i);
    const std::string name = i % 2 ? "社員" + std::to_string(i) : "Staff " + std::to_string(i);
    Check(AddUser(layout.instance, {account, name, ""}, &id, &error), "a user");
    users.push_back(id);
  }
  sqlite3* db = nullptr;
  std::remove(layout.sqlite.c_str());
  Check(sqlite3_open(layout.sqlite.c_str(), &db) == SQLITE_OK, "the SQLite database");
  Exec(db, "PRAGMA journal_mode=OFF");
  Exec(db, "PRAGMA synchronous=OFF");
  Exec(db,
       "CREATE TABLE posts(id INTEGER PRIMARY KEY, activity INTEGER NOT NULL, subject TEXT, "
       "creator TEXT)");
  Exec(db, "CREATE INDEX posts_activity ON posts(activity, id)");
  Exec(db,
       "CREATE VIRTUAL TABLE search USING fts5(subject, data, creator, tokenize='trigram')");
  Exec(db, "BEGIN");
  sqlite3_stmt* post = nullptr;
  sqlite3_stmt* text = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO posts VALUES(?,?,?,?)", -1, &post, nullptr) ==
            SQLITE_OK,
        "prepare");
  Check(sqlite3_prepare_v2(db, "INSERT INTO search(rowid, subject, data, creator) VALUES(?,?,?,?)",
                           -1, &text, nullptr) == SQLITE_OK,
        "prepare");
  BoardSide side(layout.instance);
  for (int start = 0; start < posts; start += kBatch) {
    const int32_t time = kStart + start / kBatch;
    side.Begin(users[1], true, time);
    for (int i = start; i < std::min(posts, start + kBatch); ++i) {
      const int32_t writer = users[1 + i % kWriters];
      side.LogIn(writer);
      const std::string subject = SubjectOf(i);
      const std::string data = TextOf(i, posts);
      const int32_t id = side.Post(subject, data);
      const std::string creator = GetMessage(id, kPublicMessage)->GetProperty("Creator").AsText();
      sqlite3_bind_int(post, 1, id);
      sqlite3_bind_int(post, 2, time);
      sqlite3_bind_text(post, 3, subject.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(post, 4, creator.c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(post) == SQLITE_DONE, "insert a post");
      sqlite3_reset(post);
      sqlite3_bind_int(text, 1, id);
      sqlite3_bind_text(text, 2, subject.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(text, 3, data.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(text, 4, creator.c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(text) == SQLITE_DONE, "insert a search text");
      sqlite3_reset(text);
    }
    side.End(true);
  }
  sqlite3_finalize(post);
  sqlite3_finalize(text);
  Exec(db, "COMMIT");
  Exec(db, "ANALYZE");
  sqlite3_close(db);
  std::ofstream(layout.reader_file) << users[0] << "\n";
}

// --- the SQLite side ---------------------------------------------------------------------

Hits SqliteSearch(const std::string& path, const char* word) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
        "open SQLite");
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db,
                           "SELECT p.id, p.subject FROM search JOIN posts p ON p.id = "
                           "search.rowid WHERE search MATCH ?1 ORDER BY p.activity DESC, p.id "
                           "DESC",
                           -1, &statement, nullptr) == SQLITE_OK,
        sqlite3_errmsg(db));
  const std::string phrase = std::string("\"") + word + "\"";
  sqlite3_bind_text(statement, 1, phrase.c_str(), -1, SQLITE_TRANSIENT);
  Hits hits;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    hits.push_back({sqlite3_column_int(statement, 0),
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))});
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return hits;
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double PeakResidentMegabytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void InChild(const char* what, const std::function<void()>& work) {
  std::fflush(stdout);
  const pid_t child = fork();
  Check(child >= 0, "a process");
  if (child == 0) {
    const int code = bench::RunReportingFailure(kProgram, work);
    std::fflush(stdout);
    _exit(code);
  }
  int status = 0;
  Check(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        what);
}

// One board size: its posts stored, and the index first made, by a child.
void StoreSize(int posts, const Layout& layout) {
  InChild("storing the posts", [&] {
    const double took = Seconds([&] { Build(layout, posts); });
    int32_t reader = 0;
    std::ifstream(layout.reader_file) >> reader;
    Check(reader != 0, "the reader's id");
    BoardSide ours(layout.instance);
    // The first search makes the index (the database has none yet); the
    // rounds measure it in use.
    const double made = Seconds([&] { ours.Search(reader, kRareWord); });
    std::printf("%d posts stored in %.1f s; the first search made the word index in %.3f s, "
                "%.2f MB beside %.2f MB of database\n",
                posts, took, made,
                bench::FileSize(word_index::IndexPath(layout.instance + "/qrv4v2/data/forum.odb")) /
                    1e6,
                bench::FileSize(layout.instance + "/qrv4v2/data/forum.odb") / 1e6);
  });
}

struct Size {
  int posts = 0;
  Layout layout;
  int32_t reader = 0;
  std::unique_ptr<BoardSide> side;
  // Per search: the rounds of our side, FTS5 and the walk.
  std::vector<double> ours[2];
  std::vector<double> theirs[2];
  std::vector<double> walk[2];
};

// Every size searched by one reading process, the rounds of the sizes and
// sides taking turns, so that a changing load on the machine falls on all.
void MeasureSizes(std::vector<Size>& sizes) {
  const char* const words[] = {kRareWord, kMissingWord};
  const char* const names[] = {"rare word", "no post"};
  for (Size& size : sizes) {
    std::ifstream(size.layout.reader_file) >> size.reader;
    Check(size.reader != 0, "the reader's id");
    size.side = std::make_unique<BoardSide>(size.layout.instance);
  }
  const int64_t served = board_words::GetCounts().searches;
  for (int round = 0; round < kRounds; ++round) {
    for (int w = 0; w < 2; ++w) {
      for (Size& size : sizes) {
        Hits our_hits;
        Hits their_hits;
        size.ours[w].push_back(Seconds([&] { our_hits = size.side->Search(size.reader, words[w]); }));
        size.theirs[w].push_back(
            Seconds([&] { their_hits = SqliteSearch(size.layout.sqlite, words[w]); }));
        if (our_hits != their_hits) {
          std::fprintf(stderr, "%s: %zu hits against FTS5 %zu\n", words[w], our_hits.size(),
                       their_hits.size());
          throw std::runtime_error("the sides list different posts");
        }
        Check(our_hits.size() == (w == 0 ? 3u : 0u), "the rare word in three posts, the other in none");
      }
    }
  }
  Check(board_words::GetCounts().searches - served ==
            static_cast<int64_t>(2 * kRounds * sizes.size()),
        "the index served the searches");
  std::printf("peak resident after the indexed searches: %.1f MB\n", PeakResidentMegabytes());
  // The walk reads every post and leaves the heap and the page cache as no
  // indexed search would: it runs after the others.
  board_words::SetEnabled(false);
  for (int round = 0; round < kRounds; ++round) {
    for (int w = 0; w < 2; ++w) {
      for (Size& size : sizes) {
        Hits walked;
        size.walk[w].push_back(Seconds([&] { walked = size.side->Search(size.reader, words[w]); }));
        Check(walked == SqliteSearch(size.layout.sqlite, words[w]), "the walk lists as FTS5");
      }
    }
  }
  board_words::SetEnabled(true);
  std::printf("peak resident after the walks: %.1f MB\n", PeakResidentMegabytes());
  for (int w = 0; w < 2; ++w) {
    for (const Size& size : sizes) {
      const double ours = Median(size.ours[w]);
      const double theirs = Median(size.theirs[w]);
      const std::string what = std::string(names[w]) + ", " + std::to_string(size.posts) + " posts";
      std::printf("%-28s board %7.3f ms   FTS5 %7.3f ms   ratio %.2f   walk %7.3f ms\n",
                  what.c_str(), ours * 1e3, theirs * 1e3, ours / theirs,
                  Median(size.walk[w]) * 1e3);
    }
  }
  if (sizes.size() < 2) return;
  const Size& small = sizes.front();
  const Size& large = sizes.back();
  for (int w = 0; w < 2; ++w) {
    const double growth = Median(large.ours[w]) / Median(small.ours[w]);
    std::printf(
        "aim %s at %d posts at most 1.5 x its cost at %d: %s (%.2f; FTS5 %.2f, the walk %.2f)\n",
        names[w], large.posts, small.posts, growth <= 1.5 ? "met" : "not met", growth,
        Median(large.theirs[w]) / Median(small.theirs[w]),
        Median(large.walk[w]) / Median(small.walk[w]));
    const double against = Median(large.ours[w]) / Median(large.theirs[w]);
    std::printf("aim %s at %d posts at most 2.0 x FTS5: %s (%.2f)\n", names[w], large.posts,
                against <= 2.0 ? "met" : "not met", against);
  }
}

int Run(const std::vector<int>& posts) {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
  SetCurrentLocaleObject(nullptr);
  SetServerTimeZone("UTC0");
  SetSessionTimeZone("");
  bench::ScratchDirectory scratch("", "board_search_bench");
  Check(scratch.ok(), "a scratch directory");
  std::vector<Size> sizes(posts.size());
  for (size_t i = 0; i < posts.size(); ++i) {
    const std::string base = scratch.path() + "/board-" + std::to_string(i);
    Check(mkdir(base.c_str(), 0755) == 0, "a directory per size");
    sizes[i].posts = posts[i];
    sizes[i].layout = {base + "/instance", base + "/posts.sqlite", base + "/reader"};
    StoreSize(posts[i], sizes[i].layout);
  }
  std::printf("office board, search in the activity order, median of %d rounds\n", kRounds);
  InChild("searching the posts", [&] { MeasureSizes(sizes); });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {300, 4800};
  for (int posts : sizes) {
    if (posts < 10) {
      std::fprintf(stderr, "usage: board_search_bench [POSTS...]\n");
      return 2;
    }
  }
  int status = 0;
  const int failed = bench::RunReportingFailure(kProgram, [&] { status = Run(sizes); });
  return failed ? failed : status;
}
