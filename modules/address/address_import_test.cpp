// The address CSV import: the columns a row has under the field settings,
// items and options, how a row finds, changes or makes its company, and
// what the "ImportCSV" command keeps when rows are refused.
#include "modules/address/address_import.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/formats/local_encoding.h"
#include "modules/address/address_cards.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_items.h"
#include "modules/address/address_objects.h"
#include "modules/address/address_test_support.h"
#include "store/objects/map_index.h"
#include "store/objects/store_object.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"

namespace {

using address_objects::Generic;

// Each step of a case runs in a request of its own: a set-up helper ends with NewRequest, Import
// runs the command in a fresh request and ends it, and Companies and Persons then read the cards
// back. A comparison therefore sees what was kept, not what the command merely held in memory.
class AddressImportTest : public AddressTest {
 public:
  // The set-up steps of the table's cases; each ends its request.
  int32_t AddCompany(const Pairs& pairs) {
    // The id is a plain number, so it stays usable after NewRequest, which a card pointer would
    // not.
    const int32_t id = AddCompanyCard(Fields(pairs), nullptr, 0);
    NewRequest();
    return id;
  }
  void Disable(int32_t kind, const char* field) {
    // The four numbers after the field name are its settings: the first disables the field, the
    // second requires it and the third makes signs automatic. All zeros put a field back to plain.
    SetFixedField(kind, field, 1, 0, 0, 0);
    NewRequest();
  }
  void Require(int32_t kind, const char* field) {
    SetFixedField(kind, field, 0, 1, 0, 0);
    NewRequest();
  }
  // Typed-in signs, or automatic ones.
  void Signs(bool automatic) {
    SetFixedField(kAddressCompanyKind, "Sign", 0, 0, automatic ? 1 : 0, 0);
    NewRequest();
  }

 protected:
  void SetUp() override {
    AddressTest::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so without this check
    // the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // Users are added while no request holds the office open.
    root_->CloseAll();
    root_.reset();
    aoki_ = AddOfficeUser("aoki", "Aoki");
    baba_ = AddOfficeUser("baba", "Baba");
    NewRequest();
    // The cases' Japanese text reaches the file as the bytes of the literals, so the local
    // encoding has to be set to match them.
    SetLocalEncoding("UTF-8");
  }
  void TearDown() override {
    ResetLocalEncoding();
    AddressTest::TearDown();
  }

  // Closes and releases the root before NewRequest, so that nothing the failed command stored is
  // still open to be kept. Calling NewRequest alone is the path for a request that succeeded.
  void AbandonRequest() {
    root_->CloseAll();
    root_.reset();
    NewRequest();
  }

  // The path is relative to the instance's file directory, and missing directories are made.
  // Binary mode keeps "\n" as one byte on every platform. The stream is a temporary that ends with
  // its statement, so the file is flushed and closed before a command reads it.
  void WriteStoredFile(const std::string& path, const std::string& text) {
    const std::filesystem::path file = instance_ + "/qrv4v2/file/" + path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // Runs "ImportCSV" on the text as the shared file (or, with "Private",
  // the user's own) and ends the request: committed when it succeeded,
  // dropped as a failed request is. Answers the code thrown (0 for none)
  // and the refused rows as "line:code" words.
  std::string Import(const Pairs& options, const std::string& text, int32_t user = 0) {
    // With user 0 nobody is logged in here, and the file goes under "Personal/0".
    if (user != 0) LogIn(user);
    bool is_private = false;
    for (const auto& [name, value] : options) {
      Param(name, value);
      // The file's place depends on this option, so it is read the way the command reads it: a
      // name in any case, and "0" meaning a shared import. For user 7, "private" = "1" gives
      // "Personal/7/Address" and anything else "Personal/7/AddressImport".
      if (NameEquals(name, "Private")) is_private = value != "0";
    }
    WriteStoredFile("Personal/" + std::to_string(user) + (is_private ? "/Address" : "/AddressImport"),
                    text);
    const int code = RunError("ImportCSV");
    std::string answer = std::to_string(code);
    // The error list belongs to root_, so it has to be read before the request ends below. Two
    // refused rows give a text such as "15110 1:15111 2:15111": the command's own code first, then
    // the rows.
    CObjectEnumerator* items = root_->GetErrors().GetEnumerator();
    while (items->HasNext()) {
      CScriptObject* item = items->Next();
      answer += " " + std::to_string(item->GetProperty("Line").AsInt()) + ":" +
                std::to_string(item->GetProperty("Code").AsInt());
    }
    if (code == 0) {
      NewRequest();
    } else {
      AbandonRequest();
    }
    return answer;
  }


  std::string UserName(int32_t id) {
    CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
    // An id that is no user's gives "?", so a wrong owner or member fails the text comparison
    // instead of ending the test inside Get.
    return users->Contains(id) ? users->Get(id)->GetProperty("Name").AsText() : "?";
  }

  // Every card, each with its non-empty fields of the list.
  std::string Describe(CScriptObject* cards, const std::vector<const char*>& names,
                       const std::function<void(CScriptObject*, std::string&)>& more) {
    std::string text;
    // In the order the cards were made.
    std::vector<int32_t> ids = Ids(cards);
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) {
      CScriptObject* card = GetObjectCollection(cards)->Get(id);
      text += text.empty() ? "[" : " [";
      std::string fields;
      for (const char* name : names) {
        // Empty fields are left out, so a field that an import cleared shows as missing from the
        // expected text, and one it should not have filled shows as an extra word.
        const std::string value = card->GetProperty(name).AsText();
        if (!value.empty()) fields += (fields.empty() ? "" : " ") + std::string(name) + "=" + value;
      }
      // The callback adds what is not a plain named field, after the named ones. Its words bring
      // their own leading space, which is why the closing bracket is added only afterwards.
      more(card, fields);
      text += fields + "]";
    }
    return text;
  }
  std::string Companies() {
    // A column outside this list is not compared: the cells 札幌, 北海道 and 011-2 of kFullRow, for
    // example, appear in no expected text.
    return Describe(GetCompanyCards(),
                    {"Sign", "Name", "Section", "Address", "Zip", "Map", "RoutePath", "RouteTime",
                     "RouteFare", "Tel", "URL", "Code"},
                    [this](CScriptObject* card, std::string& fields) {
                      for (int32_t id : ItemIds(kAddressCompanyKind)) AddItem(card, id, fields);
                      CValueCollection* users = GetValueCollection(card->GetObject("Users"));
                      // A company that was never shown to anybody may have no "Users" object,
                      // hence the null check before counting.
                      for (int32_t i = 0; users && i < users->GetCount(); ++i) {
                        fields += " User=" + UserName(users->GetAt(i).AsLong());
                      }
                    });
  }
  std::string Persons() {
    return Describe(GetPersonCards(),
                    {"LastName", "FirstName", "LastYomi", "FirstYomi", "Post", "Tel", "Mail",
                     "Address", "Country", "Memo"},
                    [this](CScriptObject* card, std::string& fields) {
                      for (int32_t id : ItemIds(kAddressPersonKind)) AddItem(card, id, fields);
                      if (CScriptObject* company = Generic(card)->GetRelationOfKind("Company", 1)) {
                        fields += std::string(" at=") + company->GetProperty("Name").AsText();
                      }
                      // Ownership is printed only for a private card, so " private=Mia" states
                      // both that the card is private and whose it is.
                      if (!card->GetProperty("Private").IsEmpty()) {
                        fields += " private=" + UserName(card->GetProperty("UID").AsLong());
                      }
                    });
  }


  std::vector<int32_t> ItemIds(int32_t kind) { return Ids(GetAddressItems(kind)); }
  static void AddItem(CScriptObject* card, int32_t item, std::string& fields) {
    // Values of user-defined items are stored in the record under the item's number, not under a
    // name, so they are read through the record.
    const std::string value = AsRecord(card)->GetField(item).AsText();
    if (!value.empty()) fields += " #" + std::to_string(item) + "=" + value;
  }

  int32_t aoki_ = 0;
  int32_t baba_ = 0;
};

// Each case sets the address book up, imports one small file and states
// the command's answer and every card that results.
struct ImportCase {
  const char* name;
  // Null when the case starts from an empty address book with the default settings.
  std::function<void(AddressImportTest&)> setup;
  std::vector<std::pair<const char*, std::string>> options;
  std::string file;
  std::string answer;
  std::string companies;
  std::string persons;
};

// 22 cells: every column of the default settings without options.
const char* const kFullRow =
    "やまだ,たろう,課長,03-1,t@example.jp,本町1,大阪,大阪府,530,日本,memo,"
    "S1,さくら,営業,北区,札幌,北海道,060,日本,011-1,011-2,http://s.example,extra,more\n";

// The table is built on the first call and then shared, so the reference a test takes into it
// stays valid and the count given to the instantiation matches what the tests index.
const std::vector<ImportCase>& Cases() {
  static const std::vector<ImportCase> cases = {
      {"every column in its place; cells past the last column are ignored",
       nullptr,
       {},
       kFullRow,
       "0",
       "[Sign=S1 Name=さくら Section=営業 Address=北区 Zip=060 Tel=011-1 URL=http://s.example]",
       "[LastName=やまだ FirstName=たろう LastYomi=やまだ FirstYomi=たろう Post=課長 Tel=03-1 "
       "Mail=t@example.jp Address=本町1 Country=日本 Memo=memo at=さくら]"},
      {"disabled Post and Tel take no cell; a short row makes a person without a company",
       [](AddressImportTest& t) {
                  // With both columns gone the third cell is the mail address, where the default
                  // order would read it as Post. The second row ends after two cells and pads them
                  // with spaces: the missing cells count as empty and the names are stored
                  // trimmed.
                  t.Disable(kAddressPersonKind, "Post");
         t.Disable(kAddressPersonKind, "Tel");
       },
       {},
       "やまだ,たろう,t@example.jp\n  すずき  , はなこ \n",
       "0",
       "",
       "[LastName=やまだ FirstName=たろう LastYomi=やまだ FirstYomi=たろう Mail=t@example.jp] "
       "[LastName=すずき FirstName=はなこ LastYomi=すずき FirstYomi=はなこ]"},
      {"a name and section found update the company; another section makes one",
       [](AddressImportTest& t) {
         // The first row matches on name and section, so Tel goes from 1 to 2 on company 00001.
         // The second has the same name but section 経理, which matches nothing, so it makes company
         // 00002.
         t.AddCompany(
             {{"CompanyYomi", "さくら"}, {"CompanySection", "営業"}, {"CompanyTel", "1"}});
       },
       {},
       "あ,い,,,,,,,,,,,さくら,営業,,,,,,2\nう,え,,,,,,,,,,,さくら,経理\n",
       "0",
       "[Sign=00001 Name=さくら Section=営業 Tel=2] [Sign=00002 Name=さくら Section=経理]",
       "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い at=さくら] "
       "[LastName=う FirstName=え LastYomi=う FirstYomi=え at=さくら]"},
      {"a sign names its company, whose fields the row's empty cells clear",
       [](AddressImportTest& t) {
         // Cell 12 holds the sign and is enough to find the company, although cell 13 names
         // another: the name もり becomes はやし, Tel becomes 3 and the empty address cell removes 北区.
         t.AddCompany({{"CompanySign", "K7"},
                                                      {"CompanyYomi", "もり"},
                                                      {"CompanyAddress", "北区"},
                                                      {"CompanyTel", "1"}});
       },
       {},
       "あ,い,,,,,,,,,,K7,はやし,,,,,,,3\n",
       "0",
       "[Sign=K7 Name=はやし Tel=3]",
       "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い at=はやし]"},
      {"a new company without a sign gets the next automatic sign",
       [](AddressImportTest& t) {
         // This company takes 00001, so the sign the row's company gets shows that numbering goes
         // on from the cards already stored.
         t.AddCompany({{"CompanyYomi", "もり"}});
       },
       {},
       "あ,い,,,,,,,,,,,はやし\n",
       "0",
       "[Sign=00001 Name=もり] [Sign=00002 Name=はやし]",
       "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い at=はやし]"},
      {"private: an unknown company refuses the row and nothing is made",
       [](AddressImportTest& t) {
         // One row fails by name and the other by sign. Both are listed, which shows that checking
         // goes on after the first refused row.
         t.AddCompany({{"CompanyYomi", "もり"}});
       },
       {{"Private", "1"}},
       "あ,い,,,,,,,,,,,はやし\nう,え,,,,,,,,,,NOSIGN\n",
       "15110 1:15111 2:15111",
       "[Sign=00001 Name=もり]",
       ""},
      {"private: a known company gets a private person and stays as it was",
       [](AddressImportTest& t) {
         // The first row carries Tel 9, yet the company keeps 1, because a private row never
         // writes to the company it finds. The second row finds the same company by its sign
         // alone.
         t.AddCompany(
             {{"CompanyYomi", "もり"}, {"CompanyTel", "1"}});
       },
       {{"private", "1"}},
       "あ,い,,,,,,,,,,,もり,,,,,,,9\nう,え,,,,,,,,,,00001\n",
       "0",
       "[Sign=00001 Name=もり Tel=1]",
       "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い at=もり private=Mia] "
       "[LastName=う FirstName=え LastYomi=う FirstYomi=え at=もり private=Mia]"},
      {"members: names between semicolons, empty pieces passed over",
       nullptr,
       {{"Available", "report"}},
       "あ,い,,,,,,,,,,,もり,,,,,,,,,, aoki ;; BABA \n",
       "0",
       "[Sign=00001 Name=もり User=Aoki User=Baba]",
       "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い at=もり]"},
      {"members: a name that is nobody's refuses the row before it stores anything",
       nullptr,
       {{"Available", "Report"}},
       "あ,い,,,,,,,,,,,もり,,,,,,,,,,Aoki;Nobody\n",
       "15110 1:15112",
       "",
       ""},
      {"the business columns are read with UseBizTool",
       nullptr,
       {{"UseBizTool", "1"}},
       "あ,い,,,,,,,,,,,もり,,,,,,,map,path,10,200,,,,C9\n",
       "0",
       "[Sign=00001 Name=もり Map=map RoutePath=path RouteTime=10 RouteFare=200 Code=C9]",
       "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い at=もり]"},
      {"without UseBizTool an updated company loses map, route and code",
       [](AddressImportTest& t) {
         // Without the option the row has no cells for these five fields, but the update still
         // writes them, as empty, so all five must be gone afterwards.
         t.AddCompany({{"CompanyYomi", "もり"},
                                                      {"CompanyMap", "m"},
                                                      {"CompanyRoutePath", "p"},
                                                      {"CompanyRouteTime", "1"},
                                                      {"CompanyRouteFare", "2"},
                                                      {"CompanyCode", "c"}});
       },
       {},
       "あ,い,,,,,,,,,,,もり\n",
       "0",
       "[Sign=00001 Name=もり]",
       "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い at=もり]"},
      {"typed-in signs: a company found by name loses its sign",
       [](AddressImportTest& t) {
                  // The company is found by name, so the row's empty sign cell is written like any
                  // other empty cell and removes K7.
                  t.Signs(false);
         t.AddCompany({{"CompanySign", "K7"}, {"CompanyYomi", "もり"}});
       },
       {},
       "あ,い,,,,,,,,,,,もり\n",
       "0",
       "[Name=もり]",
       "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い at=もり]"},
      {"automatic signs: a found company keeps its sign, one without gets the next",
       [](AddressImportTest& t) {
                  // The companies have to be made while signs are typed in, or the second would be
                  // given one at once. After the switch the import keeps K7 and gives はやし 00001,
                  // so K7 does not move the numbering on.
                  t.Signs(false);
         t.AddCompany({{"CompanySign", "K7"}, {"CompanyYomi", "もり"}});
         t.AddCompany({{"CompanyYomi", "はやし"}});
         t.Signs(true);
       },
       {},
       "あ,い,,,,,,,,,,,もり\nう,え,,,,,,,,,,,はやし\n",
       "0",
       "[Sign=K7 Name=もり] [Sign=00001 Name=はやし]",
       "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い at=もり] "
       "[LastName=う FirstName=え LastYomi=う FirstYomi=え at=はやし]"},
      {"a header row, and a row without readings listed by its line",
       nullptr,
       {{"ItemName", "1"}},
       "Last,First\nあ,い\nう,え\n,,x@example.jp\n",
       "15110 4:15215",
       "",
       ""},
  };
  return cases;
}

// The parameter is an index into Cases(), so a failing test is reported by number; the trace in
// the test body adds the case's name.
class AddressImportCases : public AddressImportTest,
                           public ::testing::WithParamInterface<size_t> {};

TEST_P(AddressImportCases, RowsAsTheTableSays) {
  const ImportCase& c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  if (c.setup) c.setup(*this);
  // Every case runs as Mia, which is why private cards are expected to be hers. Import has already
  // ended its request when the cards are read.
  EXPECT_EQ(Import(c.options, c.file, mia_), c.answer);
  EXPECT_EQ(Companies(), c.companies);
  EXPECT_EQ(Persons(), c.persons);
}

INSTANTIATE_TEST_SUITE_P(Table, AddressImportCases, ::testing::Range<size_t>(0, Cases().size()));

TEST_F(AddressImportTest, ItemColumnsFollowTheFixedOnesAndFileItemsTakeNoCell) {
  const int32_t blood = AddAddressItem(kAddressPersonKind, "Blood", "Text", 0, CValue::Null);
  // The file item stands between the two text items on purpose: if it took a cell, "golf" would
  // fall to it, and Hobby and every company cell after it would shift by one.
  AddAddressItem(kAddressPersonKind, "CV", "File", 0, CValue::Null);
  const int32_t hobby = AddAddressItem(kAddressPersonKind, "Hobby", "Text", 0, CValue::Null);
  const int32_t rank = AddAddressItem(kAddressCompanyKind, "Rank", "Text", 0, CValue::Null);
  NewRequest();
  // 11 fixed person cells, the two text items, the sign at 14, the reading
  // at 15, the company's fixed cells to 24 and its item at 25.
  EXPECT_EQ(Import({}, "あ,い,,,,,,,,,,A,golf,,もり,,,,,,,,,,gold\n", mia_), "0");
  // Item numbers are given out at run time, so the expected texts are put together from the ids
  // returned above.
  EXPECT_EQ(Companies(), "[Sign=00001 Name=もり #" + std::to_string(rank) + "=gold]");
  EXPECT_EQ(Persons(), "[LastName=あ FirstName=い LastYomi=あ FirstYomi=い #" +
                           std::to_string(blood) + "=A #" + std::to_string(hobby) +
                           "=golf at=もり]");
}

// Each user's shared import reads the file that user uploaded: Ann's
// upload neither replaces Mia's nor goes in with Mia's import, and nobody
// logged in has no file to import.
TEST_F(AddressImportTest, TwoUsersImportingAtOnceReadTheirOwnFiles) {
  WriteStoredFile("Personal/" + std::to_string(ann_) + "/AddressImport", "さくら,はな\n");
  EXPECT_EQ(Import({}, "もり,けい\n", mia_), "0");
  EXPECT_EQ(Persons(), "[LastName=もり FirstName=けい LastYomi=もり FirstYomi=けい]");
  NewRequest();
  LogIn(ann_);
  // The command is run directly because Import would write Ann's file again and hide whether Mia's
  // import had replaced or used it.
  EXPECT_EQ(RunError("ImportCSV"), 0) << "Ann's own file is still there for Ann";
  EXPECT_EQ(Persons(), "[LastName=もり FirstName=けい LastYomi=もり FirstYomi=けい] "
                       "[LastName=さくら FirstName=はな LastYomi=さくら FirstYomi=はな]");
  NewRequest();
  // The login ended with the previous request, so this one has no user.
  EXPECT_EQ(RunError("ImportCSV"), kErrorNotLoggedIn);
}

// The import is one transaction: the company that the refused row made
// before its person failed goes with everything else, and the corrected
// file then goes in exactly once.
TEST_F(AddressImportTest, ARefusedRowKeepsNothingOfALargeImport) {
  std::string file;
  std::string corrected;
  for (int i = 1; i <= 2500; ++i) {
    // i % 10 gives ten company names, so most rows update a company that an earlier row made. The
    // eleven commas put the name in cell 13.
    const std::string company = ",,,,,,,,,,,Company" + std::to_string(i % 10) + "\n";
    const std::string names = "last" + std::to_string(i) + ",first";
    // Row 1700 has two empty name cells in place of the names, so its company still stands in cell
    // 13 and the missing reading is the one thing wrong with it.
    file += (i == 1700 ? "," : names) + company;
    corrected += names + company;
  }
  EXPECT_EQ(Import({}, file, mia_), "15110 1700:15215");
  EXPECT_EQ(Ids(GetPersonCards()).size(), 0u);
  EXPECT_EQ(Companies(), "");

  EXPECT_EQ(Import({}, corrected, mia_), "0");
  // The exact counts also prove that the refused import left nothing: leftover persons would bring
  // the total above 2500.
  EXPECT_EQ(Ids(GetPersonCards()).size(), 2500u);
  EXPECT_EQ(Ids(GetCompanyCards()).size(), 10u);
}

// The rows are checked before the first is stored, the cards' field rules
// included, so a row refused past the first batch of a thousand keeps
// nothing of the rows before it either.
TEST_F(AddressImportTest, AFieldRuleRefusingARowPastTheFirstBatchKeepsNothing) {
  struct Variant {
    int32_t kind;
    const char* refused_row;
  };
  // Each refused row lacks just the Tel that its variant requires. The person row leaves cell 4
  // empty but gives the company 5; the company row gives the person 7 but leaves the new company
  // without one.
  for (const Variant variant : {Variant{kAddressPersonKind, "x,y,,,,,,,,,,,Company1,,,,,,,5\n"},
                                Variant{kAddressCompanyKind, "x,y,,7,,,,,,,,,NewCompany\n"}}) {
    SCOPED_TRACE(variant.kind);
    Require(variant.kind, "Tel");
    std::string file;
    for (int i = 1; i <= 1500; ++i) {
      // The ordinary rows fill both Tel cells, so they pass under either variant and row 1200 is
      // the only one refused.
      file += i == 1200 ? variant.refused_row
                        : "last" + std::to_string(i) + ",first,,7,,,,,,,,,Company" +
                              std::to_string(i % 3) + ",,,,,,,5\n";
    }
    EXPECT_EQ(Import({}, file, mia_), "15110 1200:10204");
    EXPECT_EQ(Ids(GetPersonCards()).size(), 0u);
    EXPECT_EQ(Companies(), "");
    // Both variants share one address book, so the rule is lifted again to let the second variant
    // test its own rule alone.
    SetFixedField(variant.kind, "Tel", 0, 0, 0, 0);
    NewRequest();
  }
}

}  // namespace
