// The address book's person index against SQLite, on the same cards: the
// list pages a user pages through and the word search of the list.
//
// Data: CARDS person cards (50,000 by default) stored once through the card
// operations, with kana readings from small tables of family and given
// names, a mail address and an address each, 5,000 companies (every person
// works at one), and 2% private cards of ten other users. One card in a
// thousand holds the rare word in its memo.
//
// SQLite holds the same rows: a table of persons with the root collation
// sort key of "Key" (made in C++ by the same collator) and the id, indexed
// on both, so that both sides list equal keys in the same order; and an
// FTS5 table with the trigram tokenizer over the texts the address search
// looks into for "All" (the person's own fields and its company's search
// text), which finds substrings without regard to case as the search does.
//
// A round opens the databases afresh, as a request does, with the reader
// logged in, and reads what a list page shows: the name and mail of each
// row, "Prev" and "Next". Pages of 20: the first page, a page starting at
// a card in the middle ("First"), the last page ("First" -1); the first
// page of a word search "All" for the rare word, and for a word no card
// holds. The search examines every card it needs ("SearchNum" 0), so that
// both sides list the same cards. Both sides must list the same cards,
// names, mails, "Prev" and "Next"; the program fails otherwise. Each line
// gives the median round of each side and their ratio. A word search runs
// twice: through the word index beside the database (made at the first
// search, which the rounds do not count), and as the walk over every card
// that it replaces ("walk"), each against SQLite in the same rounds; the
// peak resident size is reported after the index rounds and again after
// the walks.
//
//   address_search_bench [CARDS] [DIRECTORY]
//
// With a DIRECTORY the data is kept there and used again by later runs
// with the same number of cards; without one it lives in a temporary
// directory for one run. Either way the cards are stored, and the index
// first made, by a process of its own, so that the rounds and the peak
// resident size are a reading process's.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
#include "modules/address/address_cards.h"
#include "modules/address/address_records.h"
#include "modules/address/address_search.h"
#include "modules/address/address_word_index.h"
#include "platform/text/unicode_text.h"
#include "store/maps/object_map.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

namespace {

using bench::Check;
using bench::Exec;
using bench::Seconds;

constexpr int kRows = 20;
constexpr int kCompanies = 5000;
constexpr int kOwners = 10;
constexpr int kBatch = 5000;
constexpr int kRounds = 15;
const char* const kProgram = "address_search_bench";
const char* const kRareWord = "Kiwami";
const char* const kMissingWord = "Qzxj";

const char* const kFamilies[] = {
    "さとう", "すずき",   "たかはし", "たなか",   "いとう",   "わたなべ", "やまもと", "なかむら",
    "こばやし", "かとう", "よしだ",   "やまだ",   "ささき",   "やまぐち", "まつもと", "いのうえ",
    "きむら", "はやし",   "しみず",   "やまざき", "もり",     "あべ",     "いけだ",   "はしもと",
    "やました", "いしかわ", "なかじま", "まえだ", "ふじた",   "おがわ",   "ごとう",   "おかだ",
    "はせがわ", "むらかみ", "こんどう", "いしい", "さいとう", "さかもと", "えんどう", "あおき"};
const char* const kGivens[] = {"ひろし", "たろう", "けんじ", "あきら", "まこと", "ゆうき",
                               "だいすけ", "しょうた", "けいこ", "ゆみこ", "あやか", "みさき",
                               "さくら", "ゆい", "はると", "そうた", "れん", "ななみ",
                               "まい", "かずや", "りょう", "なおき", "ともや", "えり"};
const char* const kPlaces[] = {"東京都港区", "大阪府大阪市", "愛知県名古屋市", "福岡県福岡市",
                               "北海道札幌市", "宮城県仙台市", "広島県広島市", "京都府京都市"};
const char* const kSyllables[] = {"あ", "か", "さ", "た", "な", "は", "ま", "や", "ら", "わ",
                                  "き", "し", "ち", "に", "ひ", "み", "り", "く", "す", "つ"};

template <typename T, size_t N>
constexpr size_t Count(T (&)[N]) {
  return N;
}

// One list page as a user sees it.
struct Row {
  int32_t id = 0;
  std::string name;
  std::string mail;
  bool operator==(const Row&) const = default;
};
struct Page {
  std::vector<Row> rows;
  int32_t prev = 0;
  int32_t next = 0;
  int32_t pos = 0;  // ours only: the cards a search examined
  bool operator==(const Page& other) const {
    return rows == other.rows && prev == other.prev && next == other.next;
  }
};

// What a page asks for.
struct Ask {
  const char* what;
  int32_t first = 0;      // 0 the start, -1 the last page, else a card id
  const char* word = nullptr;  // a word search "All"
  int32_t search_num = 0;      // the most cards a search examines (0 every one)
};

struct Card {
  int32_t id = 0;
  int32_t owner = 0;  // 0 shared
  std::string key_bytes;  // the collation sort key of "Key"
  std::string name;
  std::string mail;
  std::string search;  // what "All" looks into
};

// --- the address book side -------------------------------------------------------------

class AddressSide {
 public:
  explicit AddressSide(std::string instance) : instance_(std::move(instance)) {
    SetProgramObject(&program_);
  }
  ~AddressSide() { SetProgramObject(nullptr); }

  // A request of the user (0 nobody); `post` writes it back at End.
  void Begin(int32_t user, bool post) {
    GetRequestParameters().RemoveAll();
    root_ = std::make_unique<CGroupwareOffice>();
    root_->SetProgramDirectory(instance_);
    root_->SetRequestTime();
    program_.SetPost(post ? 1 : 0);
    LogIn(user);
  }
  void LogIn(int32_t user) {
    if (user == 0) {
      root_->ForgetCurrentUser();
      return;
    }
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

  Page Read(int32_t user, const Ask& ask) {
    Begin(user, false);
    auto* map = dynamic_cast<CObjectMap*>(GetPersonIndex());
    auto* rows = map ? dynamic_cast<CAddressSearch*>(map->GetRowSet()) : nullptr;
    Check(rows != nullptr, "the person index's address search");
    rows->SetProperty("First", CValue(ask.first));
    if (ask.word) {
      CValue text;
      text.SetUString(CUString::FromLocal(ask.word));
      rows->SetProperty("SearchText", text);
      CValue all;
      all.SetText("All");
      GetValueCollection(rows->GetObject("SearchItems"))->Add(all);
      rows->SetProperty("SearchNum", CValue(ask.search_num));
    }
    rows->SetProperty("Head", CValue(0));
    rows->SetProperty("Rows", CValue(kRows));
    Page page;
    page.prev = rows->GetProperty("Prev").AsInt();
    page.next = rows->GetProperty("Next").AsInt();
    // Without a bound the index counts "Pos" by a walk over the index when
    // it is read, which no page does.
    if (ask.search_num) page.pos = rows->GetProperty("Pos").AsInt();
    CObjectEnumerator* walk = rows->GetEnumerator();
    while (walk->HasNext()) {
      CScriptObject* card = walk->Next();
      Row row;
      row.id = card->GetId();
      row.name = card->GetProperty("Name").AsText();
      row.mail = card->GetProperty("Mail").AsText();
      page.rows.push_back(std::move(row));
    }
    End(false);
    return page;
  }

 private:
  std::string instance_;
  CCgiApplication program_;
  std::unique_ptr<CGroupwareOffice> root_;
};

// --- building the data once -------------------------------------------------------------------

struct Layout {
  std::string instance;
  std::string sqlite;
  std::string marker;
  std::string reader_file;
};

std::string Hiragana(int n) {
  // Two or three syllables and a suffix: 5,000 distinct company readings.
  std::string text = kSyllables[n % 20];
  text += kSyllables[(n / 20) % 20];
  if (n >= 400) text += kSyllables[(n / 400) % 20];
  text += "しょうじ";
  return text;
}

void Build(const Layout& layout, int cards) {
  std::string error;
  Check(InitInstance(layout.instance, &error), "the instance");
  std::vector<int32_t> users;
  for (int i = 0; i <= kOwners; ++i) {
    int32_t id = 0;
    const std::string account = "user" + std::to_string(i);
    Check(AddUser(layout.instance, {account, account, ""}, &id, &error), "a user");
    users.push_back(id);
  }
  AddressSide side(layout.instance);
  std::vector<int32_t> companies;
  side.Begin(users[0], true);
  for (int n = 0; n < kCompanies; ++n) {
    CNameValueList fields;
    fields.AddNamed("CompanyYomi")->value.SetText(Hiragana(n).c_str());
    fields.AddNamed("CompanyAddress")->value.SetText(kPlaces[n % Count(kPlaces)]);
    companies.push_back(AddCompanyCard(fields, nullptr, 0));
  }
  side.End(true);

  sqlite3* db = nullptr;
  std::remove(layout.sqlite.c_str());
  Check(sqlite3_open(layout.sqlite.c_str(), &db) == SQLITE_OK, "the SQLite database");
  Exec(db, "PRAGMA journal_mode=OFF");
  Exec(db, "PRAGMA synchronous=OFF");
  Exec(db,
       "CREATE TABLE persons(id INTEGER PRIMARY KEY, sortkey BLOB NOT NULL, owner INTEGER NOT "
       "NULL, name TEXT, mail TEXT)");
  Exec(db, "CREATE INDEX persons_order ON persons(sortkey, id)");
  Exec(db, "CREATE VIRTUAL TABLE search USING fts5(text, tokenize='trigram')");
  Exec(db, "BEGIN");
  sqlite3_stmt* person = nullptr;
  sqlite3_stmt* text = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO persons VALUES(?,?,?,?,?)", -1, &person, nullptr) ==
            SQLITE_OK,
        "prepare");
  Check(sqlite3_prepare_v2(db, "INSERT INTO search(rowid, text) VALUES(?,?)", -1, &text,
                           nullptr) == SQLITE_OK,
        "prepare");

  for (int start = 0; start < cards; start += kBatch) {
    side.Begin(users[0], true);
    for (int i = start; i < std::min(cards, start + kBatch); ++i) {
      const bool is_private = i % 50 == 25;
      const int32_t owner = is_private ? users[1 + (i / 50) % kOwners] : 0;
      side.LogIn(is_private ? owner : users[0]);
      const std::string last = kFamilies[i % Count(kFamilies)];
      const std::string first = kGivens[(i / Count(kFamilies)) % Count(kGivens)];
      const std::string mail = "p" + std::to_string(i) + "@example.jp";
      const std::string place = std::string(kPlaces[(i / 7) % Count(kPlaces)]) +
                                std::to_string(i % 30 + 1) + "-" + std::to_string(i % 9 + 1);
      const std::string memo = i % 1000 == 7 ? std::string(kRareWord) + " san" : "";
      const int company = i % kCompanies;
      CNameValueList fields;
      fields.AddNamed("LastYomi")->value.SetText(last.c_str());
      fields.AddNamed("FirstYomi")->value.SetText(first.c_str());
      fields.AddNamed("Mail")->value.SetText(mail.c_str());
      fields.AddNamed("PersonAddress")->value.SetText(place.c_str());
      if (!memo.empty()) fields.AddNamed("Memo")->value.SetText(memo.c_str());
      const int32_t id =
          AddPersonCard(fields, nullptr, companies[company], is_private ? 1 : 0, 0);
      CScriptObject* card = GetPersonCard(id);
      const std::string key = card->GetProperty("Key").AsText();
      const std::string name = card->GetProperty("Name").AsText();
      // The texts "All" looks into, in the order the search takes them.
      std::string all = last + first + "\n" + last + first + "\n" + mail + "\n" + memo + "\n" +
                        place + "\n" + card->GetProperty("SearchCompany").AsText();
      const std::u16string key16(CUString::FromLocal(key.c_str()).text());
      const std::string sort_key = platform::CollationSortKey(key16);
      sqlite3_bind_int(person, 1, id);
      sqlite3_bind_blob(person, 2, sort_key.data(), static_cast<int>(sort_key.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int(person, 3, owner);
      sqlite3_bind_text(person, 4, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(person, 5, mail.c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(person) == SQLITE_DONE, "insert a person");
      sqlite3_reset(person);
      sqlite3_bind_int(text, 1, id);
      sqlite3_bind_text(text, 2, all.c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(text) == SQLITE_DONE, "insert a search text");
      sqlite3_reset(text);
    }
    side.End(true);
  }
  sqlite3_finalize(person);
  sqlite3_finalize(text);
  Exec(db, "COMMIT");
  Exec(db, "ANALYZE");
  sqlite3_close(db);
  std::ofstream(layout.reader_file) << users[0] << "\n";
  std::ofstream(layout.marker) << cards << "\n";
}

// --- the SQLite side ----------------------------------------------------------------------------

class SqliteSide {
 public:
  SqliteSide(std::string path, int32_t reader) : path_(std::move(path)), reader_(reader) {}

  Page Read(const Ask& ask) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
          "open SQLite");
    db_ = db;
    Page page;
    if (ask.word) {
      ReadSearch(ask.word, page);
    } else if (ask.first == -1) {
      ReadLast(page);
    } else if (ask.first == 0) {
      ReadForward(nullptr, 0, page);
    } else {
      ReadFrom(ask.first, page);
    }
    sqlite3_close(db);
    db_ = nullptr;
    return page;
  }

 private:
  static constexpr const char* kColumns = "SELECT id, name, mail, sortkey FROM persons ";
  static constexpr const char* kVisible = "(owner = 0 OR owner = ?1)";

  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK,
          sqlite3_errmsg(db_));
    sqlite3_bind_int(statement, 1, reader_);
    return statement;
  }

  static Row RowOf(sqlite3_stmt* statement) {
    Row row;
    row.id = sqlite3_column_int(statement, 0);
    row.name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    row.mail = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
    return row;
  }

  // Up to Rows rows from (key, id) on, and the row after them as "Next".
  void ReadForward(const std::string* key, int32_t id, Page& page) {
    std::string sql = std::string(kColumns) + "WHERE " + kVisible;
    if (key) sql += " AND (sortkey, id) >= (?2, ?3)";
    sql += " ORDER BY sortkey, id LIMIT " + std::to_string(kRows + 1);
    sqlite3_stmt* statement = Prepare(sql);
    if (key) {
      sqlite3_bind_blob(statement, 2, key->data(), static_cast<int>(key->size()),
                        SQLITE_STATIC);
      sqlite3_bind_int(statement, 3, id);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      if (static_cast<int>(page.rows.size()) == kRows) {
        page.next = sqlite3_column_int(statement, 0);
        break;
      }
      page.rows.push_back(RowOf(statement));
    }
    sqlite3_finalize(statement);
  }

  // "Prev": the card Rows visible cards before (key, id), or the first.
  void ReadPrev(const std::string& key, int32_t id, Page& page) {
    sqlite3_stmt* statement =
        Prepare(std::string("SELECT id FROM persons WHERE ") + kVisible +
                " AND (sortkey, id) < (?2, ?3) ORDER BY sortkey DESC, id DESC LIMIT " +
                std::to_string(kRows));
    sqlite3_bind_blob(statement, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(statement, 3, id);
    while (sqlite3_step(statement) == SQLITE_ROW) page.prev = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
  }

  void ReadFrom(int32_t first, Page& page) {
    sqlite3_stmt* statement = Prepare("SELECT sortkey FROM persons WHERE id = ?2");
    sqlite3_bind_int(statement, 2, first);
    std::string key;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      key.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                 static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    }
    sqlite3_finalize(statement);
    ReadForward(&key, first, page);
    ReadPrev(key, first, page);
  }

  // The last Rows visible rows; "Prev" the card a page before them.
  void ReadLast(Page& page) {
    sqlite3_stmt* statement =
        Prepare(std::string(kColumns) + "WHERE " + kVisible +
                " ORDER BY sortkey DESC, id DESC LIMIT " + std::to_string(2 * kRows));
    int taken = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      if (taken++ < kRows) {
        page.rows.insert(page.rows.begin(), RowOf(statement));
      } else {
        page.prev = sqlite3_column_int(statement, 0);
      }
    }
    sqlite3_finalize(statement);
  }

  void ReadSearch(const char* word, Page& page) {
    sqlite3_stmt* statement = Prepare(
        "SELECT p.id, p.name, p.mail FROM search JOIN persons p ON p.id = search.rowid "
        "WHERE search MATCH ?2 AND (p.owner = 0 OR p.owner = ?1) ORDER BY p.sortkey, p.id "
        "LIMIT " +
        std::to_string(kRows + 1));
    const std::string phrase = std::string("\"") + word + "\"";
    sqlite3_bind_text(statement, 2, phrase.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      if (static_cast<int>(page.rows.size()) == kRows) {
        page.next = sqlite3_column_int(statement, 0);
        break;
      }
      page.rows.push_back(RowOf(statement));
    }
    sqlite3_finalize(statement);
  }

  std::string path_;
  int32_t reader_;
  sqlite3* db_ = nullptr;
};

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A visible card near the middle of the key order.
int32_t MiddleCard(const std::string& sqlite_path, int32_t reader) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(sqlite_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
        "open SQLite");
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db,
                           "SELECT id FROM persons WHERE owner = 0 OR owner = ?1 ORDER BY "
                           "sortkey, id LIMIT 1 OFFSET (SELECT count(*) / 2 FROM persons)",
                           -1, &statement, nullptr) == SQLITE_OK,
        "prepare");
  sqlite3_bind_int(statement, 1, reader);
  Check(sqlite3_step(statement) == SQLITE_ROW, "a middle card");
  const int32_t id = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return id;
}

double PeakResidentMegabytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

int Run(int cards, const std::string& directory) {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
  SetCurrentLocaleObject(nullptr);
  SetServerTimeZone("UTC0");
  SetSessionTimeZone("");

  std::unique_ptr<bench::ScratchDirectory> scratch;
  std::string base = directory;
  if (base.empty()) {
    scratch = std::make_unique<bench::ScratchDirectory>("", "address_search_bench");
    Check(scratch->ok(), "a scratch directory");
    base = scratch->path();
  }
  base += "/address-" + std::to_string(cards);
  Layout layout{base + "/instance", base + "/persons.sqlite", base + "/built", base + "/reader"};
  const Ask rare_search{"search All, rare word", 0, kRareWord};
  if (!Exists(layout.marker)) {
    mkdir(directory.empty() ? base.c_str() : directory.c_str(), 0755);
    mkdir(base.c_str(), 0755);
    // In a process of its own: the rounds then run in one that holds what a
    // request's process would, not the heap left by storing every card
    // (the process that had stored 50,000 cards searched them 1.7 times
    // slower, and its peak was the store's).
    std::fflush(stdout);
    const pid_t child = fork();
    Check(child >= 0, "a process to store the cards");
    if (child == 0) {
      const int code = bench::RunReportingFailure(kProgram, [&] {
        const double took = Seconds([&] { Build(layout, cards); });
        std::printf("stored %d cards in %.1f s\n", cards, took);
        int32_t reader = 0;
        std::ifstream(layout.reader_file) >> reader;
        Check(reader != 0, "the reader's id");
        AddressSide ours(layout.instance);
        const double made = Seconds([&] { ours.Read(reader, rare_search); });
        std::printf("made the word index at the first search in %.2f s\n", made);
      });
      std::fflush(stdout);
      _exit(code);
    }
    int status = 0;
    Check(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "storing the cards");
  }
  int32_t reader = 0;
  std::ifstream(layout.reader_file) >> reader;
  Check(reader != 0, "the reader's id");

  AddressSide ours(layout.instance);
  SqliteSide theirs(layout.sqlite, reader);
  const Ask asks[] = {
      {"first page", 0, nullptr},
      {"page from a middle card", MiddleCard(layout.sqlite, reader), nullptr},
      {"last page", -1, nullptr},
      rare_search,
      {"search All, no card", 0, kMissingWord},
  };
  std::printf("%d person cards, pages of %d, median of %d rounds\n", cards, kRows, kRounds);
  // The first search makes the index if there is none; the rounds measure
  // it in use.
  const double made = Seconds([&] { ours.Read(reader, asks[3]); });
  std::printf("first word search %.3f s; index %.1f MB beside %.1f MB of database\n", made,
              bench::FileSize(address_words::IndexPath(layout.instance + "/qrv4v2/data/address.odb")) / 1e6,
              bench::FileSize(layout.instance + "/qrv4v2/data/address.odb") / 1e6);
  auto measure = [&](const Ask& ask, const char* what) {
    std::vector<double> our_times;
    std::vector<double> their_times;
    for (int round = 0; round < kRounds; ++round) {
      Page our_page;
      Page their_page;
      // The sides take turns, so that a changing load falls on both.
      our_times.push_back(Seconds([&] { our_page = ours.Read(reader, ask); }));
      their_times.push_back(Seconds([&] { their_page = theirs.Read(ask); }));
      if (!(our_page == their_page)) {
        std::fprintf(stderr,
                     "%s: %zu rows prev %d next %d against SQLite %zu rows prev %d next %d\n",
                     what, our_page.rows.size(), our_page.prev, our_page.next,
                     their_page.rows.size(), their_page.prev, their_page.next);
        throw std::runtime_error("the two sides list different cards");
      }
    }
    bench::Report("address book", what, Median(our_times), Median(their_times));
  };
  const int64_t served = address_words::GetCounts().searches;
  for (const Ask& ask : asks) measure(ask, ask.what);
  Check(address_words::GetCounts().searches - served == 2 * kRounds, "the index served the searches");
  std::printf("peak resident after the index searches: %.1f MB\n", PeakResidentMegabytes());
  CAddressSearch::SetWordIndexEnabled(false);
  for (const Ask& ask : asks) {
    if (!ask.word) continue;
    const std::string what = std::string(ask.what) + " (walk)";
    measure(ask, what.c_str());
  }
  CAddressSearch::SetWordIndexEnabled(true);
  std::printf("peak resident after the walks: %.1f MB\n", PeakResidentMegabytes());
  // The address page bounds a search to 2000 cards: the index counts the
  // cards it passes without loading them, and must list and count as the
  // walk does (SQLite has no such bound, so the walk is the peer here).
  const Ask bounded{"search All, rare word, 2000 cards at most", 0, kRareWord, 2000};
  std::vector<double> indexed;
  std::vector<double> walked;
  for (int round = 0; round < kRounds; ++round) {
    Page by_index;
    Page by_walk;
    indexed.push_back(Seconds([&] { by_index = ours.Read(reader, bounded); }));
    CAddressSearch::SetWordIndexEnabled(false);
    walked.push_back(Seconds([&] { by_walk = ours.Read(reader, bounded); }));
    CAddressSearch::SetWordIndexEnabled(true);
    Check(by_index == by_walk && by_index.pos == by_walk.pos, "the index pages as the walk");
  }
  std::printf("%-32s index %.3f ms   walk %.3f ms   ratio %.2f\n", bounded.what,
              Median(indexed) * 1e3, Median(walked) * 1e3, Median(indexed) / Median(walked));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int cards = argc > 1 ? std::atoi(argv[1]) : 50000;
  const std::string directory = argc > 2 ? argv[2] : "";
  if (cards <= 0) {
    std::fprintf(stderr, "usage: address_search_bench [CARDS] [DIRECTORY]\n");
    return 2;
  }
  int status = 0;
  const int failed = bench::RunReportingFailure(kProgram, [&] { status = Run(cards, directory); });
  return failed ? failed : status;
}
