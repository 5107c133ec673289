/*
 * Tests how an access list turns its grants into an answer for a visitor, a user or a member of a
 * group. A list is made in the "Office" database with grants for All, User and Guest and numbered
 * fields for single users or groups, and is then asked whether a level is denied to whoever is
 * logged in. Further tests cover the Deny properties, when a list counts as valid, and the mail
 * account taken from a user's address.
 */
#include "framework/office/access.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/groupware/office_test_support.h"
#include "framework/office/users.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"

namespace {

class AccessTest : public OfficeTest {
 protected:
  // A new access list in "Office" with the grants and numbered fields.
  CAccess* MakeList(int32_t all, int32_t user, int32_t guest,
                    const std::map<int32_t, int32_t>& fields) {
    auto* list = dynamic_cast<CAccess*>(root_->CreateDatabaseObject("Access", "Office"));
    EXPECT_NE(list, nullptr);
    // A grant of 0 is not stored at all, so the list looks as if that property had never been set.
    if (all) list->SetPropertyInt("All", all);
    if (user) list->SetPropertyInt("User", user);
    if (guest) list->SetPropertyInt("Guest", guest);
    for (const auto& [number, level] : fields) {
      CValue value;
      value.SetInt(level);
      list->SetField(number, value);
    }
    return list;
  }
  static std::vector<int32_t> Ids(CScriptObject* object) {
    std::vector<int32_t> ids;
    // The enumerator belongs to the collection interface, so the object has to be asked for that
    // first.
    CValueEnumerator* walk =
        static_cast<CValueCollection*>(object->GetInterface(kInterfaceValueCollection))
            ->GetEnumerator();
    while (walk->HasNext()) ids.push_back(walk->Next().AsInt());
    return ids;
  }
};

TEST_F(AccessTest, LevelsForVisitorsUsersAndGroups) {
  // The values are indexes into ids below, so both must keep the same order.
  enum Who { kVisitor, kAlice, kBob, kCarol };
  const struct {
    const char* what;
    int32_t all, user, guest;
    std::map<int32_t, int32_t> fields;  // by group: 1 Sales, 2 Board, 3 carol
    Who who;
    int32_t level;
    bool denied;
  } cases[] = {
      {"All 10 lets a visitor read", 10, 0, 0, {}, kVisitor, 10, false},
      {"All 10 lets nobody write", 10, 0, 0, {}, kVisitor, 20, true},
      {"All 10, logged in, write", 10, 0, 0, {}, kCarol, 20, true},
      {"Guest 100 lets a visitor do anything", 0, 0, 100, {}, kVisitor, 100, false},
      {"Guest grant is not for users", 0, 0, 100, {}, kCarol, 10, true},
      {"User grant is not for visitors", 0, 30, 0, {}, kVisitor, 10, true},
      {"User grant", 0, 30, 0, {}, kCarol, 30, false},
      {"User grant below the level", 0, 20, 0, {}, kCarol, 30, true},
      {"own field", 0, 0, 0, {{3, 30}}, kCarol, 30, false},
      {"group 20 reads", 0, 0, 0, {{1, 20}}, kAlice, 10, false},
      {"group 20 writes", 0, 0, 0, {{1, 20}}, kAlice, 20, false},
      {"group 20 does not create", 0, 0, 0, {{1, 20}}, kAlice, 30, true},
      {"higher of two groups", 0, 0, 0, {{1, 10}, {2, 100}}, kBob, 100, false},
      {"not a member", 0, 0, 0, {{2, 100}}, kAlice, 10, true},
      {"nothing granted", 0, 0, 0, {}, kAlice, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins with a new request, so neither the login nor the list of the case before it
    // can affect the answer.
    NewRequest();
    std::map<int32_t, int32_t> fields;
    for (const auto& [key, level] : c.fields) {
      // The real ids are known only at run time, so the table uses 1, 2 and 3. For example, {{1,
      // 10}, {2, 100}} becomes 10 for sales_ and 100 for board_.
      fields[key == 1 ? sales_ : key == 2 ? board_ : carol_] = level;
    }
    // Id 0 means nobody is logged in, which makes the caller a visitor.
    const int32_t ids[] = {0, alice_, bob_, carol_};
    LogInAs(ids[c.who]);
    CAccess* list = MakeList(c.all, c.user, c.guest, fields);
    // The second argument 0 asks about whoever is logged in; the test below passes a user's id
    // instead.
    EXPECT_EQ(list->IsDenied(c.level, 0), c.denied ? 1 : 0);
  }
}

TEST_F(AccessTest, DenyPropertiesLoginDenyAndOtherUsers) {
  CAccess* list = MakeList(100, 0, 0, {{bob_, 10}});
  // Everybody may do everything, yet a visitor is "LoginDeny".
  EXPECT_EQ(list->GetProperty("Deny").GetType(), CValue::kNull);
  EXPECT_EQ(list->GetProperty("LoginDeny").AsInt(), 1);
  LogInAs(bob_);
  EXPECT_EQ(list->GetProperty("LoginDeny").AsInt(), 1) << "bob's own grant is only 10";

  CAccess* reading = MakeList(0, 0, 0, {{sales_, 10}});
  LogInAs(0);
  EXPECT_EQ(reading->GetProperty("DenyRead").AsInt(), 1) << "a visitor";
  // Asked for a given user, the user is tested even with nobody logged in;
  // an id that is no user is denied.
  EXPECT_EQ(reading->IsDenied(10, alice_), 0);
  // Carol is a real user but not in Sales, the only group granted here.
  EXPECT_EQ(reading->IsDenied(10, carol_), 1);
  EXPECT_EQ(reading->IsDenied(10, 9999), 1);
  LogInAs(alice_);
  // A level that is not denied reads as null and not as 0.
  EXPECT_EQ(reading->GetProperty("DenyRead").GetType(), CValue::kNull);
  // Alice has 10 through Sales. By the levels in the table above that is enough to read, but less
  // than the 20 for writing, the 30 for creating and the 100 for everything.
  EXPECT_EQ(reading->GetProperty("DenyWrite").AsInt(), 1);
  EXPECT_EQ(reading->GetProperty("DenyCreate").AsInt(), 1);
  EXPECT_EQ(reading->GetProperty("DenyFull").AsInt(), 1);
  EXPECT_EQ(Ids(reading->GetObject("IDs")), std::vector<int32_t>{sales_});
}

TEST_F(AccessTest, ValidOnlyWhenItGrantsSomebody) {
  EXPECT_EQ(MakeList(0, 0, 0, {})->IsValid(), 0) << "empty";
  // Even a grant of 100 does not count when the group has nobody in it to use it.
  EXPECT_EQ(MakeList(0, 0, 0, {{empty_, 100}})->IsValid(), 0) << "a group without members";
  EXPECT_EQ(MakeList(0, 0, 0, {{9999, 100}})->IsValid(), 0) << "nobody of that id";
  EXPECT_EQ(MakeList(0, 0, 0, {{sales_, 10}})->IsValid(), 1);
  EXPECT_EQ(MakeList(0, 0, 0, {{carol_, 10}})->IsValid(), 1);
  EXPECT_EQ(MakeList(0, 10, 0, {})->IsValid(), 1);
  EXPECT_EQ(MakeList(0, 0, 10, {})->GetProperty("IsValid").AsInt(), 1);
}

TEST_F(AccessTest, MailAccountIsTheMailUpToTheAt) {
  CScriptObject* bob = User(bob_);
  ASSERT_NE(dynamic_cast<CUser*>(bob), nullptr);
  EXPECT_EQ(bob->GetProperty("MailAccount").GetType(), CValue::kNull) << "no Mail";
  bob->SetPropertyText("Mail", "bob@example.com");
  EXPECT_STREQ(bob->GetProperty("MailAccount").AsText(), "bob");
  bob->SetPropertyText("Mail", "bob");
  // Without an "@" the whole text is the account, so "bob" stays "bob".
  EXPECT_STREQ(bob->GetProperty("MailAccount").AsText(), "bob");
}

}  // namespace
