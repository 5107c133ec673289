// Test support of the address book: an instance in a temporary directory
// with two users, a root object per request (a POST, so the "Address"
// database is written back), cards made the way the card operations file
// them, and the "Address" commands run through the real command container.
#ifndef MODULES_ADDRESS_ADDRESS_TEST_SUPPORT_H_
#define MODULES_ADDRESS_ADDRESS_TEST_SUPPORT_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "framework/module_test_support.h"
#include "modules/address/address_records.h"
#include "store/object_collection.h"
#include "store/store_access.h"
#include "store/u_string.h"

class AddressTest : public ModuleTest {
 protected:
  using Fields = std::initializer_list<std::pair<const char*, std::string>>;

  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    ann_ = AddOfficeUser("ann", "Ann");
    NewRequest();
  }

  // A card of the class in its "Cards" set, with the properties given
  // (parsed as request values are).
  CScriptObject* NewCard(const char* class_name, CScriptObject* cards, Fields fields) {
    CScriptObject* card = CreateObjectIn(class_name, cards);
    EXPECT_EQ(GetObjectCollection(cards)->Add(card), 1);
    for (const auto& [name, text] : fields) card->SetProperty(name, Value(text));
    return card;
  }
  CScriptObject* NewCompany(Fields fields) {
    return NewCard("AddressCompany", GetCompanyCards(), fields);
  }
  CScriptObject* NewPerson(Fields fields) {
    return NewCard("AddressPerson", GetPersonCards(), fields);
  }

  static CValue Wide(const char* text) {
    CValue value;
    value.SetUString(CUString::FromLocal(text));
    return value;
  }

  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("Address", command, arguments);
  }
  int RunError(const char* command, std::initializer_list<std::string> arguments = {}) {
    return ErrorOf([&] { Run(command, arguments); });
  }

  int32_t mia_ = 0;
  int32_t ann_ = 0;
};

#endif  // MODULES_ADDRESS_ADDRESS_TEST_SUPPORT_H_
