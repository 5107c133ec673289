// Test support of the address book: an instance in a temporary directory
// with two users, a root object per request (a POST, so the "Address"
// database is written back), cards made the way the card operations file
// them, and the "Address" commands run through the real command container.
#ifndef MODULES_ADDRESS_ADDRESS_TEST_SUPPORT_H_
#define MODULES_ADDRESS_ADDRESS_TEST_SUPPORT_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "modules/address/address_records.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/records/store_access.h"

class AddressTest : public ModuleTest {
 protected:
  using Properties = std::initializer_list<std::pair<const char*, std::string>>;
  using Pairs = std::vector<std::pair<const char*, std::string>>;

  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    ann_ = AddOfficeUser("ann", "Ann");
    NewRequest();
  }

  // A card of the class in its "Cards" set, with the properties given
  // (parsed as request values are).
  CScriptObject* NewCard(const char* class_name, CScriptObject* cards, Properties fields) {
    CScriptObject* card = CreateObjectIn(class_name, cards);
    EXPECT_EQ(GetObjectCollection(cards)->Add(card), 1);
    for (const auto& [name, text] : fields) card->SetProperty(name, Value(text));
    return card;
  }
  CScriptObject* NewCompany(Properties fields) {
    return NewCard("AddressCompany", GetCompanyCards(), fields);
  }
  CScriptObject* NewPerson(Properties fields) {
    return NewCard("AddressPerson", GetPersonCards(), fields);
  }

  static CValue Wide(const char* text) {
    CValue value;
    value.SetUString(CUString::FromLocal(text));
    return value;
  }

  // A field list parsed as request values are; it lives as long as the test.
  CNameValueList& Fields(const Pairs& pairs) {
    lists_.push_back(std::make_unique<CNameValueList>());
    for (const auto& [name, text] : pairs) lists_.back()->AddNamed(name)->value.Assign(Value(text));
    return *lists_.back();
  }

  // The ids of a collection's members in order; none for a missing one.
  static std::vector<int32_t> Ids(CScriptObject* collection) {
    std::vector<int32_t> ids;
    CObjectCollection* members = GetObjectCollection(collection);
    if (!members) return ids;
    CObjectEnumerator* walk = members->GetEnumerator();
    while (walk->HasNext()) ids.push_back(walk->Next()->GetId());
    return ids;
  }

  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("Address", command, arguments);
  }
  int RunError(const char* command, std::initializer_list<std::string> arguments = {}) {
    return ErrorOf([&] { Run(command, arguments); });
  }

  int32_t mia_ = 0;
  int32_t ann_ = 0;
  std::vector<std::unique_ptr<CNameValueList>> lists_;
};

#endif  // MODULES_ADDRESS_ADDRESS_TEST_SUPPORT_H_
