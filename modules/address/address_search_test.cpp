#include "modules/address/address_search.h"

#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "modules/address/address_cards.h"
#include "modules/address/address_items.h"
#include "modules/address/address_queries.h"
#include "modules/address/address_test_support.h"
#include "store/map_index.h"
#include "store/object_map.h"
#include "store/value_collection.h"
#include "store/store_errors.h"

namespace {

// What a list page shows: the card ids, "Prev" and "Next" (0 for null).
struct Page {
  std::vector<int32_t> ids;
  int32_t prev = 0;
  int32_t next = 0;
  bool operator==(const Page&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Page& page) {
  out << "[";
  for (int32_t id : page.ids) out << " " << id;
  return out << " ] prev " << page.prev << " next " << page.next;
}

using Settings = std::vector<std::pair<const char*, CValue>>;

class AddressSearchTest : public AddressTest {
 protected:
  int32_t AddPerson(const Pairs& pairs, int32_t company = 0, int32_t is_private = 0) {
    return AddPersonCard(Fields(pairs), &GetRequestUploads(), company, is_private, 0);
  }
  int32_t AddCompany(const Pairs& pairs) {
    return AddCompanyCard(Fields(pairs), &GetRequestUploads(), 0);
  }

  static CAddressSearch* RowsOf(CScriptObject* index) {
    auto* map = dynamic_cast<CObjectMap*>(index);
    return map ? dynamic_cast<CAddressSearch*>(map->GetRowSet()) : nullptr;
  }

  // A page read in a request of its own, as a list page reads it: the
  // settings in order, then "Prev", "Next" and the members.
  Page Read(int32_t user, const Settings& settings, bool companies = false,
            int32_t query_id = 0) {
    NewRequest();
    if (user) LogIn(user);
    CAddressSearch* rows = RowsOf(companies ? GetCompanyIndex() : GetPersonIndex());
    EXPECT_NE(rows, nullptr);
    if (!rows) return {};
    for (const auto& [name, value] : settings) {
      if (std::string(name) == "SearchItems") {
        GetValueCollection(rows->GetObject("SearchItems"))->Add(value);
      } else {
        rows->SetProperty(name, value);
      }
    }
    if (query_id) {
      EXPECT_EQ(rows->SetObject("SearchExpr", Query(query_id)), 1);
    }
    Page page;
    page.prev = rows->GetProperty("Prev").AsInt();
    page.next = rows->GetProperty("Next").AsInt();
    page.ids = Ids(rows);
    last_pos_ = rows->GetProperty("Pos").AsInt();
    return page;
  }

  static CMapIndex* IndexOfPersons() {
    return static_cast<CMapIndex*>(GetPersonIndex()->GetInterface(kInterfaceMapIndex));
  }

  CScriptObject* Query(int32_t id) {
    return GetObjectCollection(GetAddressQueries())->Get(id);
  }

  static Settings Paging(int32_t rows, int32_t head, int32_t first = 0) {
    return {{"First", CValue(first)}, {"Head", CValue(head)}, {"Rows", CValue(rows)}};
  }

  int32_t last_pos_ = 0;
};

// 25 shared cards P01..P25 and, between P10 and P11, a private card of
// Ann's (P105); Mia reads the pages.
class AddressPagingTest : public AddressSearchTest {
 protected:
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
  std::vector<int32_t> Cards(int from, int to) const {
    return {cards_.begin() + (from - 1), cards_.begin() + to};
  }

  std::vector<int32_t> cards_;
  int32_t hidden_ = 0;
};

TEST_F(AddressPagingTest, PagesByCard) {
  EXPECT_EQ(Read(mia_, Paging(10, 0)), (Page{Cards(1, 10), 0, Card(11)}));
  EXPECT_EQ(Read(mia_, Paging(10, 0, Card(11))), (Page{Cards(11, 20), Card(1), Card(21)}));
  EXPECT_EQ(Read(mia_, Paging(10, 0, Card(21))), (Page{Cards(21, 25), Card(11), 0}));
  EXPECT_EQ(Read(mia_, Paging(10, 0, -1)), (Page{Cards(16, 25), Card(6), 0}));
  // The same in the letter tab P (16).
  EXPECT_EQ(Read(mia_, Paging(10, 16, -1)), (Page{Cards(16, 25), Card(6), 0}));
  // A last page that holds every card has no page before it.
  EXPECT_EQ(Read(mia_, Paging(30, 0, -1)), (Page{Cards(1, 25), 0, 0}));
  EXPECT_EQ(Read(mia_, Paging(25, 16, -1)), (Page{Cards(1, 25), 0, 0}));
  // The owner sees her private card in its place.
  std::vector<int32_t> own = Cards(1, 10);
  own.push_back(hidden_);
  EXPECT_EQ(Read(ann_, Paging(11, 0)), (Page{own, 0, Card(11)}));
}

TEST_F(AddressPagingTest, FirstNamingADeletedCardStartsAtTheBeginning) {
  DeletePersonCard(Card(12));
  EXPECT_EQ(Read(mia_, Paging(10, 0, Card(12))), (Page{Cards(1, 10), 0, Card(11)}));
  EXPECT_EQ(Read(mia_, Paging(3, 16, Card(12))), (Page{Cards(1, 3), 0, Card(4)}));
}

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
  unbounded[0].second = CValue(0);
  EXPECT_EQ(Read(mia_, unbounded), (Page{{Card(60)}, 0, 0}));
  EXPECT_EQ(last_pos_, 60);
}

class AddressTabTest : public AddressSearchTest {};

TEST_F(AddressTabTest, LetterTabs) {
  LogIn(ann_);
  const int32_t alpha = AddPerson({{"LastYomi", "Alpha"}});
  const int32_t yankee = AddPerson({{"LastYomi", "Yankee"}});
  const int32_t zeta = AddPerson({{"LastYomi", "Zeta"}});
  const int32_t zulu = AddPerson({{"LastYomi", "Zulu"}});
  const int32_t zorro = AddPerson({{"LastYomi", "Zorro"}}, 0, 1);
  const int32_t kana = AddPerson({{"LastYomi", "やまだ"}});
  const int32_t half = AddPerson({{"LastYomi", "ｱｵｷ"}});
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
  mail.emplace_back("Mail", CValue(1));
  EXPECT_EQ(Read(mia_, mail).ids, std::vector<int32_t>{with_mail});
  // Nobody logged in reads no private card either.
  EXPECT_EQ(Read(0, search).ids, std::vector<int32_t>{without});
}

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
  const int32_t dropped = AddAddressQuery(
      "Nothing", 0, 1, 0, Fields({{"IID0", "Address"}, {"Expr0", "0"}, {"Text0", "x"}}));
  const int32_t none = AddAddressQuery(
      "Nothing either", 1, 1, 0, Fields({{"IID0", "Address"}, {"Expr0", "0"}, {"Text0", "x"}}));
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
  person[1].second = Wide("Person");
  EXPECT_EQ(Read(mia_, person).ids, std::vector<int32_t>{});
  // Companies: a word of a shared person, and of Mia's private person.
  Settings companies = all("bluebird");
  companies.emplace_back("Company", CValue(1));
  EXPECT_EQ(Read(mia_, companies, true).ids, std::vector<int32_t>{acme});
  EXPECT_EQ(Read(ann_, companies, true).ids, std::vector<int32_t>{acme});
  companies[0].second = Wide("nightjar");
  EXPECT_EQ(Read(mia_, companies, true).ids, std::vector<int32_t>{acme});
  EXPECT_EQ(Read(ann_, companies, true).ids, std::vector<int32_t>{});
  EXPECT_EQ(Read(0, companies, true).ids, std::vector<int32_t>{});
}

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
  EXPECT_EQ(Read(mia_, from), (Page{{hits[2]}, hits[0], 0}));
  from.back().second = CValue(-1);
  EXPECT_EQ(Read(mia_, from), (Page{{hits[1], hits[2]}, hits[0], 0}));
  // A switched-off field is not searched.
  NewRequest();
  SetFixedField(kAddressPersonKind, "Tel", 1, 0, 0, 0);
  EXPECT_EQ(Read(mia_, tel), Page{});
}

}  // namespace
