// Importing form-definition files: the two layouts with the fixtures under
// tests/workflow and small variants of them, every line error with its
// line, and the fixed pieces of the export.
#include "modules/workflow/form_file_import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "framework/formats/arg_list.h"
#include "modules/workflow/workflow_test_support.h"
#include "platform/files/file_system.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_collection.h"
#include "store/values/errors.h"
#include "store/values/time_stamp.h"
#include "store/values/value_collection.h"

namespace {

// The version line with nothing else on it, because a second field in that line would select the
// plain layout.
constexpr const char* kHeader = "\"Quorvane Web Forms version 2\"\n";

std::string Fixture(const char* name) {
  return ScratchDir::ReadAll(std::string(WORKFLOW_FIXTURES) + "/" + name);
}

std::string ValueText(const CValue& value) {
  char buffer[64];
  switch (value.GetType()) {
    case CValue::kDouble:
      std::snprintf(buffer, sizeof buffer, "%gd", value.AsDouble());
      return buffer;
    case CValue::kUString:
      return "'" + std::string(value.AsText()) + "'";
    default:
      return value.AsText();
  }
}

class FormImportTest : public WorkFlowTest {
 protected:
  void SetUp() override {
    WorkFlowTest::SetUp();
    // The fixtures name these users by id.
    ASSERT_EQ(mia_, 8);
    ASSERT_EQ(ann_, 9);
    ASSERT_EQ(cai_, 10);
    // The tests import as mia unless they log in somebody else or log out themselves.
    LogIn(mia_);
  }

  // The request ends without its commit, as a failed one does.
  void AbandonRequest() {
    // The user's id is read before the root is closed and destroyed, since the user is reached
    // through it. 0 stands for nobody logged in, and then nobody is logged in to the new request
    // either.
    const int32_t user = root_->GetCurrentUser() ? root_->GetCurrentUser()->GetId() : 0;
    root_->CloseAll();
    root_.reset();
    NewRequest();
    if (user != 0) LogIn(user);
  }

  // Puts the text into the request as an uploaded file named "File". The entry does not hold the
  // bytes but points into the body by first and last position, both inclusive: 100 bytes give 0
  // and 99. The text must not be empty.
  static void Upload(const std::string& bytes) {
    CUploadedFiles& uploads = GetRequestUploads();
    std::memcpy(uploads.AllocateBody(bytes.size()), bytes.data(), bytes.size());
    CUploadedFile* file = uploads.AddNew();
    file->name = "File";
    file->value.SetText("form.csv");
    file->start = 0;
    file->end = static_cast<int32_t>(bytes.size()) - 1;
  }

  // Runs "ImportFormCSV" on the text: the new form's id, or minus the
  // error it threw.
  int32_t Import(const std::string& text, int date_format = 1) {
    // The upload and the date format must be in the request before the command runs. A failing
    // import leaves form_id at 0, and the minus sign keeps an error apart from a form id, so
    // callers can test for a result above 0. The thrown error is one for the whole import; the
    // error of each line is read through Errors().
    Upload(text);
    Param("DateParseFormat", std::to_string(date_format));
    int32_t form_id = 0;
    const int error = ErrorOf([&] { form_id = Run("ImportFormCSV").AsInt(); });
    return error != 0 ? -error : form_id;
  }

  // "line:code" of each item of "Errors".
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    CObjectEnumerator* walk = root_->GetErrors().GetEnumerator();
    while (walk->HasNext()) {
      auto* item = static_cast<CErrorItem*>(walk->Next());
      out.push_back(std::to_string(item->line()) + ":" + std::to_string(item->code()));
    }
    return out;
  }

  CObjectCollection* Forms() { return GetObjectCollection(GetFormList()); }
  // The import adds its form at the end of the list, so the tail is the newest one.
  CScriptObject* LastForm() { return Forms()->GetTail(); }

  static std::vector<CScriptObject*> Members(CScriptObject* list) {
    std::vector<CScriptObject*> out;
    // Answering true keeps the walk going to the next member; false would end it.
    ForEachMember(list, [&](CScriptObject* member) {
      out.push_back(member);
      return true;
    });
    return out;
  }

  // The position (from 1) of the form's item of that id; 0 for none.
  static int ItemPosition(CScriptObject* form, int32_t id) {
    // Tests compare positions instead of ids because every import gives its items new ids, while
    // their order in the form stays that of the file.
    const std::vector<CScriptObject*> items = Members(form->GetObject("Items"));
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->GetId() == id) return static_cast<int>(i) + 1;
    }
    return 0;
  }

  // With a form the entries are taken as item ids and written as positions, as for sum terms;
  // without one they are written as plain values, as for choices. Terms that name the third and
  // fourth item read "#3,#4".
  static std::string Values(CScriptObject* list, CScriptObject* form) {
    std::string out;
    CValueCollection* values = GetValueCollection(list);
    for (int32_t i = 0; values && i < values->GetCount(); ++i) {
      const CValue& value = values->GetAt(i);
      out += (i ? "," : "") + (form ? "#" + std::to_string(ItemPosition(form, value.AsInt()))
                                    : ValueText(value));
    }
    return out;
  }

  // The record's set properties among `names`, as "Name=value" words;
  // item ids are written as "#position" of their item in the form.
  static std::string Describe(CScriptObject* record, std::initializer_list<const char*> names,
                              CScriptObject* form = nullptr) {
    std::string out;
    for (const char* name : names) {
      const CValue& value = record->GetProperty(name);
      // A property that was never stored is left out of the text. The expected texts thus also
      // prove which properties an import leaves alone, and a stored 0 is not the same as none.
      if (value.GetType() == CValue::kNull) continue;
      // The seven letters match "Operand1" and "Operand2" but not "Operator", which holds a text
      // and no id.
      const bool id = form && std::strncmp(name, "Operand", 7) == 0;
      out += std::string(out.empty() ? "" : " ") + name + "=" +
             (id ? "#" + std::to_string(ItemPosition(form, value.AsInt())) : ValueText(value));
    }
    return out;
  }

  static std::string DescribeForm(CScriptObject* form) {
    return Describe(form, {"Name", "Explain", "Detail", "MakeUID", "MakeTime", "RenewUID",
                           "TimeStamp", "SubjectDefault", "SubjectComment", "SubjectNecessary"});
  }

  // Writes the ids of the default members behind the step's properties, in their stored order.
  // "Name='Book' Decision=0 ParallelType=4 9 10" is a step with the members 9 and 10.
  static std::vector<std::string> DescribeSteps(CScriptObject* form) {
    std::vector<std::string> out;
    for (CScriptObject* step : Members(form->GetObject("Titles"))) {
      std::string members;
      for (CScriptObject* member : Members(step->GetObject("Members"))) {
        members += " " + ValueText(member->GetProperty("Default"));
      }
      out.push_back(Describe(step, {"Name", "Decision", "ParallelType"}) + members);
    }
    return out;
  }

  static std::vector<std::string> DescribeItems(CScriptObject* form) {
    std::vector<std::string> out;
    for (CScriptObject* item : Members(form->GetObject("Items"))) {
      std::string line =
          Describe(item, {"Name", "Type", "Size", "Cols", "Rows", "Current", "Default", "Unit",
                          "Pos", "Decimal", "Comment", "CalcType", "Operand1", "Number1",
                          "Operator", "Operand2", "Number2", "Right", "Hidden", "Necessary",
                          "Follow", "Separator"},
                   form);
      // The lists are written only when the item has them. A calculation with an empty list of
      // terms ends in "SumTerms=", which differs from an item without such a list.
      if (item->GetObject("Items")) line += " Items=" + Values(item->GetObject("Items"), nullptr);
      if (item->GetObject("SumTerms")) {
        line += " SumTerms=" + Values(item->GetObject("SumTerms"), form);
      }
      out.push_back(line);
    }
    return out;
  }

  // The expected seconds come from the store's own time type, and Set has to accept the date, so a
  // mistyped expectation fails here and not in the comparison.
  static int32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
    CTimeStamp stamp;
    EXPECT_EQ(stamp.Set(year, month, day, hour, minute, second), 1);
    return stamp.GetSeconds();
  }

  // The form line names its folder by name, so the folder has to exist before the import. The
  // request is cleared afterwards so that the import starts with its own parameters.
  void AddFolder(const char* name) {
    Param("Name", name);
    ASSERT_GT(Run("FolderAdd").AsInt(), 0);
    ClearRequest();
  }
};

TEST_F(FormImportTest, HeadedFixtureAsTheExportWritesIt) {
  AddFolder("Finance");
  const int32_t form_id = Import(Fixture("expense-headed.csv"));
  ASSERT_GT(form_id, 0);
  EXPECT_TRUE(Errors().empty());
  CScriptObject* form = Forms()->Get(form_id);
  ASSERT_EQ(form, LastForm());

  EXPECT_EQ(DescribeForm(form),
            "Name='Expense claim' Explain='Claim what you spent for the office' "
            "Detail='Attach every receipt.' MakeUID=8 MakeTime=ts." +
                std::to_string(Stamp(2024, 3, 1, 9, 30, 0)) + " RenewUID=9 TimeStamp=ts." +
                std::to_string(Stamp(2024, 3, 2, 10, 15, 0)) +
                " SubjectDefault='Expense:' SubjectComment='Say what it was for' "
                "SubjectNecessary=1");
  CObjectCollection* folder_forms = nullptr;
  // The callback answers false at once, so only the first folder is looked at, and that one has to
  // be the folder added above.
  ForEachMember(GetFormFolderList(), [&](CScriptObject* folder) {
    folder_forms = GetObjectCollection(
        static_cast<CStoreObject*>(folder->GetInterface(kInterfaceNamedLists))->GetRelation("Forms"));
    return false;
  });
  ASSERT_NE(folder_forms, nullptr);
  EXPECT_TRUE(folder_forms->Contains(form_id)) << "filed into the folder of that name";

  // Approve decides. Book has parallel type 4 without deciding, the pair that the export writes as
  // step code 3; a deciding step is written as 2.
  EXPECT_EQ(DescribeSteps(form), (std::vector<std::string>{
                                     "Name='Check' Decision=0 ParallelType=0 9",
                                     "Name='Approve' Decision=1 ParallelType=0 8",
                                     "Name='Book' Decision=0 ParallelType=4 9 10",
                                 }));
  // Amount is the eighth item, so the operand of Tax reads "#8". The other side of the
  // multiplication is a fixed number, which is why Number2 appears and Operand2 does not.
  EXPECT_EQ(
      DescribeItems(form),
      (std::vector<std::string>{
          "Name='Purpose' Type='String' Size=40 Comment='What was bought' "
          "Necessary=1",
          "Name='Details' Type='Text' Cols=40 Rows=5 Comment='Anything else' "
          "Follow=1 Separator='-'",
          "Name='Spent on' Type='Date' Current=0 Default=da.2024.3.1 "
          "Comment='Day of the purchase' Necessary=1",
          "Name='Urgent' Type='Boolean' Comment='Tick when it cannot wait'",
          "Name='Paid by' Type='Radio' Comment='How it was paid' Items='Cash','Card'",
          "Name='Category' Type='Select' Default='Travel' Comment='Kind of expense' "
          "Necessary=1 Items='Travel','Meals','Other'",
          "Name='Receipt' Type='File' Comment='A scan or photo' Necessary=1",
          "Name='Amount' Type='Number' Default=0 Unit='EUR' Comment='Net amount' Right=1 "
          "Necessary=1",
          "Name='Tax' Type='Calculation' Unit='EUR' Decimal=2 Comment='19 % of the amount' "
          "CalcType='Operation' Operand1=#8 Operator='Multi' Number2=0.19d Right=1",
      }));
}

TEST_F(FormImportTest, PlainFixture) {
  AddFolder("Finance");
  const int32_t form_id = Import(Fixture("travel-plain.csv"));
  ASSERT_GT(form_id, 0);
  CScriptObject* form = Forms()->Get(form_id);
  const std::string stamp = std::to_string(Stamp(2024, 3, 1, 9, 30, 0));
  // The plain form line has no Detail field, so the property must be missing from the text and not
  // merely be empty.
  EXPECT_EQ(DescribeForm(form), "Name='Travel request' Explain='Ask before you book a journey' "
                                "MakeUID=8 MakeTime=ts." + stamp + " RenewUID=8 TimeStamp=ts." +
                                    stamp);
  // The route line's last step decides.
  EXPECT_EQ(DescribeSteps(form), (std::vector<std::string>{"Name='Check' ParallelType=0 9",
                                                           "Name='Approve' Decision=1 "
                                                           "ParallelType=0 8"}));
  // Budget adds up Fare and Hotel, the third and fourth items. Its terms must name the new items
  // of this form and not the ids used in the file.
  EXPECT_EQ(DescribeItems(form),
            (std::vector<std::string>{
                "Name='Destination' Type='String' Size=30 Comment='Where to' "
                "Necessary=1",
                // No default of a Select in this layout.
                "Name='Class' Type='Select' Comment='Which class' Necessary=1 "
                "Items='First','Second'",
                "Name='Fare' Type='Number' Unit='EUR' Comment='Estimated fare' Necessary=1",
                "Name='Hotel' Type='Number' Unit='EUR' Comment='Estimated hotel' Necessary=1",
                "Name='Budget' Type='Calculation' Unit='EUR' Decimal=0 "
                "Comment='Fare and hotel' CalcType='Sum' Right=1 SumTerms=#3,#4",
            }));
}

TEST_F(FormImportTest, TheSameFileTwiceGivesTwoEqualForms) {
  const std::string text = Fixture("expense-headed.csv");
  const int32_t first = Import(text);
  // Each import runs on a cleared request, so the second one reads its own upload.
  ClearRequest();
  const int32_t second = Import(text);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, first);
  CScriptObject* a = Forms()->Get(first);
  CScriptObject* b = Forms()->Get(second);
  // The two forms can be compared as texts because DescribeItems writes operands as positions. An
  // operand of the second form that still pointed into the first would read "#0".
  EXPECT_EQ(DescribeForm(a), DescribeForm(b));
  EXPECT_EQ(DescribeSteps(a), DescribeSteps(b));
  // Each calculation points at an item of its own form ("#8").
  EXPECT_EQ(DescribeItems(a), DescribeItems(b));
}

// The driver commits and reloads the database every 1000 lines; the lines
// after that still reach the form and the ids of the items before.
TEST_F(FormImportTest, AFileOfMoreThanAThousandLines) {
  std::string text = kHeader + std::string("\"Long\"\n\"\"\n\"S\",2,\"8\"\n\"[Items]\"\n");
  text += "\"1\",\"First\",\"Number\"\n";
  for (int i = 2; i <= 1200; ++i) text += "\"\",\"Item\",\"String\"\n";
  // The next to last field counts the sum terms and the last one is the file's id of the item
  // called First. The id map must therefore have survived the reload for the total to find it.
  text += "\"\",\"Total\",\"Calculation\",\"\",\"\",\"0\",\"\",\"Sum\",\"1\",\"1\"\n";
  const int32_t form_id = Import(text);
  ASSERT_GT(form_id, 0) << testing::PrintToString(Errors());
  // The new request ends the one of the import with its commit, so the items below are read from
  // what was stored.
  NewRequest();
  const std::vector<std::string> items = DescribeItems(Forms()->Get(form_id));
  ASSERT_EQ(items.size(), 1201u);
  EXPECT_EQ(items.back(),
            "Name='Total' Type='Calculation' Decimal=0 CalcType='Sum' SumTerms=#1");
}

TEST_F(FormImportTest, LayoutAndStepEdgeCases) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> steps;
  };
  // Read as a headed form line, this is a form named F with the users 8 and 8. Read as a route
  // line, the same eight fields are four pairs: F, an empty pair that is skipped, and 8 twice,
  // where the last step decides.
  const std::string form_line = "\"F\",\"\",\"\",\"\",\"8\",\"\",\"8\",\"\"\n";
  // Only a line with the single, exact field "[Items]" ends the steps. The name " [Items]" is
  // trimmed after that comparison and so becomes a step called "[Items]". In the third case C is
  // the first step with code 2 and decides; the later E does not, and a code of 0 or an unreadable
  // one gives type 4 from there on. In the fourth, 99 and the empty field add no member, while "0"
  // and "x" each add 0.
  const Case cases[] = {
      {"a second field in the header makes the plain layout: line 2 is the route",
       "\"Quorvane Web Forms version 2\",\"x\"\n" + form_line,
       {"Name='F' ParallelType=0", "Name='8' ParallelType=0",
        "Name='8' Decision=1 ParallelType=0"}},
      {"markers in another case or with a blank are step names",
       kHeader + form_line + "\"\"\n\"[items]\",0\n\" [Items]\",0\n\"[Items]\",\"\",\"x\"\n",
       {"Name='[items]' Decision=0 ParallelType=0", "Name='[Items]' Decision=0 ParallelType=0",
        "Name='[Items]' Decision=0 ParallelType=0 0"}},
      {"code 0 after the decision confirms, a second code 2 is serial, others count as 0",
       kHeader + form_line + "\"\"\n\"A\",1\n\"B\",0\n\"C\",2\n\"D\",0\n\"E\",2\n\"G\",3\n"
                             "\"H\",\"x\"\n\"I\"\n",
       {"Name='A' Decision=0 ParallelType=1", "Name='B' Decision=0 ParallelType=0",
        "Name='C' Decision=1 ParallelType=0", "Name='D' Decision=0 ParallelType=4",
        "Name='E' Decision=0 ParallelType=0", "Name='G' Decision=0 ParallelType=4",
        "Name='H' Decision=0 ParallelType=4", "Name='I' Decision=0 ParallelType=4"}},
      {"members: unknown users are skipped, 0 and texts without digits kept, no checks for "
       "repeats",
       kHeader + form_line + "\"\"\n\"A\",1,\"9\",\"99\",\"\",\"0\",\"x\",\"9\",\" 10 \"\n",
       {"Name='A' Decision=0 ParallelType=1 9 0 0 9 10"}},
      {"a six-field route line: the empty pair is skipped, member 0 is kept",
       "\"F\",\"\",\"\",\"8\",\"\",\"8\",\"\"\n\"Check\",\"9\",\"\",\"\",\"Approve\",\"0\"\n",
       {"Name='Check' ParallelType=0 9", "Name='Approve' Decision=1 ParallelType=0 0"}},
  };
  for (const Case& c : cases) {
    ClearRequest();
    const int32_t form_id = Import(c.text);
    // Stops the test with the listed line errors, because without a form the next line would have
    // nothing to describe.
    ASSERT_GT(form_id, 0) << c.what << " " << testing::PrintToString(Errors());
    EXPECT_EQ(DescribeSteps(Forms()->Get(form_id)), c.steps) << c.what;
  }
}

TEST_F(FormImportTest, ItemFieldRules) {
  const std::string head = kHeader + std::string("\"F\"\n\"\"\n\"[Items]\"\n");
  struct Case {
    const char* what;
    std::string line;
    std::string item;
  };
  // The type is kept as the file spells it, since the type names are compared without regard to
  // case. In the operation case the file id 9 belongs to no earlier line, so it maps to 0 and
  // reads "#0"; the empty second operand is left out and 3 is stored as its number. In the flag
  // case even the text "no" sets the default to 1, while the field holding only a blank sets
  // nothing.
  const Case cases[] = {
      {"a size outside 1..99 is 20", "\"\",\"S\",\"string\",\"100\"",
       "Name='S' Type='string' Size=20"},
      {"no size is 20 too", "\"\",\"S\",\"STRING\",\"\",\"d\"",
       "Name='S' Type='STRING' Size=20 Default='d'"},
      {"fields are trimmed; a line may end after any field", "\" \",\" S \",\" String \",\" 7 \"",
       "Name='S' Type='String' Size=7"},
      {"an empty date default takes the current date", "\"\",\"D\",\"Date\",\"\",\"c\"",
       "Name='D' Type='Date' Current=1 Comment='c'"},
      {"a number default that is no number is not stored",
       "\"\",\"N\",\"Number\",\"ten\",\"kg\"", "Name='N' Type='Number' Unit='kg'"},
      {"a decimal number default is a double", "\"\",\"N\",\"Number\",\"12.5\"",
       "Name='N' Type='Number' Default=12.5d"},
      {"a decimal count outside 0..2 is 0",
       "\"\",\"C\",\"Calculation\",\"\",\"\",\"5\",\"\",\"sum\",\"0\"",
       "Name='C' Type='Calculation' Decimal=0 CalcType='sum' SumTerms="},
      {"an operand defined further down is 0; an empty one is not stored",
       "\"\",\"C\",\"Calculation\",\"\",\"\",\"1\",\"\",\"operation\",\"9\",\"\",\"Plus\","
       "\"\",\"3\"",
       "Name='C' Type='Calculation' Decimal=1 CalcType='operation' "
       "Operand1=#0 Operator='Plus' Number2=3"},
      {"flags: any text sets them, blanks do not",
       "\"\",\"B\",\"Boolean\",\"no\",\"\",\" \",\"/\"", "Name='B' Type='Boolean' Default=1 "
       "Separator='/'"},
  };
  for (const Case& c : cases) {
    ClearRequest();
    const int32_t form_id = Import(head + c.line + "\n");
    ASSERT_GT(form_id, 0) << c.what << " " << testing::PrintToString(Errors());
    const std::vector<std::string> items = DescribeItems(Forms()->Get(form_id));
    // Must hold before items[0] is read.
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(items[0], c.item) << c.what;
  }
}

TEST_F(FormImportTest, EveryLineErrorIsListedAndTheImportFails) {
  const std::string headed = kHeader + std::string("\"F\"\n\"\"\n\"S\",0\n\"[Items]\"\n");
  const std::string plain = "\"F\",\"\",\"\",\"\",\"\",\"\",\"\"\n\"\"\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"a first line of six fields, and every line after it",
       "\"F\",\"\",\"\",\"\",\"\",\"\"\n\"a\"\n\"b\"\n", {"1:16323", "2:16323", "3:16323"}},
      {"an item line of two fields", headed + "\"1\",\"A\"\n", {"6:16323"}},
      {"an unknown calculation kind",
       headed + "\"1\",\"C\",\"Calculation\",\"\",\"\",\"0\",\"\",\"Product\"\n", {"6:16323"}},
      {"an unknown item type", plain + "\"1\",\"M\",\"Memo\"\n", {"3:16324"}},
      {"fewer choices than counted", headed + "\"1\",\"R\",\"Radio\",\"3\",\"a\",\"b\"\n",
       {"6:16325"}},
      {"a count far beyond the line",
       plain + "\"1\",\"R\",\"Select\",\"2000000000\",\"a\"\n", {"3:16325"}},
      {"fewer sum terms than counted",
       plain + "\"1\",\"C\",\"Calculation\",\"\",\"\",\"\",\"Sum\",\"2\",\"1\"\n", {"3:16325"}},
      {"blank form, step and item names",
       kHeader + std::string("\" \"\n\"\"\n\" \",2\n\"[Items]\"\n\"1\",\"\",\"String\"\n"),
       {"2:10204", "4:10204", "6:10204"}},
      {"a blank plain form name", "\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n", {"1:10204"}},
      {"a date default that is no date", headed + "\"1\",\"D\",\"Date\",\"2024/2/30\"\n",
       {"6:10401"}},
  };
  for (const Case& c : cases) {
    ClearRequest();
    const int32_t forms_before = Forms()->GetCount();
    // The command throws 16323 for the import as a whole, whatever the codes of the single lines
    // are. Those are compared in the next check.
    EXPECT_EQ(Import(c.text), -16323) << c.what;
    EXPECT_EQ(Errors(), c.errors) << c.what;
    // A failed request is not committed: no new form stays.
    AbandonRequest();
    // Forms() is asked again because the list read before belonged to the request that was
    // dropped.
    EXPECT_EQ(Forms()->GetCount(), forms_before) << c.what;
  }
}

TEST_F(FormImportTest, MakeTimeIsReadInTheOrderOfDateParseFormat) {
  // The same moment is written in each order: format 1 has the year first, 2 the month first and 4
  // the day first. Format 0 takes a leading year as well as a leading month, so "3/1/2024" is the
  // first of March there.
  const int32_t expected = Stamp(2024, 3, 1, 9, 30, 0);
  const struct {
    int format;
    const char* text;
  } cases[] = {{1, "2024/03/01 09:30"}, {2, "03/01/2024 09:30"}, {4, "01/03/2024 09:30"},
               {0, "2024/3/1 9:30"},    {0, "3/1/2024 9:30"}};
  for (const auto& c : cases) {
    ClearRequest();
    const int32_t form_id =
        Import(kHeader + std::string("\"F\",\"\",\"\",\"\",\"8\",\"") + c.text + "\"\n",
               c.format);
    ASSERT_GT(form_id, 0) << c.text;
    EXPECT_EQ(Forms()->Get(form_id)->GetProperty("MakeTime").AsTimeStamp(), expected)
        << c.format << " " << c.text;
  }
  // A text in another order leaves the property unset.
  ClearRequest();
  // A making time that cannot be read is no line error, unlike a bad date default of an item: the
  // form is made and only lacks the property.
  const int32_t form_id =
      Import(kHeader + std::string("\"F\",\"\",\"\",\"\",\"8\",\"01/03/2024 09:30\"\n"), 1);
  EXPECT_EQ(Forms()->Get(form_id)->GetProperty("MakeTime").GetType(), CValue::kNull);
}

TEST_F(FormImportTest, ALineForAFormThatIsGoneIs502) {
  // Drives the object without the command and its CSV driver, so that the form can be taken away
  // between two lines. ImportFormCSV has to come first, because it makes the form that the lines
  // go to.
  CFormImport import(GetRequestParameters());
  const int32_t form_id = import.ImportFormCSV();
  CArgList header;
  header.Add(std::make_unique<CUString>(CUString::FromLocal("Quorvane Web Forms version 2")));
  EXPECT_EQ(import.ImportLine(header), 0);
  EXPECT_EQ(import.GetLayout(), CFormImport::kLayoutHeaded);
  // The object keeps only the form's id and looks the form up again, so the removal is noticed at
  // the next line.
  ASSERT_TRUE(Forms()->Remove(form_id));
  CArgList form_line;
  form_line.Add(std::make_unique<CUString>(CUString::FromLocal("F")));
  EXPECT_EQ(import.ImportLine(form_line), 502);
}

TEST_F(FormImportTest, TheCommandKeepsTheUploadAsTheUsersOwnFile) {
  // Nobody logged in, no manager, no file.
  LogOut();
  EXPECT_EQ(Import(Fixture("expense-headed.csv")), -10102);
  ClearRequest();
  LogIn(mia_);
  // Makes mia a manager, after which ann, who is none, is refused with 16308.
  Params({{"Authorize", "1"}, {"UID", std::to_string(mia_)}});
  Run("SetManager");
  ClearRequest();
  LogIn(ann_);
  EXPECT_EQ(Import(Fixture("expense-headed.csv")), -16308);
  ClearRequest();
  LogIn(mia_);
  // The same command with nothing uploaded.
  EXPECT_EQ(RunError("ImportFormCSV"), 10302);

  // A work's stored file whose record id is the user's id lies beside the
  // import's directory and is left alone.
  const std::string files = instance_ + "/qrv4v2/file/WorkFlow/";
  // The receipt is written by hand, so its directory has to be made here. Both files are named by
  // the same number and differ only in the directory "FormImport".
  std::filesystem::create_directories(files);
  ScratchDir::WriteAll(files + std::to_string(mia_), "a receipt");
  const std::string stored = files + "FormImport/" + std::to_string(mia_);
  ASSERT_GT(Import(Fixture("expense-headed.csv")), 0);
  EXPECT_TRUE(platform::GetFileStatus(stored).exists) << "written before the lines are read";
  NewRequest();
  EXPECT_FALSE(platform::GetFileStatus(stored).exists) << "removed with the commit";
  EXPECT_EQ(ScratchDir::ReadAll(files + std::to_string(mia_)), "a receipt");
}

TEST_F(FormImportTest, ExportPieces) {
  EXPECT_STREQ(Run("FormExportVer").AsText(), "Quorvane Web Forms version 2");
  EXPECT_EQ(Run("FormExportVer").GetType(), CValue::kUString);
  EXPECT_STREQ(Run("FormExportItemsLabel").AsText(), "[Items]");
  // The decision is looked at first, so it gives 2 whatever the parallel type is. Without it, type
  // 1 gives 1 and type 4 gives 3; any other type, such as 2, gives 0. An empty decision counts as
  // none. These are the step codes that the import reads back.
  const struct {
    std::string decision;
    std::string parallel_type;
    int32_t code;
  } cases[] = {{"1", "0", 2}, {"1", "4", 2}, {"0", "1", 1}, {"0", "4", 3},
               {"0", "0", 0}, {"", "4", 3},  {"0", "2", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run("FormExportParallelType", {c.decision, c.parallel_type}).AsInt(), c.code)
        << c.decision << "," << c.parallel_type;
  }
  // Both arguments are required; one alone is an error and is not read as a step without a
  // parallel type.
  EXPECT_EQ(RunError("FormExportParallelType", {"1"}), 501);
}

}  // namespace
