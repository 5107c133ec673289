// The page helper "x" where it needs a request: the user's theme, groups
// and inline images, the locale's order of the date selects, and the
// integer errors of the time geometry. The rest is shown by the fixture
// page tests/templates/run/page_helper.html.
#include "framework/groupware/page_helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/instance_setup.h"
#include "framework/request/cgi_application.h"
#include "platform/files/output_capture.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"
#include "store/values/value_list.h"

namespace {

// Runs the helper against a real instance made in a scratch directory and compares the HTML it
// prints, or the value it answers, with exact expected text. The fixture first sets locale, zone
// and request list, then creates the instance with two users and three groups, and last points a
// root object at it. Tests reach stored objects through that root, log a user in where the case
// needs one, and call methods of "x" with the output captured. Group order and membership from the
// setup decide many expected results.
class PageHelperTest : public ::testing::Test {
 protected:
  // Membership matters to the tests: ann is in Sales and Staff, bo only in Staff, and Empty has
  // nobody. Empty is added first, which makes it the first group when no user is logged in. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    SetServerTimeZone("UTC0");
    GetRequestParameters().RemoveAll();
    SetProgramObject(&program_);
    instance_ = scratch_.Path("instance");
    std::string error;
    ASSERT_TRUE(InitInstance(instance_, &error)) << error;
    ASSERT_TRUE(AddUser(instance_, {"ann", "Ann", ""}, &ann_, &error)) << error;
    ASSERT_TRUE(AddUser(instance_, {"bo", "Bo", ""}, &bo_, &error)) << error;
    ASSERT_TRUE(AddGroup(instance_, "Empty", {}, &empty_, &error)) << error;
    ASSERT_TRUE(AddGroup(instance_, "Sales <EU>", {"ann"}, &sales_, &error)) << error;
    ASSERT_TRUE(AddGroup(instance_, "Staff", {"ann", "bo"}, &staff_, &error)) << error;
    root_ = std::make_unique<CGroupwareOffice>();
    root_->SetProgramDirectory(instance_);
    program_.SetPost(1);
  }
  // The root goes first, while the program object is still published. The published pointer must
  // be withdrawn because program_ dies with the fixture.
  void TearDown() override {
    root_.reset();
    SetCurrentLocaleObject(nullptr);
    SetProgramObject(nullptr);
  }

  CScriptObject* User(int32_t id) {
    CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
    return users ? users->Get(id) : nullptr;
  }
  CScriptObject* Group(int32_t id) {
    CObjectCollection* groups = GetObjectCollection(root_->GetObject("Groups"));
    return groups ? groups->Get(id) : nullptr;
  }
  void LogIn(int32_t id) { root_->SetCurrentUser(User(id)); }
  // The relation on the group's side has to exist before the user's link names "PrimaryUsers" as
  // its partner. A failed ASSERT leaves only this helper; the calling test goes on.
  void SetPrimaryGroup(int32_t user, int32_t group) {
    // The group keeps the users it is the primary group of, as the link's
    // partner list.
    ASSERT_NE(GetRelationObject(Group(group), "PrimaryUsers", 2, "Group", "Relation"), nullptr);
    // The cast is unchecked and holds only because the stored user is a CStoreObject.
    auto* stored = static_cast<CStoreObject*>(User(user)->GetInterface(kInterfaceNamedLists));
    ASSERT_TRUE(stored->AddRelation("Group", Group(group), "PrimaryUsers", 1));
  }

  // Calls a method of "x" and answers what it wrote, or its result's text.
  std::string Call(const char* method, const std::vector<CValue>& arguments) {
    CValueList list;
    for (const CValue& value : arguments) list.Add(value);
    // The capture must stand before the call, since the helper writes straight to standard output.
    platform::OutputCapture output(true);
    const CValue& result = root_->GetObject("x")->Invoke(method, &list);
    const std::string written = output.Take();
    // Written output wins over the result, so a method that does both shows only its output here.
    // An empty string means that nothing was written and the result has no text, as with null.
    return written.empty() ? std::string(result.AsText()) : written;
  }
  static CValue Text(const char* text) {
    CValue value;
    value.SetText(text);
    return value;
  }

  // Members are destroyed in reverse order, so the directory outlives the program object and the
  // root that work on it.
  ScratchDir scratch_;
  std::string instance_;
  int32_t ann_ = 0, bo_ = 0, empty_ = 0, sales_ = 0, staff_ = 0;
  CCgiApplication program_;
  std::unique_ptr<CGroupwareOffice> root_;
};

// The label becomes part of a file name inside an attribute. Letters, digits and an underscore
// pass, as in Ocean_2, while an empty label, a quote or a slash falls back to Basic.
TEST_F(PageHelperTest, BodyThemeComesFromThePersonalTopPageAndMustBeAWord) {
  CScriptObject* x = root_->GetObject("x");
  EXPECT_NE(std::string(x->GetProperty("Body").AsText()).find("bgBasic.gif"), std::string::npos)
      << "nobody logged in";
  LogIn(ann_);
  CScriptObject* personal = root_->GetObject("Personal");
  ASSERT_NE(personal, nullptr);
  auto* stored = static_cast<CStoreObject*>(personal->GetInterface(kInterfaceNamedLists));
  // One linked object serves all cases. The loop rewrites its ColorLabel, so the expected results
  // also show that a theme is not kept from one call to the next.
  CPersistentObject* top_page = root_->GetDatabase("Personal")->CreateObject("Object");
  ASSERT_TRUE(stored->SetObject("TopPage", top_page));
  const struct {
    const char* label;
    const char* theme;
  } cases[] = {{"Ocean_2", "Ocean_2"}, {"", "Basic"}, {"x\" onLoad=\"alert(1)", "Basic"},
               {"../Admin", "Basic"}};
  for (const auto& c : cases) {
    top_page->SetProperty("ColorLabel", Text(c.label));
    const std::string body = x->GetProperty("BodyFocus").AsText();
    // The whole tag is compared, so a label that broke out of the background attribute could not
    // go unnoticed.
    EXPECT_EQ(body, std::string("<body link=#0000ff vlink=#0000ff bgcolor=#ffffff "
                                "background=\"/qrv4v2/bg") +
                        c.theme + ".gif\" topmargin=0 marginheight=0 onLoad=\"window.focus()\">")
        << c.label;
  }
}

TEST_F(PageHelperTest, OptionGroupListsTheUsersGroupsEscaped) {
  EXPECT_EQ(Call("OptionGroup", {Text("Creator")}), "") << "nobody logged in";
  LogIn(ann_);
  EXPECT_EQ(Call("OptionGroup", {Text("Reader")}), "") << "only the kind Creator";
  // The kind is matched without regard to case. Empty is missing from the options because ann is
  // not in it.
  EXPECT_EQ(Call("OptionGroup", {Text("creator")}),
            "<option>Sales &lt;EU&gt;\n<option>Staff\n");
  EXPECT_EQ(Call("OptionGroup", {Text("Creator"), Text("Staff")}),
            "<option>Sales &lt;EU&gt;\n<option selected>Staff\n");
  // With Sales as primary group, asking for Empty selects Sales; before this, a call without a
  // wanted group selected nothing.
  SetPrimaryGroup(ann_, sales_);
  EXPECT_EQ(Call("OptionGroup", {Text("Creator"), Text("Empty")}),
            "<option selected>Sales &lt;EU&gt;\n<option>Staff\n")
      << "a group the user is not in falls back to the primary group";
}

TEST_F(PageHelperTest, FirstGroupId) {
  auto first = [&](int32_t must_have_members) {
    return Call("GetFirstGroupID", {CValue(must_have_members)});
  };
  EXPECT_EQ(first(0), std::to_string(empty_)) << "nobody logged in: the first group";
  LogIn(bo_);
  EXPECT_EQ(first(0), std::to_string(staff_)) << "the first group the user is in";
  // bo is not a member of Empty; being his primary group is enough for it to be answered.
  SetPrimaryGroup(bo_, empty_);
  EXPECT_EQ(first(0), std::to_string(empty_)) << "the primary group";
  // The argument 1 asks for a group with members. Empty fails that, Sales holds only ann, and so
  // the search ends at Staff.
  EXPECT_EQ(first(1), std::to_string(staff_)) << "a primary group without members is passed over";
}

TEST_F(PageHelperTest, ViewImageFollowsTheInlineSettings) {
  const std::string image = "<img src=\"qrv4.exe?id=1&type=image&subtype=png&ct=1\" border=0>";
  const std::string link =
      "<a href=\"qrv4.exe/a.png?id=1&type=image&subtype=png&ct=1&.png\"><bdi>a.png</bdi></a> (image/png)";
  EXPECT_EQ(Call("ViewImage", {Text("a.png"), Text("id=1")}), image);
  // The third argument 0 turns the picture into a link with its name and type; both forms take the
  // subtype png from the file name.
  EXPECT_EQ(Call("ViewImage", {Text("a.png"), Text("id=1"), CValue(0)}), link);

  LogIn(ann_);
  CScriptObject* own = root_->GetDatabase("Office")->CreateObject("Object");
  ASSERT_TRUE(User(ann_)->SetObject("Config", own));
  // The user's own setting alone is enough to turn pictures into links, while the office's
  // configuration is still untouched.
  own->SetPropertyInt("NoInline", 1);
  EXPECT_EQ(Call("ViewImage", {Text("a.png"), Text("id=1")}), link);
  EXPECT_EQ(Call("ViewImage", {Text("a.png"), Text("id=1"), CValue(1)}), image)
      << "the argument decides over the settings";
  own->SetPropertyInt("NoInline", 0);
  // Now the user allows inline pictures and the office does not: either setting alone brings the
  // link.
  root_->GetObject("Config")->SetPropertyInt("Inline", 0);
  EXPECT_EQ(Call("ViewImage", {Text("a.png"), Text("id=1")}), link);
}

TEST_F(PageHelperTest, DateSelectsFollowTheLocalesCountry) {
  CValue date;
  date.SetDate(CDate{2004, 3, 9});
  // Reduces the written HTML to the names of its fields in order of appearance, so a test can
  // compare the order without the options.
  auto order = [&]() {
    const std::string out = Call("DateField", {Text("d"), date, CValue(0), CValue(2004), CValue(2005)});
    std::string names;
    for (size_t at = out.find("name=\""); at != std::string::npos; at = out.find("name=\"", at + 1)) {
      // The 6 skips the characters of name=" itself; for name="d.Month" the piece up to the
      // closing quote is d.Month.
      names += out.substr(at + 6, out.find('"', at + 6) - at - 6) + " ";
    }
    return names;
  };
  SetCurrentLocale("en_US.UTF-8");
  EXPECT_EQ(order(), "d.Month d.Day d.Year ");
  SetCurrentLocale("ja_JP.sjis");
  EXPECT_EQ(order(), "d.Day d.Month d.Year ");
  SetCurrentLocale("ja_JP.UTF-8");
  EXPECT_EQ(Call("DateField", {Text("d"), date, CValue(0), CValue(2004), CValue(2004)}).find("Year"),
            std::string::npos)
      << "no year select without a range";
}

// A stored instant given a format is shown in the viewer's zone; a
// date-time is fields and is shown as it is.
TEST_F(PageHelperTest, TimeStringByASettingShowsAnInstantInTheViewersZone) {
  CValue stamp;
  stamp.SetTimeStamp(1078131600);  // 2004-03-01 09:00 UTC
  CValue fields;
  fields.SetDateTime(CDateTime(CDate{2004, 3, 1}, CTimeOfDay{9, 0, 0, 0}));
  // Zones of this form count hours west of Greenwich. HST10 takes ten hours from 09:00 and lands
  // on the leap day at 11 PM; LIN-14 adds fourteen and reaches 11 PM of the same day.
  struct Case {
    const char* zone;
    const char* shown;
  } cases[] = {{"HST10", "Sun, Feb 29, 2004 11:00 PM"}, {"UTC0", "Mon, Mar 1, 2004 09:00 AM"},
               {"LIN-14", "Mon, Mar 1, 2004 11:00 PM"}};
  for (const Case& c : cases) {
    SetSessionTimeZone(c.zone);
    EXPECT_EQ(Call("GetTimeStringBy", {Text("DateTimeLongFormat"), stamp}), c.shown) << c.zone;
    EXPECT_EQ(Call("GetTimeStringBy", {Text("DateTimeLongFormat"), fields}), "Mon, Mar 1, 2004 09:00 AM")
        << c.zone;
  }
  // The setup sets the server's zone but not the session's, so the test puts this one back itself.
  SetSessionTimeZone("UTC0");
}

TEST_F(PageHelperTest, TimeGeometryRefusesANonIntegerScale) {
  CValue start;
  start.SetTime(CTimeOfDay{22, 0, 0, 0});
  CValue end;
  end.SetTime(CTimeOfDay{1, 0, 0, 0});
  // The end lies before the start, so the height stops at midnight: 22:00 to 24:00 is two hours,
  // times 20 gives 40.
  EXPECT_EQ(Call("GetTimeHeight", {start, end, CValue(20)}), "40");
  for (const char* method : {"GetTimeHeight", "GetTimeTop"}) {
    std::vector<CValue> arguments{start};
    // The height takes start, end and scale, the top only a time and a scale, so the bad scale
    // comes last in both lists. It is refused although its text is all digits.
    if (std::string(method) == "GetTimeHeight") arguments.push_back(end);
    arguments.push_back(Text("30"));
    // Errors are thrown as plain integers; the 0 remains, and fails the check, if nothing is
    // thrown.
    int code = 0;
    try {
      Call(method, arguments);
    } catch (int error) {
      code = error;
    }
    EXPECT_EQ(code, 301) << method;
  }
  EXPECT_EQ(Call("GetTimeTop", {Text("9:00")}), "") << "neither a time nor an hour";
}

}  // namespace
