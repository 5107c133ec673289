/*
 * Builds small address books in a test database and checks what the address row set lists from
 * them, either against pages written out by hand or against the same search run another way. Test
 * cards are filed first; Read then starts a new request, logs a user in, applies the settings, and
 * brings back the ids with their neighbours as one comparable value. Several tests append a
 * setting after "Rows", so they rely on the page being filled when it is first read. The later
 * fixtures run random searches with the word index off and on, then lose, bypass or damage its
 * file. The index switch and the commit observer outlive a single test, so the fixture puts both
 * back when it ends.
 */
#include "modules/address/address_search.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "modules/address/address_cards.h"
#include "modules/address/address_items.h"
#include "modules/address/address_queries.h"
#include "modules/address/address_test_support.h"
#include "modules/address/address_word_index.h"
#include "platform/files/file.h"
#include "platform/text/text_encoding.h"
#include "store/base/store_errors.h"
#include "store/maps/object_map.h"
#include "store/objects/locale.h"
#include "store/objects/map_index.h"
#include "store/objects/object_database.h"
#include "store/values/value_collection.h"

namespace {

// What a list page shows: the card ids, "Prev" and "Next" (0 for null).
struct Page {
  // Held in page order, so comparing two pages also compares how the row set sorted the cards.
  std::vector<int32_t> ids;
  int32_t prev = 0;
  int32_t next = 0;
  // Lets one EXPECT_EQ check the cards and both neighbours; Page{} then stands for an empty page
  // with nothing before or after it.
  bool operator==(const Page&) const = default;
};

// Found by the test framework when a comparison fails, so the message shows ids rather than raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Page& page) {
  out << "[";
  for (int32_t id : page.ids) out << " " << id;
  return out << " ] prev " << page.prev << " next " << page.next;
}

using Settings = std::vector<std::pair<const char*, CValue>>;

// Shared base of the search fixtures. Cards belong to whoever is logged in when they are added, so
// the LogIn before AddPerson decides who can read a private card.
class AddressSearchTest : public AddressTest {
 protected:
  // A company id of 0 files the person without a company. With is_private 1 the card is readable
  // by the user who added it and hidden from the others in these tests.
  int32_t AddPerson(const Pairs& pairs, int32_t company = 0, int32_t is_private = 0) {
    return AddPersonCard(Fields(pairs), &GetRequestUploads(), company, is_private, 0);
  }
  int32_t AddCompany(const Pairs& pairs) {
    return AddCompanyCard(Fields(pairs), &GetRequestUploads(), 0);
  }

  // Gives nullptr when the index is no object map or its row set is of another class; dynamic_cast
  // passes a null pointer through, so callers need one check.
  static CAddressSearch* RowsOf(CScriptObject* index) {
    auto* map = dynamic_cast<CObjectMap*>(index);
    return map ? dynamic_cast<CAddressSearch*>(map->GetRowSet()) : nullptr;
  }

  // A page read in a request of its own, as a list page reads it: the
  // settings in order, then "Prev", "Next" and the members.
  Page Read(int32_t user, const Settings& settings, bool companies = false,
            int32_t query_id = 0) {
    // The new request commits what the test changed before it. The word index does not serve a
    // search while changes are uncommitted, so without this step the indexed reads would fall back
    // to the walk.
    NewRequest();
    if (user) LogIn(user);
    CAddressSearch* rows = RowsOf(companies ? GetCompanyIndex() : GetPersonIndex());
    EXPECT_NE(rows, nullptr);
    // EXPECT_NE records the failure but goes on, and the ASSERT form cannot be used in a function
    // that returns a value, so the null pointer is handled here.
    if (!rows) return {};
    for (const auto& [name, value] : settings) {
      // "SearchItems" is a collection owned by the row set, so a name is added to it instead of
      // being set as a property; repeating the pair would add further items.
      if (std::string(name) == "SearchItems") {
        GetValueCollection(rows->GetObject("SearchItems"))->Add(value);
      } else {
        rows->SetProperty(name, value);
      }
    }
    // The query is passed by id and fetched here because the row set refers to the object without
    // owning it, and it has to belong to the request that runs the search.
    if (query_id) {
      EXPECT_EQ(rows->SetObject("SearchExpr", Query(query_id)), 1);
    }
    Page page;
    // This first read fills the page. "Pos" is read last, since after an unbounded index search it
    // is counted when asked for.
    page.prev = rows->GetProperty("Prev").AsInt();
    page.next = rows->GetProperty("Next").AsInt();
    page.ids = Ids(rows);
    last_pos_ = rows->GetProperty("Pos").AsInt();
    return page;
  }

  // The static_cast relies on the interface constant and the class belonging together:
  // GetInterface hands back an untyped pointer.
  static CMapIndex* IndexOfPersons() {
    return static_cast<CMapIndex*>(GetPersonIndex()->GetInterface(kInterfaceMapIndex));
  }

  CScriptObject* Query(int32_t id) {
    return GetObjectCollection(GetAddressQueries())->Get(id);
  }

  // Settings for a page without a search: head 0 is the whole index, first 0 the start and first
  // -1 the last page.
  static Settings Paging(int32_t rows, int32_t head, int32_t first = 0) {
    return {{"First", CValue(first)}, {"Head", CValue(head)}, {"Rows", CValue(rows)}};
  }

  // "Pos" of the latest Read, kept out of Page so that tests which do not care about it can
  // compare pages directly. The next Read overwrites it, so copy it first when comparing two.
  int32_t last_pos_ = 0;
};

// 25 shared cards P01..P25 and, between P10 and P11, a private card of
// Ann's (P105); Mia reads the pages.
class AddressPagingTest : public AddressSearchTest {
 protected:
  // Two digits keep text order and number order the same. "P105" sorts after "P10", which is its
  // beginning, and before "P11", because 0 comes before 1 in the third place; so the private card
  // falls exactly on the edge between two pages of ten.
  void SetUp() override {
    AddressSearchTest::SetUp();
    LogIn(ann_);
    for (int i = 1; i <= 25; ++i) {
      char reading[16];
      std::snprintf(reading, sizeof reading, "P%02d", i);
      cards_.push_back(AddPerson({{"LastYomi", reading}, {"FirstYomi", ""}}));
      if (i == 10) hidden_ = AddPerson({{"LastYomi", "P105"}}, 0, 1);
    }
  }
  // Card n (from 1).
  int32_t Card(int n) const { return cards_[static_cast<size_t>(n - 1)]; }
  // Both ends are counted: Cards(11, 20) runs from begin + 10 to before begin + 20, which is ten
  // cards.
  std::vector<int32_t> Cards(int from, int to) const {
    return {cards_.begin() + (from - 1), cards_.begin() + to};
  }

  // The shared cards in key order, which is also the order they were added in. The private card is
  // kept apart in hidden_ so that Cards gives the pages as Mia sees them.
  std::vector<int32_t> cards_;
  int32_t hidden_ = 0;
};

// With ten rows, the page from card 11 has its previous page at 11 - 10 = card 1. The last page of
// 25 cards is 16 to 25 and its previous page starts at card 6. The private card after card 10 must
// not shift any of these for Mia.
TEST_F(AddressPagingTest, PagesByCard) {
  EXPECT_EQ(Read(mia_, Paging(10, 0)), (Page{Cards(1, 10), 0, Card(11)}));
  EXPECT_EQ(Read(mia_, Paging(10, 0, Card(11))), (Page{Cards(11, 20), Card(1), Card(21)}));
  EXPECT_EQ(Read(mia_, Paging(10, 0, Card(21))), (Page{Cards(21, 25), Card(11), 0}));
  EXPECT_EQ(Read(mia_, Paging(10, 0, -1)), (Page{Cards(16, 25), Card(6), 0}));
  // The same in the letter tab P (16).
  EXPECT_EQ(Read(mia_, Paging(10, 16, -1)), (Page{Cards(16, 25), Card(6), 0}));
  // A last page that holds every card has no page before it.
  EXPECT_EQ(Read(mia_, Paging(30, 0, -1)), (Page{Cards(1, 25), 0, 0}));
  // The boundary case: 25 rows take exactly the 25 visible cards, so the backward walk ends with a
  // full page and still must not report a previous one.
  EXPECT_EQ(Read(mia_, Paging(25, 16, -1)), (Page{Cards(1, 25), 0, 0}));
  // The owner sees her private card in its place.
  std::vector<int32_t> own = Cards(1, 10);
  // Eleven rows hold cards 1 to 10 and then the private card, so for Ann the next page still
  // starts at card 11.
  own.push_back(hidden_);
  EXPECT_EQ(Read(ann_, Paging(11, 0)), (Page{own, 0, Card(11)}));
}

// A deleted card has no key to seek to, so the page falls back to the start of the index or of the
// tab, and "Prev" is null as on a first page.
TEST_F(AddressPagingTest, FirstNamingADeletedCardStartsAtTheBeginning) {
  DeletePersonCard(Card(12));
  EXPECT_EQ(Read(mia_, Paging(10, 0, Card(12))), (Page{Cards(1, 10), 0, Card(11)}));
  EXPECT_EQ(Read(mia_, Paging(3, 16, Card(12))), (Page{Cards(1, 3), 0, Card(4)}));
}

// Checks both ways to an exact key: opening the index's row set for the key, and "Rows" -1 with
// the key in "Head". Mia gets an empty list for a key that exists, so a hidden card does not show
// through its key.
TEST_F(AddressPagingTest, ExactKeyListsOnlyVisibleCards) {
  const CValue key = Wide("P105");
  NewRequest();
  LogIn(mia_);
  EXPECT_EQ(Ids(IndexOfPersons()->OpenRowSet(key)), std::vector<int32_t>{});
  NewRequest();
  LogIn(ann_);
  EXPECT_EQ(Ids(IndexOfPersons()->OpenRowSet(key)), std::vector<int32_t>{hidden_});
  EXPECT_EQ(Read(mia_, {{"Head", Wide("P07")}, {"Rows", CValue(-1)}}).ids,
            std::vector<int32_t>{Card(7)});
}

// 35 more cards make 60 shared ones. With a bound of 50 the search ends at P50, ten cards short of
// the match; without a bound it passes all 60. A count of 61 would mean that the private card had
// been counted.
TEST_F(AddressPagingTest, SearchNumBoundsTheCardsExamined) {
  for (int i = 26; i <= 60; ++i) {
    char reading[16];
    std::snprintf(reading, sizeof reading, "P%02d", i);
    cards_.push_back(AddPerson({{"LastYomi", reading}}));
  }
  // P60's reading holds "60"; a search of 50 cards gives up before it. Ann's
  // private card, which Mia may not read, is not counted.
  const Settings search = {{"SearchNum", CValue(50)}, {"SearchText", Wide("60")},
                           {"SearchItems", Wide("All")}, {"Rows", CValue(10)}};
  EXPECT_EQ(Read(mia_, search), Page{});
  EXPECT_EQ(last_pos_, 50);
  Settings unbounded = search;
  // Addresses "SearchNum" by its place in the list above, so it has to stay the first setting.
  // Zero means no bound.
  unbounded[0].second = CValue(0);
  EXPECT_EQ(Read(mia_, unbounded), (Page{{Card(60)}, 0, 0}));
  EXPECT_EQ(last_pos_, 60);
}

class AddressTabTest : public AddressSearchTest {};

// Tab 26 holds Zeta, Zorro, Zulu in that order, with Zorro private to Ann. With one row Mia's page
// is Zeta and its next page starts at Zulu, so the walk has to step over Zorro. Tab 27 is not in
// code point order: the half-width reading comes before the hiragana one although its character
// code is higher.
TEST_F(AddressTabTest, LetterTabs) {
  LogIn(ann_);
  const int32_t alpha = AddPerson({{"LastYomi", "Alpha"}});
  const int32_t yankee = AddPerson({{"LastYomi", "Yankee"}});
  const int32_t zeta = AddPerson({{"LastYomi", "Zeta"}});
  const int32_t zulu = AddPerson({{"LastYomi", "Zulu"}});
  const int32_t zorro = AddPerson({{"LastYomi", "Zorro"}}, 0, 1);
  const int32_t kana = AddPerson({{"LastYomi", "やまだ"}});
  const int32_t half = AddPerson({{"LastYomi", "ｱｵｷ"}});
  // Values are filled in by position: user, tab, start card, rows, expected page. An empty page is
  // also what the tabs outside 0 to 27 must give.
  struct Case {
    int32_t user;
    int32_t head;
    int32_t first;
    int32_t rows;
    Page page;
  } cases[] = {
      {mia_, 1, 0, 10, {{alpha}, 0, 0}},
      {mia_, 25, 0, 10, {{yankee}, 0, 0}},
      {mia_, 26, 0, 10, {{zeta, zulu}, 0, 0}},
      {ann_, 26, 0, 10, {{zeta, zorro, zulu}, 0, 0}},
      {mia_, 26, 0, 1, {{zeta}, 0, zulu}},
      {mia_, 26, -1, 1, {{zulu}, zeta, 0}},
      {mia_, 27, 0, 10, {{half, kana}, 0, 0}},
      {mia_, 27, -1, 1, {{kana}, half, 0}},
      {mia_, 27, kana, 1, {{kana}, half, 0}},
      {mia_, 0, 0, 10, {{alpha, yankee, zeta, zulu, half, kana}, 0, 0}},
      {mia_, 28, 0, 10, {}},
      {mia_, -1, 0, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("head " + std::to_string(c.head) + " first " + std::to_string(c.first));
    EXPECT_EQ(Read(c.user, Paging(c.rows, c.head, c.first)), c.page);
  }
}

// The keys sort as Mailer, Nomail, Secret, which fixes the expected order. Two cards share the
// word "hush", so a search that ignored reading rights would list both for Mia instead of one.
TEST_F(AddressSearchTest, HiddenCardsAndMail) {
  LogIn(ann_);
  const int32_t own = AddPerson({{"LastYomi", "Secret"}, {"Memo", "hush"}}, 0, 1);
  const int32_t with_mail = AddPerson({{"LastYomi", "Mailer"}, {"Mail", "m@example.jp"}});
  const int32_t without = AddPerson({{"LastYomi", "Nomail"}, {"Memo", "hush"}});
  const Settings search = {{"SearchText", Wide("hush")}, {"SearchItems", Wide("All")},
                           {"Rows", CValue(10)}};
  EXPECT_EQ(Read(mia_, search).ids, std::vector<int32_t>{without});
  EXPECT_EQ(Read(ann_, search).ids, (std::vector<int32_t>{without, own}));
  EXPECT_EQ(Read(mia_, Paging(10, 0)).ids, (std::vector<int32_t>{with_mail, without}));
  Settings mail = Paging(10, 0);
  // Joins the list after "Rows" and still applies to the page.
  mail.emplace_back("Mail", CValue(1));
  EXPECT_EQ(Read(mia_, mail).ids, std::vector<int32_t>{with_mail});
  // Nobody logged in reads no private card either.
  EXPECT_EQ(Read(0, search).ids, std::vector<int32_t>{without});
}

// The new item's id serves as the property name of its value on the cards. Against the text "10"
// the second condition accepts 12 and 20 and refuses 5, so the values are compared as numbers: as
// text, "5" sorts after "10". The first card meets both conditions, the second just the address
// and the third just the number.
TEST_F(AddressSearchTest, QueriesDecideInsteadOfWords) {
  LogIn(mia_);
  const int32_t floor = AddAddressItem(kAddressPersonKind, "Floor", "Text", 0, CValue::Null);
  const std::string item = std::to_string(floor);
  const int32_t high = AddPerson({{"LastYomi", "Aoki"}, {"PersonAddress", "東京都港区"},
                                  {item.c_str(), "12"}});
  const int32_t low = AddPerson({{"LastYomi", "Baba"}, {"PersonAddress", "東京都北区"},
                                 {item.c_str(), "5"}});
  const int32_t away = AddPerson({{"LastYomi", "Chiba"}, {"PersonAddress", "大阪市"},
                                  {item.c_str(), "20"}});
  const int32_t all = AddAddressQuery("Tokyo high", 0, 2, 0,
                                      Fields({{"IID0", "Address"}, {"Expr0", "1"},
                                              {"Text0", "東京"}, {"IID1", item},
                                              {"Expr1", "8"}, {"Text1", "10"}}));
  const int32_t any = AddAddressQuery("Tokyo or high", 1, 2, 0,
                                      Fields({{"IID0", "Address"}, {"Expr0", "1"},
                                              {"Text0", "東京"}, {"IID1", item},
                                              {"Expr1", "8"}, {"Text1", "10"}}));
  // Expr 0 drops the query's sole condition and leaves an empty list. Requiring all of no
  // conditions accepts every card, while requiring one of none accepts no card; the next query
  // checks the second case.
  const int32_t dropped = AddAddressQuery(
      "Nothing", 0, 1, 0, Fields({{"IID0", "Address"}, {"Expr0", "0"}, {"Text0", "x"}}));
  const int32_t none = AddAddressQuery(
      "Nothing either", 1, 1, 0, Fields({{"IID0", "Address"}, {"Expr0", "0"}, {"Text0", "x"}}));
  // No card holds "zzz", so whatever the cases list was decided by the query's conditions and not
  // by the words.
  const Settings rows = {{"SearchText", Wide("zzz")}, {"Rows", CValue(10)}};
  struct Case {
    const char* what;
    int32_t query;
    std::vector<int32_t> ids;
  } cases[] = {
      {"every condition", all, {high}},
      {"one condition", any, {high, low, away}},
      {"all dropped, OR 0: every card", dropped, {high, low, away}},
      {"all dropped, OR 1: none", none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(mia_, rows, false, c.query).ids, c.ids);
  }
  // A search text without items searches nothing.
  EXPECT_EQ(Read(mia_, rows), Page{});
}

// The word "widgets" stands in the company card alone, and "bluebird" and "nightjar" stand in
// person cards alone, so each hit has to cross from one kind of card to the other. The person
// filed under the second company is there to show that unrelated cards stay out.
TEST_F(AddressSearchTest, AllFindsPersonsThroughCompaniesAndBack) {
  LogIn(mia_);
  const int32_t acme = AddCompany({{"CompanyYomi", "Acme"}, {"CompanySection", "Widgets"}});
  const int32_t other = AddCompany({{"CompanyYomi", "Other"}});
  const int32_t worker = AddPerson({{"LastYomi", "Aoki"}, {"Memo", "bluebird"}}, acme);
  const int32_t own = AddPerson({{"LastYomi", "Baba"}, {"Memo", "nightjar"}}, acme, 1);
  AddPerson({{"LastYomi", "Chiba"}}, other);
  const auto all = [](const char* word) {
    return Settings{{"SearchText", Wide(word)}, {"SearchItems", Wide("All")},
                    {"Rows", CValue(10)}};
  };
  // Persons: a word only in the person's company.
  EXPECT_EQ(Read(mia_, all("widgets")).ids, (std::vector<int32_t>{worker, own}));
  EXPECT_EQ(Read(ann_, all("widgets")).ids, std::vector<int32_t>{worker});
  // "Person" alone does not look into the company.
  Settings person = all("widgets");
  // Position 1 is "SearchItems" in the list that the lambda builds.
  person[1].second = Wide("Person");
  EXPECT_EQ(Read(mia_, person).ids, std::vector<int32_t>{});
  // Companies: a word of a shared person, and of Mia's private person.
  Settings companies = all("bluebird");
  // Two things must agree for companies: this setting tells the row set which kind of card it
  // handles, and the flag passed to Read picks the company index.
  companies.emplace_back("Company", CValue(1));
  EXPECT_EQ(Read(mia_, companies, true).ids, std::vector<int32_t>{acme});
  EXPECT_EQ(Read(ann_, companies, true).ids, std::vector<int32_t>{acme});
  // The company is readable by everyone here, but the word comes from Mia's private person.
  // Listing the company for Ann, or with nobody logged in, would give away what the hidden card
  // says.
  companies[0].second = Wide("nightjar");
  EXPECT_EQ(Read(mia_, companies, true).ids, std::vector<int32_t>{acme});
  EXPECT_EQ(Read(ann_, companies, true).ids, std::vector<int32_t>{});
  EXPECT_EQ(Read(0, companies, true).ids, std::vector<int32_t>{});
}

// Q03, Q06 and Q09 carry the number, so the three hits lie among cards that do not match. With two
// rows the first page holds hits 0 and 1 with hit 2 as next.
TEST_F(AddressSearchTest, SearchPagesAndFieldSwitches) {
  LogIn(mia_);
  std::vector<int32_t> hits;
  for (int i = 1; i <= 9; ++i) {
    char reading[16];
    std::snprintf(reading, sizeof reading, "Q%02d", i);
    const int32_t id = AddPerson({{"LastYomi", reading}, {"Tel", i % 3 == 0 ? "03-1111" : ""}});
    if (i % 3 == 0) hits.push_back(id);
  }
  const Settings tel = {{"SearchText", Wide("1111")}, {"SearchItems", Wide("Person")},
                        {"Rows", CValue(2)}};
  EXPECT_EQ(Read(mia_, tel), (Page{{hits[0], hits[1]}, 0, hits[2]}));
  Settings from = tel;
  from.emplace_back("First", CValue(hits[2]));
  // Two matches before the third hit is the first one. The last page below holds hits 1 and 2, and
  // just one match is left before it, so the previous page starts at that match although it is
  // fewer than two rows away.
  EXPECT_EQ(Read(mia_, from), (Page{{hits[2]}, hits[0], 0}));
  from.back().second = CValue(-1);
  EXPECT_EQ(Read(mia_, from), (Page{{hits[1], hits[2]}, hits[0], 0}));
  // A switched-off field is not searched.
  NewRequest();
  // The telephone number was the one field holding "1111", so switching it off empties the result.
  // The change is committed by the request that Read starts.
  SetFixedField(kAddressPersonKind, "Tel", 1, 0, 0, 0);
  EXPECT_EQ(Read(mia_, tel), Page{});
}


// --- the word index against the walk over every card --------------------------------------

// Texts of mixed scripts, widths, kana and case, with the characters whose
// lower case is not one character for one (the dotted capital I, sigma).
const char* const kPieces[] = {
    "a",  "B",  "c",  "D",  "e",  "x",  "Q",   "0",  "7",  "-",  "@",  ".",  " ",
    "Ａ", "ａ", "ｂ", "１", "あ", "か", "さ",  "だ", "ア", "カ", "サ", "ダ", "ｱ",
    "ｶ", "ﾀﾞ", "山", "田", "東", "京", "Σ",   "σ",  "ς",  "Α",  "İ",  "ı",  "i̇",
    "I",  "É",  "é",  "ß",  "ẞ",  "?"};
// The pieces of printable ASCII, first in the list.
constexpr size_t kAsciiPieces = 13;

// Tests of the word index on random cards and words. The walk over every card is the reference:
// both ways must agree, so no expected pages are written down.
class AddressWordIndexTest : public AddressSearchTest {
 protected:
  // Restored here as well as in the tests, because a test that stops at a failed assertion would
  // otherwise leave the switch off or a destroyed local observer in place for the next test.
  void TearDown() override {
    CAddressSearch::SetWordIndexEnabled(true);
    UseObserver(nullptr);
    AddressSearchTest::TearDown();
  }

  // The bounds count pieces, not characters or bytes: some pieces are more than one character long
  // and many take several bytes. A lower bound of 0 can give an empty text.
  std::string Text(int from, int to) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(from, to)(random_);
    for (int i = 0; i < count; ++i) text += kPieces[Pick(ascii_only_ ? kAsciiPieces : std::size(kPieces))];
    return text;
  }
  // The count must not be 0: count - 1 would wrap to the largest size_t and the result would lie
  // outside the list.
  size_t Pick(size_t count) {
    return std::uniform_int_distribution<size_t>(0, count - 1)(random_);
  }
  bool Chance(int percent) { return std::uniform_int_distribution<int>(1, 100)(random_) <= percent; }

  // The leading "y" keeps a reading from being empty or a lone space. Mail addresses end in the
  // same domain, so a word such as "@e" finds many cards.
  Pairs PersonFields() {
    Pairs fields = {{"LastYomi", "y" + Text(1, 4)}, {"FirstYomi", Text(0, 3)}};
    if (Chance(70)) fields.emplace_back("Mail", Text(2, 6) + "@example.jp");
    if (Chance(50)) fields.emplace_back("Memo", Text(1, 8));
    if (Chance(50)) fields.emplace_back("PersonAddress", Text(1, 6));
    if (Chance(30)) fields.emplace_back("Tel", Text(1, 5));
    return fields;
  }

  // Cards as the operations file them, with names apart from their
  // readings, company signs, and persons whose stored company text is gone.
  void AddCards(int persons, int companies) {
    // Companies go first because persons pick theirs from companies_, which must not be empty by
    // then. The loop below switches between the two users, so callers cannot count on who is
    // logged in afterwards.
    for (int i = 0; i < companies; ++i) {
      const int32_t id = AddCompany({{"CompanyYomi", "c" + Text(1, 4)},
                                     {"CompanyAddress", Text(0, 5)},
                                     {"CompanyURL", Text(0, 4)}});
      if (Chance(40)) GetCompanyCard(id)->SetPropertyText("Sign", Text(1, 3).c_str());
      companies_.push_back(id);
    }
    for (int i = 0; i < persons; ++i) {
      const bool hidden = Chance(20);
      LogIn(Chance(50) ? mia_ : ann_);
      const int32_t company = Chance(70) ? companies_[Pick(companies_.size())] : 0;
      const int32_t id = AddPerson(PersonFields(), company, hidden ? 1 : 0);
      CScriptObject* card = GetPersonCard(id);
      if (Chance(30)) card->SetPropertyText("LastName", Text(1, 3).c_str());
      if (Chance(10)) card->ResetProperty("SearchCompany");
      persons_.push_back(id);
    }
  }

  // Changes, deletions and new cards between searches.
  void Edit() {
    NewRequest();
    LogIn(mia_);
    for (int i = 0; i < 6 && !persons_.empty(); ++i) {
      const size_t at = Pick(persons_.size());
      // Mia may change just the cards she can read. A refused pick still uses up its turn, so each
      // loop makes at most its number of changes.
      if (CanReadPerson(persons_[at])) ModifyPersonCard(persons_[at], Fields(PersonFields()), nullptr);
    }
    for (int i = 0; i < 4 && !persons_.empty(); ++i) {
      const size_t at = Pick(persons_.size());
      if (!CanReadPerson(persons_[at])) continue;
      DeletePersonCard(persons_[at]);
      // Noted before the erase, which moves another id into this place or ends the list. Compare
      // later uses these ids as start cards that no longer exist.
      gone_.push_back(persons_[at]);
      persons_.erase(persons_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Changing a company also matters to the search of persons, because "All" finds a person
    // through the text of the company.
    const int32_t company = companies_[Pick(companies_.size())];
    ModifyCompanyCard(company, Fields({{"CompanyYomi", "c" + Text(1, 4)}, {"CompanyTel", Text(1, 4)}}),
                      nullptr);
    AddCards(5, 1);
  }

  // Gives one word, sometimes two, and sometimes a quoted phrase, so the word parsing is compared
  // as well as the matching.
  std::string Word() {
    std::string word = Text(1, 3);
    if (Chance(25)) word += " " + Text(1, 2);
    if (Chance(10)) word = "\"" + word + "\"";
    return word;
  }

  // One search read with the walk over every card and through the index:
  // the same page, Prev, Next and Pos.
  void Compare() {
    const bool companies = Chance(25);
    Settings settings;
    // Of ten equally likely values, 0 and 1 ask for the last page, 2 to 5 leave the start alone
    // and 6 to 9 name a card to start from.
    const int first = std::uniform_int_distribution<int>(0, 9)(random_);
    const std::vector<int32_t>& cards = companies ? companies_ : persons_;
    if (first < 2) settings.emplace_back("First", CValue(-1));
    if (first >= 6) {
      const bool deleted = !gone_.empty() && Chance(10);
      settings.emplace_back("First", CValue(deleted ? gone_[Pick(gone_.size())] : cards[Pick(cards.size())]));
    }
    if (companies) settings.emplace_back("Company", CValue(1));
    if (Chance(20)) settings.emplace_back("Mail", CValue(1));
    if (Chance(35)) settings.emplace_back("SearchNum", CValue(static_cast<int32_t>(Pick(30) + 1)));
    settings.emplace_back("SearchText", Wide(Word().c_str()));
    const char* const items[] = {"All", "All", "All", "Person", "Company"};
    settings.emplace_back("SearchItems", Wide(items[Pick(std::size(items))]));
    const int32_t rows[] = {0, 1, 2, 3, 5};
    settings.emplace_back("Rows", CValue(rows[Pick(std::size(rows))]));
    const int32_t users[] = {mia_, ann_, 0};
    const int32_t user = users[Pick(std::size(users))];

    std::ostringstream asked;
    for (const auto& [name, value] : settings) asked << name << "=" << value.AsText() << " ";
    // The walk goes first and its "Pos" is copied before the second Read replaces it. Nothing is
    // changed between the two reads, so any difference comes from the index.
    CAddressSearch::SetWordIndexEnabled(false);
    const Page walked = Read(user, settings, companies);
    const int32_t walked_pos = last_pos_;
    CAddressSearch::SetWordIndexEnabled(true);
    const int64_t served = address_words::GetCounts().searches;
    const Page indexed = Read(user, settings, companies);
    EXPECT_EQ(indexed, walked) << asked.str() << "user " << user;
    EXPECT_EQ(last_pos_, walked_pos) << asked.str() << "user " << user;
    // The index may decline a search and leave it to the walk, and then both sides agree without
    // proving anything. Counting served and non-empty searches lets the test demand enough real
    // comparisons.
    served_ += address_words::GetCounts().searches > served ? 1 : 0;
    found_ += walked.ids.empty() ? 0 : 1;
  }

  std::string IndexFile() {
    return address_words::IndexPath(
        dynamic_cast<CObjectMap*>(GetPersonIndex())->GetDatabase()->GetPath());
  }

  // The size of the records after the index's base.
  int64_t RecordBytes() {
    // Opening at the end makes tellg the file size. The 32-bit value at offset 20 is where the
    // base ends, so a file of 1000 bytes with a base of 900 has 100 bytes of records; 0 means that
    // nothing follows the base.
    std::ifstream file(IndexFile(), std::ios::binary | std::ios::ate);
    const int64_t size = file.tellg();
    uint32_t base = 0;
    file.seekg(20);
    file.read(reinterpret_cast<char*>(&base), sizeof base);
    return size - base;
  }

  // A fixed seed makes a failure repeatable with the same standard library. Each draw advances the
  // generator, so adding or removing one changes all the data and searches after it.
  std::mt19937 random_{20261225};
  std::vector<int32_t> persons_;
  std::vector<int32_t> companies_;
  std::vector<int32_t> gone_;
  int served_ = 0;
  int found_ = 0;
  bool ascii_only_ = false;
  CCommitObserver* const observer_ = address_words::IndexObserver();
  // Initialised from observer_, so it has to be declared after it.
  CCommitObserver* in_place_ = observer_;

 protected:
  // Puts a stand-in where the index's observer is (nullptr: the observer
  // again).
  void UseObserver(CCommitObserver* stand_in) {
    CCommitObserver* next = stand_in ? stand_in : observer_;
    CObjectDatabase::ReplaceCommitObserver(in_place_, next);
    in_place_ = next;
  }
};

TEST_F(AddressWordIndexTest, AnswersAsTheWalkOverEveryCard) {
  AddCards(70, 10);
  // Taken before the first search, which has to build the index. A final difference of 1 therefore
  // means that this build was enough and that commits kept the index current through all the
  // edits.
  const int64_t rebuilds = address_words::GetCounts().rebuilds;
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 60; ++i) Compare();
    Edit();
    if (round == 2) {
      // Records of this many cards are folded into the base by their commit.
      NewRequest();
      AddCards(400, 2);
      NewRequest();
      EXPECT_EQ(RecordBytes(), 0);
    }
  }
  // The edits of round 3 were committed as round 4 began, after the fold in round 2, so there are
  // records behind the base again.
  EXPECT_GT(RecordBytes(), 0);
  // The index served most searches, found cards, and the commits between
  // the rounds kept it current instead of making it again.
  EXPECT_GT(served_, 150);
  EXPECT_GT(found_, 60);
  EXPECT_EQ(address_words::GetCounts().rebuilds - rebuilds, 1);
  // In an ASCII locale the match compares the texts' bytes with "?" for
  // every other character: the index serves printable ASCII words alone.
  SetCurrentLocaleObject(GetBuiltinLocale());
  // Cleared so that the searches of the earlier rounds cannot satisfy the check below.
  served_ = 0;
  ascii_only_ = true;
  for (int i = 0; i < 60; ++i) Compare();
  // Each Read starts a new request, so this confirms that the ASCII locale was still in force
  // after them; otherwise the comparisons would have repeated the earlier case.
  EXPECT_STREQ(GetCurrentLocale()->GetEncoding()->converter_name().c_str(),
               platform::TextEncoding::Lookup("us-ascii")->converter_name().c_str());
  EXPECT_GT(served_, 20);
  SetCurrentLocaleObject(nullptr);
}

TEST_F(AddressWordIndexTest, PosGoesOnCountingAcrossTheSearchesOfARequest) {
  AddCards(40, 5);
  // Two pages of one request, then a Pos the template sets: the counts the
  // walk gives, with and without a bound.
  auto pages = [this](int32_t bound) {
    NewRequest();
    LogIn(mia_);
    CAddressSearch* rows = RowsOf(GetPersonIndex());
    rows->SetProperty("SearchNum", CValue(bound));
    rows->SetProperty("SearchText", Wide("@e"));
    GetValueCollection(rows->GetObject("SearchItems"))->Add(Wide("All"));
    std::vector<int32_t> seen;
    rows->SetProperty("Rows", CValue(3));
    // Reading "Next" fills the first page. It has to be read before "First" changes, and each
    // later page needs "Rows" set again, because a new "First" alone does not ask for a new fill.
    const int32_t next = rows->GetProperty("Next").AsInt();
    seen.push_back(rows->GetProperty("Pos").AsInt());
    rows->SetProperty("First", CValue(next));
    rows->SetProperty("Rows", CValue(2));
    seen.push_back(static_cast<int32_t>(Ids(rows).size()));
    seen.push_back(rows->GetProperty("Pos").AsInt());
    // A count set from outside becomes the base on which the following search goes on counting.
    rows->SetProperty("Pos", CValue(1));
    rows->SetProperty("First", CValue(0));
    rows->SetProperty("Rows", CValue(4));
    seen.push_back(rows->GetProperty("Next").AsInt());
    seen.push_back(rows->GetProperty("Pos").AsInt());
    return seen;
  };
  // With 0 the index search leaves "Pos" to be counted when it is read; with 9 the bound itself
  // limits the search. Both paths must give the walk's numbers.
  for (int32_t bound : {0, 9}) {
    CAddressSearch::SetWordIndexEnabled(false);
    const std::vector<int32_t> walked = pages(bound);
    CAddressSearch::SetWordIndexEnabled(true);
    const int64_t served = address_words::GetCounts().searches;
    EXPECT_EQ(pages(bound), walked) << "SearchNum " << bound;
    // One search for each setting of "Rows" in the lambda, all three answered by the index.
    EXPECT_EQ(address_words::GetCounts().searches - served, 3);
    EXPECT_GT(walked[0], 3);
  }
}

// A card of Mia's that only a word of its memo finds, searched through the
// index after the index file was lost, left behind or damaged.
class AddressWordIndexFileTest : public AddressWordIndexTest {
 protected:
  void SetUp() override {
    AddressWordIndexTest::SetUp();
    LogIn(mia_);
    AddCards(30, 4);
    card_ = AddPerson({{"LastYomi", "Zed"}, {"Memo", "Kiwami"}});
    // This search builds the index, so every test of the fixture starts with a current index file
    // on disk.
    Expect({card_});
  }

  void Expect(const std::vector<int32_t>& ids, const char* word = "kiwami") {
    const Settings search = {{"SearchText", Wide(word)}, {"SearchItems", Wide("All")},
                             {"Rows", CValue(5)}};
    // The right cards alone would not be enough, since the walk finds them too; the counter shows
    // that the index gave the answer. The random texts lack letters of the words searched for, so
    // those cards cannot match by chance.
    const int64_t served = address_words::GetCounts().searches;
    EXPECT_EQ(Read(mia_, search).ids, ids) << word;
    EXPECT_GT(address_words::GetCounts().searches, served) << "served by the index";
  }
  void ChangeMemo(const char* memo) {
    NewRequest();
    LogIn(mia_);
    ModifyPersonCard(card_, Fields({{"LastYomi", "Zed"}, {"Memo", memo}}), nullptr);
    NewRequest();
  }
  int64_t Rebuilds() const { return address_words::GetCounts().rebuilds; }
  // Opening for both reading and writing keeps the existing contents, where writing alone would
  // empty the file. A negative position counts from the end: -4 replaces the last four bytes.
  void Overwrite(int64_t at, const std::string& bytes) {
    std::fstream file(IndexFile(), std::ios::in | std::ios::out | std::ios::binary);
    if (at < 0) {
      file.seekp(at, std::ios::end);
    } else {
      file.seekp(at, std::ios::beg);
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  int32_t card_ = 0;
};

TEST_F(AddressWordIndexFileTest, ChangesAndDeletionsReachTheIndexWithTheirCommit) {
  const int64_t rebuilds = Rebuilds();
  ChangeMemo("Sono");
  // The old word must be gone as well as the new one found: an index that merely added words would
  // still name the card here.
  Expect({});
  Expect({card_}, "sono");
  NewRequest();
  LogIn(mia_);
  DeletePersonCard(card_);
  NewRequest();
  Expect({}, "sono");
  EXPECT_EQ(Rebuilds(), rebuilds);
}

// An import stows its cards (their records wait for the commit in place of
// the cards); the index takes them from the records.
TEST_F(AddressWordIndexFileTest, CardsAnImportStowedReachTheIndexWithTheirCommit) {
  const int64_t rebuilds = Rebuilds();
  NewRequest();
  LogIn(mia_);
  const int32_t id =
      AddPersonCard(Fields({{"LastYomi", "Stowed"}, {"Memo", "Hanabi"}}), nullptr, 0, 0, 0);
  StowImportedCards(id, 0);
  auto* cards = static_cast<CPersistentObject*>(GetPersonCards()->GetInterface(kInterfaceStoredObject));
  // Makes sure the card is no longer loaded before the commit, so the index cannot have taken its
  // text from the object.
  EXPECT_EQ(cards->GetDatabase()->GetLoadedObject(id), nullptr) << "stowed";
  NewRequest();
  Expect({id}, "hanabi");
  EXPECT_EQ(Rebuilds(), rebuilds);
}

TEST_F(AddressWordIndexFileTest, AMissingIndexIsMadeAgain) {
  ASSERT_TRUE(platform::RemoveFile(IndexFile()));
  // A commit while it is missing leaves it missing.
  ChangeMemo("Kiwami san");
  EXPECT_FALSE(platform::PathExists(IndexFile()));
  // Counted after the commit, so the one rebuild allowed is the one made by the search that finds
  // no file.
  const int64_t rebuilds = Rebuilds();
  Expect({card_});
  EXPECT_EQ(Rebuilds(), rebuilds + 1);
  EXPECT_TRUE(platform::PathExists(IndexFile()));
}

// A writer that does not keep the index (an older program, a tool): the
// database's stamp no longer matches.
class NoObserver : public CCommitObserver {
 public:
  void CommitStarting(CObjectDatabase*) override {}
  void CommitEnded(CObjectDatabase*, bool) override {}
};

TEST_F(AddressWordIndexFileTest, AChangeByAnotherWriterIsSeen) {
  NoObserver older;
  UseObserver(&older);
  ChangeMemo("Sono");
  UseObserver(nullptr);
  const int64_t rebuilds = Rebuilds();
  Expect({});
  Expect({card_}, "sono");
  EXPECT_EQ(Rebuilds(), rebuilds + 1);
}

// A process killed after its database commit, before the index heard that
// the commit ended: the changes record stays unconfirmed.
class KilledAfterCommit : public CCommitObserver {
 public:
  explicit KilledAfterCommit(CCommitObserver* real) : real_(real) {}
  // The start of the commit is passed on, so the real observer writes its changes; the end is
  // swallowed below, so they are not confirmed.
  void CommitStarting(CObjectDatabase* database) override { real_->CommitStarting(database); }
  void CommitEnded(CObjectDatabase*, bool) override {}

 private:
  CCommitObserver* real_;
};

TEST_F(AddressWordIndexFileTest, AKillBetweenTheCommitAndTheIndexLeavesNoWrongIndex) {
  KilledAfterCommit killed(observer_);
  UseObserver(&killed);
  ChangeMemo("Sono");
  UseObserver(nullptr);
  const int64_t rebuilds = Rebuilds();
  // The database did commit, so the new word has to be found. The unconfirmed record is not taken
  // as proof of that, and the index is made again from the cards.
  Expect({card_}, "sono");
  EXPECT_EQ(Rebuilds(), rebuilds + 1);
}

TEST_F(AddressWordIndexFileTest, ADamagedIndexIsMadeAgain) {
  struct Damage {
    const char* what;
    int64_t at;  // from the end when negative
    std::string bytes;
  };
  // The lists: from after the card table to the records.
  auto lists = [this] {
    std::ifstream file(IndexFile(), std::ios::binary);
    uint32_t counts[4] = {};
    file.seekg(8);
    file.read(reinterpret_cast<char*>(counts), sizeof counts);
    const int64_t from = 64 + int64_t{counts[2]} * 8 + int64_t{counts[1]} * 20 + int64_t{counts[0]} * 12;
    return std::make_pair(from, int64_t{counts[3]} - from);
  };
  const Damage damages[] = {
      {"header", 10, "\x7f"},
      {"magic", 0, "XXXX"},
      {"the last record", -4, "\xff\xff\xff\xff"},
      {"the lists", 0, ""},
  };
  for (const Damage& damage : damages) {
    // Empty bytes mark the case whose place depends on the current file. It is computed at this
    // point because the rebuild after the previous damage may have changed the layout.
    if (damage.bytes.empty()) {
      const auto [from, size] = lists();
      ASSERT_GT(size, 0);
      Overwrite(from, std::string(static_cast<size_t>(size), '\xff'));
    } else {
      Overwrite(damage.at, damage.bytes);
    }
    const int64_t rebuilds = Rebuilds();
    Expect({card_});
    // Each damage must cost exactly one rebuild, which also gives the next one an intact file to
    // start from.
    EXPECT_EQ(Rebuilds(), rebuilds + 1) << damage.what;
  }
  // A file cut short.
  ChangeMemo("Kiwami");
  platform::File file;
  platform::FileOpenMode mode;
  mode.access = platform::FileAccess::kReadWrite;
  ASSERT_TRUE(file.Open(IndexFile(), mode));
  file.SetLength(file.GetLength() - 7);
  // Closed before the search so that the index is opened in its shortened form and not while this
  // handle still holds it.
  file.Close();
  const int64_t rebuilds = Rebuilds();
  Expect({card_});
  EXPECT_EQ(Rebuilds(), rebuilds + 1);
}

}  // namespace
