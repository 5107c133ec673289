/*
 * Runs the card functions on the store the AddressTest fixture provides and checks the cards,
 * indexes, search texts, mail entries and stored files they leave behind. ErrorOf turns a thrown
 * code into a value, with 0 for success, so refused and accepted cases fit in one table. The rows
 * of a table share one store, so what a row leaves behind is there for the next, and several tests
 * build on that order. NewRequest ends a request: uploads and queued file work belong to one
 * request, and stored files appear or vanish on disk only once it is over, after which a test has
 * to log in again.
 */
#include "modules/address/address_cards.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/files/file_queue.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_items.h"
#include "modules/address/address_objects.h"
#include "modules/address/address_test_support.h"
#include "modules/mail/mime/mail_address.h"
#include "store/base/store_errors.h"
#include "store/maps/object_map.h"
#include "store/maps/row_set.h"
#include "store/objects/map_index.h"
#include "store/objects/store_object.h"
#include "store/records/record.h"

namespace {

std::string Text(const CValue& value) { return value.AsText(); }

CMapIndex* IndexOf(CScriptObject* map) {
  return static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex));
}

CStoreObject* Generic(CScriptObject* object) {
  return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
}

// Shortens the calls under test to field pairs and reads the indexes back as plain ids, so that
// expectations can be written as lists. AddCompany and AddPerson hand over the request's uploads
// even when a test has made none.
class AddressCardsTest : public AddressTest {
 protected:
  // The request's uploads, each with its own bytes in one body.
  void Upload(const std::vector<std::pair<std::string, std::string>>& files,
              const std::string& bytes = "DATA") {
    CUploadedFiles& uploads = GetRequestUploads();
    std::string body;
    for (size_t i = 0; i < files.size(); ++i) body += bytes;
    std::memcpy(uploads.AllocateBody(body.size()), body.data(), body.size());
    int32_t start = 0;
    for (const auto& [field, name] : files) {
      CUploadedFile* file = uploads.AddNew();
      file->name = field;
      file->value = name.c_str();
      file->start = start;
      // The end is the last byte itself, not the one after it: with the four bytes of "DATA", two
      // files lie at 0 to 3 and 4 to 7 of the body.
      file->end = start + static_cast<int32_t>(bytes.size()) - 1;
      start += static_cast<int32_t>(bytes.size());
    }
  }

  int32_t AddCompany(const Pairs& pairs) {
    return AddCompanyCard(Fields(pairs), &GetRequestUploads(), 0);
  }
  int32_t AddPerson(const Pairs& pairs, int32_t company = 0, int32_t is_private = 0,
                    int32_t source = 0) {
    return AddPersonCard(Fields(pairs), &GetRequestUploads(), company, is_private, source);
  }
  CScriptObject* Company(int32_t id) { return GetCompanyCard(id); }
  CScriptObject* Person(int32_t id) { return GetPersonCard(id); }

  // The same child object the card code reads its sign rules from, so a flag set through it takes
  // effect on the next call.
  CScriptObject* SignSettings() {
    return GetChildObject(GetCompanySettings(), "Sign", kInterfaceNamedLists, "Object");
  }
  // The flag stays set for the rest of the test unless the settings object is removed again.
  void SetFieldFlag(int32_t kind, const char* field, const char* flag) {
    GetChildObject(GetFieldSettings(kind), field, kInterfaceNamedLists, "Object")
        ->SetProperty(flag, CValue::True);
  }

  // The ids of the cards under exactly the sign.
  std::vector<int32_t> UnderSign(const char* sign) {
    // Reads the map's own row set instead of calling FindCompanyBySign, so a second card under the
    // same sign would show up in the result.
    auto* map = dynamic_cast<CObjectMap*>(GetSignIndex());
    map->GetRowSet()->Open(Wide(sign));
    return Ids(map->GetRowSet());
  }

  // (entry id, "PID") of the mail index entries under the address.
  std::vector<std::pair<int32_t, int32_t>> MailEntries(const char* address) {
    // The entry ids are part of the result so that a test can tell a kept entry from one that was
    // removed and made again.
    std::vector<std::pair<int32_t, int32_t>> entries;
    CScriptObject* rows = IndexOf(GetMailIndex())->OpenRowSet(Wide(address));
    CObjectEnumerator* walk = GetObjectCollection(rows)->GetEnumerator();
    while (walk->HasNext()) {
      CScriptObject* entry = walk->Next();
      entries.emplace_back(entry->GetId(), entry->GetProperty("PID").AsInt());
    }
    return entries;
  }

  // Ends in the two parts a queue entry holds as well: the module's name and the file object's id.
  std::string StoredFile(int32_t id) {
    return instance_ + "/qrv4v2/file/Address/" + std::to_string(id);
  }

};

TEST_F(AddressCardsTest, CompanyReadings) {
  struct Case {
    const char* yomi;  // null: no entry
    // A missing reading and a blank one give the same error. Two dashes are not blank, but nothing
    // of them is left for a sort key, so they fail with a code of their own.
    int error;
  } cases[] = {{"  ", kErrorBlankText},
               {nullptr, kErrorBlankText},
               {"--", kErrorAddressBadKey},
               {" Acme ", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yomi ? c.yomi : "(none)");
    // The name is sent along to show that it has no influence: the stored name comes from the
    // reading, blanks included, while the keys are trimmed and in capitals.
    Pairs pairs = {{"CompanyName", "Ignored"}};
    if (c.yomi) pairs.emplace_back("CompanyYomi", c.yomi);
    int32_t id = 0;
    EXPECT_EQ(ErrorOf([&] { id = AddCompany(pairs); }), c.error);
    if (c.error) continue;
    EXPECT_EQ(Text(Company(id)->GetProperty("Name")), " Acme ") << "the name is the reading";
    EXPECT_EQ(Text(Company(id)->GetProperty("Key")), "ACME");
    EXPECT_EQ(Text(Company(id)->GetProperty("NameKey")), "ACME");
  }
}

TEST_F(AddressCardsTest, PersonReadings) {
  struct Case {
    bool first_necessary, last_necessary, first_disabled;
    const char* last;
    const char* first;
    int error;
  } cases[] = {
      {true, false, false, "Smith", "", kErrorAddressNoFirstYomi},
      {false, true, false, "", "John", kErrorAddressNoLastYomi},
      {true, true, false, "", "", kErrorAddressNoFirstYomi},
      {false, false, false, "", "", kErrorAddressNoYomi},
      {true, false, true, "Smith", "", 0},  // a disabled reading is never required
      {false, false, false, " ", " ", kErrorBlankText},
      {false, false, false, "--", "", kErrorAddressBadKey},
      {true, true, false, "Smith", "John", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.last) + "/" + c.first);
    CScriptObject* settings = GetPersonSettings();
    // Both settings are removed in each round, so that a flag from the row before cannot decide
    // this one.
    settings->RemoveObject("FirstYomi");
    settings->RemoveObject("LastYomi");
    if (c.first_necessary) SetFieldFlag(kAddressPersonKind, "FirstYomi", "Necessary");
    if (c.last_necessary) SetFieldFlag(kAddressPersonKind, "LastYomi", "Necessary");
    if (c.first_disabled) SetFieldFlag(kAddressPersonKind, "FirstYomi", "Disable");
    int32_t id = 0;
    // Counted anew in each round, because the accepted rows add cards.
    const int32_t cards = address_objects::CollectionOf(GetPersonCards())->GetCount();
    EXPECT_EQ(ErrorOf([&] {
                id = AddPerson({{"LastYomi", c.last},
                                {"FirstYomi", c.first},
                                {"LastName", "Other"},
                                {"FirstName", "Names"}});
              }),
              c.error);
    if (c.error) {
      // The CSV import and the sync commit after a refused card: nothing
      // of it may be left for them to store.
      EXPECT_EQ(address_objects::CollectionOf(GetPersonCards())->GetCount(), cards) << "a refused card is not kept";
      continue;
    }
    CScriptObject* person = Person(id);
    EXPECT_EQ(Text(person->GetProperty("LastName")), c.last);
    EXPECT_EQ(Text(person->GetProperty("FirstName")), c.first);
    // The key puts the last name first and joins the first name with a blank, which is left out
    // when there is no first name: "SMITH JOHN" or just "SMITH".
    EXPECT_EQ(Text(person->GetProperty("Key")), std::string("SMITH") + (*c.first ? " JOHN" : ""));
  }
}

TEST_F(AddressCardsTest, AutomaticSigns) {
  struct Case {
    int32_t max, order;
    const char* held;  // a sign another company holds, or null
    const char* sign;
    int32_t max_after;
  } cases[] = {{41, 3, nullptr, "042", 42},
               {41, 3, "042", "043", 43},
               {99, 2, nullptr, "100", 100},
               {6, 0, nullptr, "00007", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign);
    // "Manual" is not set in this test, yet a typed sign is still taken; automatic numbering steps
    // in only when the text is empty.
    const int32_t holder =
        c.held ? AddCompany({{"CompanyYomi", "Holder"}, {"CompanySign", c.held}}) : 0;
    SignSettings()->SetPropertyInt("Max", c.max);
    SignSettings()->SetPropertyInt("Order", c.order);
    // Without a "CompanySign" entry the sign reads as empty, which is what asks for a number.
    const int32_t id = AddCompany({{"CompanyYomi", "Acme"}});
    EXPECT_EQ(Text(Company(id)->GetProperty("Sign")), c.sign);
    EXPECT_EQ(SignSettings()->GetProperty("Max").AsInt(), c.max_after);
    EXPECT_EQ(FindCompanyBySign(c.sign), Company(id));
    // Deleted cards leave the sign index, so the next case starts clean.
    EXPECT_EQ(DeleteCompanyCard(id), 1);
    if (holder) DeleteCompanyCard(holder);
    EXPECT_EQ(FindCompanyBySign(c.sign), nullptr);
  }
  EXPECT_EQ(DeleteCompanyCard(12345), 0);
}

TEST_F(AddressCardsTest, TypedSigns) {
  // With "Manual" set, empty text means no sign instead of the next number. The card then must not
  // stand in the index under empty text either.
  SignSettings()->SetProperty("Manual", CValue::True);
  const int32_t plain = AddCompany({{"CompanyYomi", "Plain"}, {"CompanySign", ""}});
  EXPECT_TRUE(Company(plain)->GetProperty("Sign").IsEmpty());
  EXPECT_TRUE(UnderSign("").empty());
  EXPECT_TRUE(SignSettings()->GetProperty("Max").IsEmpty()) << "no number was used";

  SignSettings()->SetProperty("Necessary", CValue::True);
  EXPECT_EQ(ErrorOf([&] {
              AddCompany({{"CompanyYomi", "Blank"}, {"CompanySign", " "}});
            }),
            kErrorBlankText);
  // Taken off again because a step further down clears a sign, which a necessary sign would
  // refuse.
  SignSettings()->ResetProperty("Necessary");

  const int32_t a = AddCompany({{"CompanyYomi", "A"}, {"CompanySign", "S1"}});
  const int32_t b = AddCompany({{"CompanyYomi", "B"}, {"CompanySign", "S2"}});
  EXPECT_EQ(ErrorOf([&] {
              AddCompany({{"CompanyYomi", "C"}, {"CompanySign", "S1"}});
            }),
            kErrorAddressSignInUse);
  EXPECT_EQ(ErrorOf([&] {
              ModifyCompanyCard(b, Fields({{"CompanyYomi", "B"}, {"CompanySign", "S1"}}), nullptr);
            }),
            kErrorAddressSignInUse);
  EXPECT_EQ(UnderSign("S1"), std::vector<int32_t>{a}) << "the holder stays the only card";
  EXPECT_EQ(UnderSign("S2"), std::vector<int32_t>{b});

  // The steps build on each other. The company without a sign takes X and gives it up again, which
  // frees X for the other company. The last step saves that company with the sign it already
  // holds, which must pass, and shows that its former S1 is no longer found.
  struct Step {
    int32_t card;
    const char* sign;
    const char* find;
    int32_t found;                        // 0: nothing
  } steps[] = {{plain, "X", "X", plain},  // a sign given to a company that had none
               {plain, "", "X", 0},       // cleared
               {a, "X", "X", a},          // the old sign goes to another company
               {a, "X", "S1", 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.sign) + " to " + std::to_string(step.card));
    ModifyCompanyCard(step.card, Fields({{"CompanyYomi", "Same"}, {"CompanySign", step.sign}}),
                      nullptr);
    EXPECT_EQ(Text(Company(step.card)->GetProperty("Sign")), step.sign);
    CScriptObject* found = FindCompanyBySign(step.find);
    EXPECT_EQ(found ? found->GetId() : 0, step.found);
  }
}

TEST_F(AddressCardsTest, FixedFieldsAndItems) {
  const int32_t id = AddCompany({{"CompanyYomi", "Acme"},
                                 {"CompanyTel", "03-1234"},
                                 {"CompanySection", "Sales"},
                                 {"CompanyCode", "C1"},
                                 {"CompanyRoutePath", "Line 1"}});
  CScriptObject* card = Company(id);
  EXPECT_EQ(Text(card->GetProperty("Tel")), "03-1234");
  // A change stands for the whole set of fields: an entry left out of the list reads as null, and
  // null removes the property.
  ModifyCompanyCard(id, Fields({{"CompanyYomi", "Beta"}, {"CompanySection", "Sales"}}), nullptr);
  for (const char* gone : {"Tel", "Code", "RoutePath"}) {
    EXPECT_TRUE(card->GetProperty(gone).IsEmpty()) << gone << " left out of the change";
  }
  EXPECT_EQ(Text(card->GetProperty("Section")), "Sales");
  EXPECT_TRUE(IndexOf(GetCompanyIndex())->Contains(Wide("BETA"), id)) << "moved to its new key";
  EXPECT_FALSE(IndexOf(GetCompanyIndex())->Contains(Wide("ACME"), id));
  EXPECT_TRUE(IndexOf(GetCompanyNameIndex())->Contains(Wide("BETA"), id));

  SetFieldFlag(kAddressCompanyKind, "Section", "Disable");
  // For a disabled field the new value is passed over and the stored one stays as it was; it is
  // not removed either.
  ModifyCompanyCard(id, Fields({{"CompanyYomi", "Beta"}, {"CompanySection", "New"}}), nullptr);
  EXPECT_EQ(Text(card->GetProperty("Section")), "Sales") << "a disabled field is not stored";

  // Added as a required item, which the last two rows below depend on.
  const int32_t rank = AddAddressItem(kAddressCompanyKind, "Rank", "Text", 1, CValue::Null);
  SetFieldFlag(kAddressCompanyKind, "Fax", "Necessary");
  const std::string rank_name = std::to_string(rank);
  struct Case {
    Pairs fields;
    // Each row breaks one rule at a time: the first lacks the required fax number, the second
    // lacks the required item, and in the third the item is there but blank.
    int error;
  } cases[] = {
      {{{"CompanyYomi", "Beta"}, {rank_name.c_str(), "Gold"}}, kErrorBlankText},
      {{{"CompanyYomi", "Beta"}, {"CompanyFax", "1"}}, kErrorBlankText},
      {{{"CompanyYomi", "Beta"}, {"CompanyFax", "1"}, {rank_name.c_str(), " "}},
       kErrorBlankText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { ModifyCompanyCard(id, Fields(c.fields), nullptr); }), c.error);
  }
  ModifyCompanyCard(
      id, Fields({{"CompanyYomi", "Beta"}, {"CompanyFax", "1"}, {rank_name.c_str(), "Gold"}}),
      nullptr);
  // An item's value is kept in the card's record as the field numbered by the item's id, not as a
  // named property.
  EXPECT_EQ(Text(AsRecord(card)->GetField(rank)), "Gold");
  // The list is empty and lacks even the reading, yet the error is the one for an unknown card:
  // the card is looked up before the fields are checked.
  EXPECT_EQ(ErrorOf([&] { ModifyCompanyCard(999999, Fields({}), nullptr); }), kErrorObjectNotFound);
}

TEST_F(AddressCardsTest, MailIndex) {
  const int32_t id =
      AddPerson({{"LastYomi", "a"}, {"FirstYomi", "b"}, {"Mail", " a@x.jp, a@x.jp b@y.jp "}});
  // The stored text is trimmed at its ends and otherwise keeps what was typed, the repeated
  // address included. In the index the repeat makes no second entry.
  EXPECT_EQ(Text(Person(id)->GetProperty("Mail")), "a@x.jp, a@x.jp b@y.jp");
  // Kept whole, with the entry's id, to show after the change that the entry was not replaced.
  const auto first = MailEntries("a@x.jp");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].second, id);
  EXPECT_EQ(MailEntries("b@y.jp").size(), 1u);

  ModifyPersonCard(
      id, Fields({{"LastYomi", "a"}, {"FirstYomi", "b"}, {"Mail", "a@x.jp b@y.jp c@z.jp"}}),
      nullptr);
  EXPECT_EQ(MailEntries("a@x.jp"), first) << "the first address keeps its entry";
  EXPECT_EQ(MailEntries("c@z.jp").size(), 1u);

  // A second person under the same address gets an entry of its own, told apart from the first by
  // "PID".
  const int32_t other = AddPerson({{"LastYomi", "c"}, {"FirstYomi", "d"}, {"Mail", "a@x.jp"}});
  ModifyPersonCard(id, Fields({{"LastYomi", "a"}, {"FirstYomi", "b"}, {"Mail", "A@X.JP"}}),
                   nullptr);
  // The capitals make no difference, since addresses are brought to lower case before they are
  // compared. So the first person's entry stays beside the other's, while the two addresses left
  // out lose theirs.
  EXPECT_EQ(MailEntries("a@x.jp").size(), 2u);
  EXPECT_TRUE(MailEntries("b@y.jp").empty());
  EXPECT_TRUE(MailEntries("c@z.jp").empty());

  DeletePersonCard(id);
  const auto left = MailEntries("a@x.jp");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].second, other) << "only the deleted card's entry goes";
  DeletePersonCard(id);  // an unknown id does nothing
}

TEST_F(AddressCardsTest, SplitsAndParsesMailAddresses) {
  std::vector<std::string> addresses;
  // The repeat and the empty pieces between the separators are dropped, and the address in angle
  // brackets comes out bare and in lower case.
  EXPECT_EQ(SplitMailAddresses("a@x.jp, a@x.jp b@y.jp\t<C@Z.JP>,,", addresses), 3);
  EXPECT_EQ(addresses, (std::vector<std::string>{"a@x.jp", "b@y.jp", "c@z.jp"}));

  // Three ways to write a name with an address. The quoted name keeps both of its inner blanks,
  // and a name in parentheses may stand before a bare address.
  struct Case {
    const char* text;
    std::u16string name;
    const char* address;
  } cases[] = {
      {"\"Yamada  Taro\" <taro@example.jp>", u"Yamada  Taro", "taro@example.jp"},
      {"Taro <Taro@Example.JP>", u"Taro", "taro@example.jp"},
      {"(Yamada Taro) taro@example.jp", u"Yamada Taro", "taro@example.jp"},
  };
  for (const Case& c : cases) {
    CUString name;
    std::string address;
    ParseMailAddress(c.text, name, address);
    EXPECT_EQ(name.text(), c.name) << c.text;
    EXPECT_EQ(address, c.address) << c.text;
  }
}

TEST_F(AddressCardsTest, SearchTextsFollowTheCompany) {
  const int32_t a = AddCompany({{"CompanyYomi", "Alpha"}});
  const int32_t b = AddCompany({{"CompanyYomi", "Beta"}});
  const int32_t p = AddPerson({{"LastYomi", "Yamada"}, {"FirstYomi", "Taro"}, {"Tel", "123"}}, a);
  // The joined name stands there twice because the card's name parts are taken over from the
  // readings, so both give the same text. The telephone number follows on a line of its own.
  const std::string taro = "TaroYamada\nTaroYamada\n123\n";
  struct Step {
    int32_t company;  // for p; 0: out of its company
    const char* alpha;
    const char* beta;
    const char* own;
  } steps[] = {{a, taro.c_str(), "", "Alpha\n"},  // a new company has no text yet
               {b, "\n", taro.c_str(), "Beta\n"},
               {0, "\n", "\n", "\n"},
               {0, "\n", "\n", "\n"}};  // a person without a company is left alone
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(i);
    if (i > 0) {
      EXPECT_EQ(ChangePersonCompany(p, step.company), 1);
    }
    EXPECT_EQ(Text(Company(a)->GetProperty("SearchPerson")), step.alpha);
    EXPECT_EQ(Text(Company(b)->GetProperty("SearchPerson")), step.beta);
    EXPECT_EQ(Text(Person(p)->GetProperty("SearchCompany")), step.own);
  }
  // An unknown company is refused before the link is touched, so p is still without a company
  // here.
  EXPECT_EQ(ErrorOf([&] { ChangePersonCompany(p, 999999); }), kErrorObjectNotFound);

  ChangePersonCompany(p, b);
  // The person holds a copy of the company's text, so the new name and the postal code have to
  // reach it although the person's card was not changed.
  ModifyCompanyCard(b, Fields({{"CompanyYomi", "Gamma"}, {"CompanyZip", "100"}}), nullptr);
  EXPECT_EQ(Text(Person(p)->GetProperty("SearchCompany")), "Gamma\n100\n");

  LogIn(mia_);
  const int32_t q = AddPerson({{"LastYomi", "Baba"}, {"FirstYomi", "Hana"}}, a, 1);
  // A private person's text stands on the company under a property named after the owner's id.
  const std::string own = "Search" + std::to_string(mia_);
  EXPECT_EQ(Text(Company(a)->GetProperty(own.c_str())), "HanaBaba\nHanaBaba\n");
  // The company has a person now but no shared one, so the shared text is the line break and not
  // the private name.
  EXPECT_EQ(Text(Company(a)->GetProperty("SearchPerson")), "\n");
  ModifyPersonCard(q, Fields({{"LastYomi", "Baba"}, {"FirstYomi", "Hanako"}}), nullptr);
  EXPECT_EQ(Text(Company(a)->GetProperty(own.c_str())), "HanakoBaba\nHanakoBaba\n");

  EXPECT_EQ(DeleteCompanyCard(a), 1);
  // The person outlives its company: the relation is gone, and its copy of the company's text is
  // set back to the line break.
  EXPECT_EQ(Text(Person(q)->GetProperty("SearchCompany")), "\n");
  EXPECT_EQ(Generic(Person(q))->GetRelation("Company"), nullptr);
  // p is the last person of this company, so its text has to fall back to the line break as well.
  DeletePersonCard(p);
  EXPECT_EQ(Text(Company(b)->GetProperty("SearchPerson")), "\n");
}

TEST_F(AddressCardsTest, NewKeyResortsEveryListOfThePerson) {
  LogIn(mia_);
  const int32_t c = AddCompany({{"CompanyYomi", "Acme"}});
  // Private, so the card also stands in its owner's index, which has to follow the new key like
  // the general one.
  const int32_t p1 = AddPerson({{"LastYomi", "B"}, {"FirstYomi", "x"}}, c, 1);
  const int32_t p2 = AddPerson({{"LastYomi", "C"}, {"FirstYomi", "x"}}, c);
  CObjectCollection* groups = GetObjectCollection(GetAddressGroups());
  CScriptObject* group = CreateObjectIn("Object", GetAddressGroups());
  ASSERT_EQ(groups->Add(group), 1);
  CScriptObject* list = GetRelationObject(group, "PersonIndex", 3, "AUGPs", "AddressPersonList");
  for (int32_t id : {p1, p2}) {
    // The list in the group is not enough: the person's own "AUGPs" relation is what leads from a
    // changed card to the groups it has to be sorted into again.
    GetRelationObject(Person(id), "AUGPs", 3, "PersonIndex", "Relation");
    ASSERT_EQ(GetObjectCollection(list)->Add(Person(id)), 1);
  }
  CScriptObject* persons = Generic(Company(c))->GetRelation("Persons");
  EXPECT_EQ(Ids(persons), (std::vector<int32_t>{p1, p2}));

  // The new last name moves p1 from before p2 to behind it, so the order has to flip in the
  // company's list and in the group's.
  ModifyPersonCard(p1, Fields({{"LastYomi", "D"}, {"FirstYomi", "x"}}), nullptr);
  EXPECT_EQ(Ids(persons), (std::vector<int32_t>{p2, p1}));
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{p2, p1}));
  EXPECT_TRUE(IndexOf(GetPersonIndex())->Contains(Wide("D X"), p1));
  EXPECT_TRUE(IndexOf(GetUserPersonIndex(mia_))->Contains(Wide("D X"), p1));
  EXPECT_FALSE(IndexOf(GetUserPersonIndex(mia_))->Contains(Wide("B X"), p1));
}

TEST_F(AddressCardsTest, PictureAndFileItems) {
  // One item holds a file and the other plain text, because removing them has to differ: only the
  // file item's value may take a stored file with it.
  const int32_t cv = AddAddressItem(kAddressPersonKind, "CV", "File", 0, CValue::Null);
  const int32_t note = AddAddressItem(kAddressPersonKind, "Note", "Text", 0, CValue::Null);
  const std::string cv_field = std::to_string(cv);
  LogIn(mia_);
  Upload({{"Image", "note.txt"}});
  EXPECT_EQ(ErrorOf([&] {
              AddPerson({{"LastYomi", "a"}, {"FirstYomi", "b"}});
            }),
            kErrorNotImageFileName);
  // Drops the refused upload, so that the next request starts with its own files.
  NewRequest();

  LogIn(mia_);
  // A file for an item is uploaded under the item's id written as digits, while the picture goes
  // by its fixed name.
  Upload({{"Image", "face.png"}, {cv_field, "cv.pdf"}});
  const int32_t p = AddPerson({{"LastYomi", "a"}, {"FirstYomi", "b"}});
  const int32_t image = Person(p)->GetProperty("Image").AsInt();
  // The item's field holds the id of the file object, whose name is then looked up in the card's
  // "Files".
  const int32_t file = AsRecord(Person(p))->GetField(cv).AsInt();
  CObjectCollection* files = GetObjectCollection(Person(p)->GetObject("Files"));
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(Text(files->Get(image)->GetProperty("FileName")), "face.png");
  EXPECT_EQ(Text(files->Get(file)->GetProperty("FileName")), "cv.pdf");
  // The uploads were only queued for writing so far; ending the request puts them on disk.
  NewRequest();
  EXPECT_TRUE(std::filesystem::exists(StoredFile(image)));
  EXPECT_TRUE(std::filesystem::exists(StoredFile(file)));

  // A text item that holds the picture's id takes no file with it.
  LogIn(mia_);
  const std::string note_field = std::to_string(note);
  ModifyPersonCard(
      p,
      Fields({{"LastYomi", "a"}, {"FirstYomi", "b"}, {note_field.c_str(), std::to_string(image)}}),
      nullptr);
  EXPECT_EQ(AsRecord(Person(p))->GetField(note).AsInt(), image);
  ModifyPersonCard(p, Fields({{"LastYomi", "a"}, {"FirstYomi", "b"}, {"Remove", note_field}}),
                   nullptr);
  EXPECT_TRUE(AsRecord(Person(p))->GetField(note).IsEmpty());
  // The picture was neither uploaded nor named in these changes and still stays: unlike a text
  // field, a file is not lost by being left out of the list.
  EXPECT_TRUE(GetObjectCollection(Person(p)->GetObject("Files"))->Contains(image));

  ModifyPersonCard(
      p, Fields({{"LastYomi", "a"}, {"FirstYomi", "b"}, {"Remove", "Image"}, {"Remove", cv_field}}),
      nullptr);
  const auto& entries = GetRoot()->GetFileQueue().entries();
  // The count covers the whole request, so it also shows that taking the picture's id out of the
  // text item queued no removal. The two entries stand in the order of the "Remove" fields.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, CFileQueue::kRemove);
  EXPECT_EQ(entries[0].parts, (CPathParts{"Address", std::to_string(image)}));
  EXPECT_EQ(entries[1].parts, (CPathParts{"Address", std::to_string(file)}));
  files = GetObjectCollection(Person(p)->GetObject("Files"));
  EXPECT_FALSE(files->Contains(image));
  EXPECT_FALSE(files->Contains(file));
  EXPECT_TRUE(Person(p)->GetProperty("Image").IsEmpty());
  EXPECT_TRUE(AsRecord(Person(p))->GetField(cv).IsEmpty());
  NewRequest();
  EXPECT_FALSE(std::filesystem::exists(StoredFile(image)));
  EXPECT_FALSE(std::filesystem::exists(StoredFile(file)));
}

TEST_F(AddressCardsTest, NewCardCopiesTheFilesOfAReadableSource) {
  const int32_t cv = AddAddressItem(kAddressPersonKind, "CV", "File", 0, CValue::Null);
  LogIn(mia_);
  // The content is seven bytes long, so that the size of the copies at the end shows that it was
  // really copied.
  Upload({{"Image", "face.png"}, {std::to_string(cv), "cv.pdf"}}, "PICTURE");
  const int32_t shared = AddPerson({{"LastYomi", "a"}, {"FirstYomi", "b"}});
  // The request has to end here, since the source's files must be stored before a later request
  // can copy them.
  NewRequest();
  LogIn(mia_);
  Upload({{"Image", "own.gif"}});
  const int32_t own = AddPerson({{"LastYomi", "c"}, {"FirstYomi", "d"}}, 0, 1);
  NewRequest();

  struct Case {
    int32_t source;
    bool copied;
  } cases[] = {{shared, true}, {own, false}};  // ann may not read mia's private card
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    LogIn(ann_);
    // Nothing is uploaded in this request, so whatever file the new card holds can only come from
    // the source.
    const int32_t copy = AddPerson({{"LastYomi", "e"}, {"FirstYomi", "f"}}, 0, 0, c.source);
    const int32_t image = Person(copy)->GetProperty("Image").AsInt();
    EXPECT_EQ(image != 0, c.copied);
    if (c.copied) {
      const int32_t file = AsRecord(Person(copy))->GetField(cv).AsInt();
      // The copy has a file object of its own. If both cards shared one, removing the picture from
      // one card would take it from the other.
      EXPECT_NE(image, Person(c.source)->GetProperty("Image").AsInt());
      NewRequest();
      for (int32_t id : {image, file}) {
        std::error_code error;
        // With the error code passed in, a missing file fails this comparison instead of throwing
        // out of the test.
        EXPECT_EQ(std::filesystem::file_size(StoredFile(id), error), 7u) << id;
      }
      continue;
    }
    // An unreadable source is no error: the card is added all the same, just without a list of
    // files.
    EXPECT_EQ(Person(copy)->GetObject("Files"), nullptr);
    NewRequest();
  }
}

TEST_F(AddressCardsTest, PrivateCardNeedsItsOwner) {
  // The number of cards before and after shows that the refusal comes before a card is made.
  const size_t before = Ids(GetPersonCards()).size();
  EXPECT_EQ(ErrorOf([&] {
              AddPerson({{"LastYomi", "x"}, {"FirstYomi", "y"}}, 0, 1);
            }),
            kErrorNotLoggedIn);
  EXPECT_EQ(Ids(GetPersonCards()).size(), before);
  LogIn(mia_);
  const int32_t id = AddPerson({{"LastYomi", "x"}, {"FirstYomi", "y"}}, 0, 1);
  EXPECT_EQ(Person(id)->GetProperty("UID").AsInt(), mia_);
  struct Case {
    int32_t user;
    int32_t readable;
  } cases[] = {{mia_, 1}, {ann_, 0}, {0, 0}};
  for (const Case& c : cases) {
    if (c.user) {
      LogIn(c.user);
    } else {
      LogOut();
    }
    EXPECT_EQ(CanReadPerson(id), c.readable) << c.user;
    EXPECT_EQ(CanReadPerson(999999), 1) << "no such card";
  }
}

}  // namespace
