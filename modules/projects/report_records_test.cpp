// The report record's own properties and the two report row sets, on a
// temporary instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/projects/report_queries.h"
#include "modules/projects/report_records.h"
#include "modules/projects/report_test_support.h"

namespace {

using Ids = std::vector<int32_t>;

// Adds nothing to ReportTest, which supplies the users, NewReport, As and the row sets used below.
class ReportRecordsTest : public ReportTest {};

// Gives Ann one report for each way of being let in: not private, her own, through "Notify" and
// through "Members". The last report is private with a member other than her, so none of the ways
// applies.
TEST_F(ReportRecordsTest, ReadableFollowsAuthorNotifyAndMembers) {
  const int32_t open = NewReport({.author = mia_});
  const int32_t own = NewReport({.author = ann_, .is_private = true});
  // Ann stands second in the list here and among the members below, so a check that looked at the
  // first entry alone would fail.
  const int32_t notified = NewReport({.author = mia_, .is_private = true, .notify = {cai_, ann_}});
  const int32_t member = NewReport({.author = mia_, .is_private = true, .members = {cai_, ann_}});
  const int32_t closed = NewReport({.author = mia_, .is_private = true, .members = {cai_}});
  struct Case {
    int32_t user;
    int32_t report;
    bool readable;
  };
  // Two rows guard the edges: user 0 is refused even the open report, and Mia reads the closed one
  // as its author though she is in neither list.
  const Case cases[] = {
      {ann_, own, true},   {ann_, notified, true}, {ann_, member, true},
      {ann_, closed, false}, {ann_, open, true},   {0, open, false},
      {0, own, false},     {mia_, closed, true},
  };
  for (const Case& c : cases) {
    // The answer depends on the current user at the moment of reading, so the user is switched
    // before the property is asked for.
    As(c.user);
    EXPECT_EQ(!Report(c.report)->GetProperty("Readable").IsEmpty(), c.readable)
        << "user " << c.user << ", report " << c.report;
  }
}

TEST_F(ReportRecordsTest, CompanyAndCommentTexts) {
  const int32_t three = NewReport({.companies = {"Acme", "Birch", "Cedar"},
                                   .comments = {"Fine", "Again"}});
  const int32_t none = NewReport({});
  // Each text is compared before the next is requested, because the computed texts share one
  // result value.
  EXPECT_STREQ(Report(three)->GetProperty("Company").AsText(), "Acme+");
  EXPECT_STREQ(Report(three)->GetProperty("Comment").AsText(), "Fine(Mia)\nAgain(Mia)\n");
  EXPECT_STREQ(Report(none)->GetProperty("Company").AsText(), "");
  EXPECT_STREQ(Report(none)->GetProperty("Comment").AsText(), "");
}

// Ann may not read Mia's private reports: they fill no row, are no
// "Prev", "Next" or "Last", and stay off the exact-key page.
TEST_F(ReportRecordsTest, DateRowSetPassesOverUnreadableReports) {
  // Seven reports, of which Ann may read those of days 2, 3 and 5 and the second one of day 10.
  // Hidden ones lie at the old end, in the middle and on a day shared with a readable one, so
  // passing over them is tried in each place.
  const int32_t r1 = NewReport({.day = 1, .author = cai_, .is_private = true});
  const int32_t r2 = NewReport({.day = 2, .author = mia_, .is_private = true, .notify = {ann_}});
  const int32_t r3 = NewReport({.day = 3, .author = mia_});
  NewReport({.day = 4, .author = mia_, .is_private = true});
  const int32_t r5 = NewReport({.day = 5, .author = mia_});
  NewReport({.day = 10, .author = mia_, .is_private = true});
  const int32_t r10 = NewReport({.day = 10, .author = mia_});
  (void)r1;
  As(ann_);
  CReportDateRowSet* rows = DateRowSet();
  rows->SetProperty("Rows", CValue(2));
  // Newest first: the hidden report of day 10 takes up no row, so day 5 fills the second. The next
  // page then starts at day 3, past the hidden day 4.
  EXPECT_EQ(PageIds(rows), (Ids{r10, r5}));
  EXPECT_EQ(rows->GetProperty("NID").AsInt(), r3);
  EXPECT_TRUE(rows->GetProperty("Prev").IsEmpty());
  // The last page counts readable reports from the end: r2, then r3.
  EXPECT_EQ(rows->GetProperty("LID").AsInt(), r3);
  EXPECT_EQ(rows->GetProperty("Last").AsDate().day, 3);

  // The date and the id together name the starting report. Two rows are still asked for, but the
  // sole older report is hidden, so the page holds r2 alone and has no "Next".
  rows->SetProperty("Head", Date(2024, 11, 2));
  rows->SetProperty("HID", CValue(r2));
  EXPECT_EQ(PageIds(rows), (Ids{r2}));
  EXPECT_TRUE(rows->GetProperty("Next").IsEmpty());
  EXPECT_EQ(rows->GetProperty("PID").AsInt(), r5) << "two readable reports back, past r4";

  rows->SetProperty("Head", Date(2024, 11, 10));
  rows->SetProperty("HID", CValue(0));
  // With -1 the page holds the reports of the head date alone. Two are dated day 10 and one of
  // them is hidden, which leaves r10.
  rows->SetProperty("Rows", CValue(-1));
  EXPECT_EQ(PageIds(rows), (Ids{r10}));
}

// The condition rules of the report search, one report with every list
// and one with none.
TEST_F(ReportRecordsTest, ConditionsOnCompaniesMembersCommentsAndFields) {
  // Every kind of item that the cases ask for is filled here, and the report below has nothing but
  // a subject, so the same operators are tried on absent values.
  const int32_t full = NewReport({.author = mia_, .subject = "Visit Acme",
                                  .companies = {"Acme", "Birch"}, .members = {ann_},
                                  .comments = {"good visit"}, .fields = {{7, "blue"}}});
  const int32_t bare = NewReport({.author = mia_, .subject = "Call"});
  struct Case {
    const char* item;  // null: field 7
    int32_t op;
    const char* text;
    int32_t report;
    bool matches;
  };
  const std::string ann_name = "User" + std::to_string(ann_);
  // Operator 1 finds the text inside the value without regard to case, and 2 is its opposite:
  // "acm" is found in "Acme", and 2 with "visit" fails on "good visit". An empty text with 1 asks
  // for an empty value. Without companies, members or the field, even 2 fails, whereas missing
  // comments count as an empty text: on the bare report 2 with "x" matches and 1 with "x" does
  // not.
  const Case cases[] = {
      {"Company", 1, "acm", full, true},     {"Company", 1, "zzz", full, false},
      {"Company", 2, "zzz", full, true},     {"Company", 2, "Birch", full, false},
      {"Company", 3, "Acme", full, false},   {"Company", 1, "", full, false},
      {"Company", 2, "zzz", bare, false},    {"Member", 1, "", full, false},
      {"Member", 1, ann_name.c_str(), full, true},
      {"Member", 2, "x", bare, false},       {"Comment", 2, "", full, true},
      {"Comment", 1, "", full, false},       {"Comment", 1, "VISIT", full, true},
      {"Comment", 2, "visit", full, false},  {"Comment", 1, "", bare, true},
      {"Comment", 2, "", bare, false},       {"Comment", 2, "x", bare, true},
      {"Comment", 1, "x", bare, false},      {nullptr, 1, "blu", full, true},
      {nullptr, 2, "x", bare, false},        {"Subject", 1, "acme", full, true},
      {"Subject", 4, "call", bare, false},
  };
  CReportDateRowSet* rows = DateRowSet();
  for (const Case& c : cases) {
    // Made anew for each case, so an item name from one case cannot linger in a later one that
    // goes by item id.
    CSearchCondition condition;
    condition.op = c.op;
    if (c.item) {
      condition.item_name = CUString::FromLocal(c.item);
    } else {
      condition.item_id = 7;
    }
    condition.value = Value(c.text);
    EXPECT_EQ(rows->MatchCondition(Report(c.report), condition), c.matches)
        << (c.item ? c.item : "field 7") << " " << c.op << " '" << c.text << "' on "
        << (c.report == full ? "full" : "bare");
  }
}

// A query's conditions written as the commands write them.
CScriptObject* NewQuery(const std::vector<std::pair<const char*, std::string>>& conditions,
                        int32_t or_flag) {
  // Cleared first because leftover parameters could be taken for conditions and would raise the
  // limit on their count; cleared again at the end so that the searches start without them.
  GetRequestParameters().RemoveAll();
  for (const auto& [name, text] : conditions) {
    GetRequestParameters().AddNamed(name)->value.Parse(text.c_str(),
                                                       static_cast<int>(text.size()));
  }
  CScriptObject* queries = GetReportQueries();
  CScriptObject* query = CreateObjectIn("Object", queries);
  GetObjectCollection(queries)->Add(query);
  // Three parameters make one condition, so 3 pairs give a count of 1 and 6 pairs give 2. Callers
  // must pass complete triples.
  WriteReportConditions(query, or_flag, static_cast<int32_t>(conditions.size()) / 3,
                        GetRequestParameters());
  GetRequestParameters().RemoveAll();
  return query;
}

TEST_F(ReportRecordsTest, DateRowSetSearchesByTextAndByConditions) {
  // Just this report has both the company "Acme" and a value in field 7, so the text search and
  // the field condition below both lead to it. Ann's report shares the company but is private.
  const int32_t acme = NewReport({.day = 3, .author = mia_, .companies = {"Acme"},
                                  .fields = {{7, "blue"}}});
  const int32_t birch = NewReport({.day = 2, .author = mia_, .companies = {"Birch"}});
  NewReport({.day = 1, .author = ann_, .is_private = true, .companies = {"Acme"}});
  CReportDateRowSet* rows = DateRowSet();
  rows->SetProperty("Rows", CValue(10));
  rows->SetProperty("SearchText", Text("acme"));
  EXPECT_EQ(PageIds(rows), Ids{}) << "no searched item";
  GetValueCollection(rows->GetObject("SearchItems"))->Add(Text("Company"));
  rows->SetProperty("Rows", CValue(10));
  EXPECT_EQ(PageIds(rows), Ids{acme}) << "Ann's private report is no match";

  // The second expression replaces the first one's conditions; each adds a
  // blank searched item.
  CScriptObject* by_field = NewQuery({{"IID0", "7"}, {"Expr0", "1"}, {"Text0", "blu"}}, 0);
  // With the flag set, one fitting condition is enough. "Acme" fails the first, since it contains
  // "acme", and fails the second as well; "Birch" passes the first, as it lacks "acme".
  CScriptObject* by_company = NewQuery({{"IID0", "Company"}, {"Expr0", "2"}, {"Text0", "acme"},
                                        {"IID1", "Company"}, {"Expr1", "3"}, {"Text1", "Birch"}},
                                       1);
  // The text search is emptied so that the conditions alone choose the rows.
  rows->SetProperty("SearchText", Text(""));
  rows->SetObject("SearchExpr", by_field);
  rows->SetProperty("Rows", CValue(10));
  EXPECT_EQ(PageIds(rows), Ids{acme});
  rows->SetObject("SearchExpr", by_company);
  rows->SetProperty("Rows", CValue(10));
  EXPECT_EQ(rows->GetConditions().GetCount(), 2);
  EXPECT_FALSE(rows->IsAllConditions());
  EXPECT_EQ(rows->GetConditions().conditions()[0]->item_name.text(), u"Company");
  // Three names: "Company" added by hand above, and one blank from each of the two "SearchExpr"
  // assignments.
  EXPECT_EQ(static_cast<CSearchItemList*>(rows->GetObject("SearchItems"))
                ->GetPropertyNames()
                .size(),
            3u);
  EXPECT_EQ(PageIds(rows), Ids{birch}) << "equals on a company never matches";
}

// Builds a received list for Ann and hands out its row set, so the tests below page through a
// relation in list order instead of by date.
class ReportRelationTest : public ReportTest {
 protected:
  // Ann's received reports, in list order.
  CReportRelationRowSet* Received(const Ids& reports) {
    // The relation is named from both ends: the list "Received" on Ann's entry points to
    // "Receivers", and the report's "Receivers" points back to "Received". The report's end is
    // made before the report is added to the list.
    CScriptObject* list =
        GetRelationObject(GetReportUserEntry(ann_), "Received", 3, "Receivers", "ReportRelationList");
    for (int32_t id : reports) {
      GetRelationObject(Report(id), "Receivers", 3, "Received", "Relation");
      EXPECT_TRUE(GetObjectCollection(list)->Add(Report(id)));
    }
    return static_cast<CReportRelationRowSet*>(list->GetObject("RowSet"));
  }
};

// The subjects are chosen so that a search for "visit" finds the first and the last report but not
// the middle one.
TEST_F(ReportRelationTest, PagesFromTheHeadAndFromTheEnd) {
  const int32_t a = NewReport({.author = mia_, .subject = "Visit one"});
  const int32_t b = NewReport({.author = mia_, .subject = "Call"});
  const int32_t c = NewReport({.author = mia_, .subject = "Visit two"});
  As(ann_);
  CReportRelationRowSet* rows = Received({a, b, c});
  rows->SetProperty("Rows", CValue(5));
  // A head of -1 asks for the last page, counted back from the end by the number of rows. That is
  // why "Rows" is set before it here.
  rows->SetProperty("Head", CValue(-1));
  EXPECT_EQ(PageIds(rows), (Ids{a, b, c})) << "fewer members than Rows: from the first";
  rows->SetProperty("Rows", CValue(2));
  rows->SetProperty("Head", CValue(-1));
  EXPECT_EQ(PageIds(rows), (Ids{b, c}));
  // One member stands before this page of two, so the step back stops at the first.
  EXPECT_EQ(rows->GetProperty("Prev").AsInt(), a);
  // A positive head is the id of the report to start from, not a place in the list.
  rows->SetProperty("Head", CValue(b));
  EXPECT_EQ(PageIds(rows), (Ids{b, c}));
  rows->SetProperty("Rows", CValue(1));
  // The head is still b, so a page of one row is followed by c.
  EXPECT_EQ(rows->GetProperty("Next").AsInt(), c);

  // A search over "Subject": the last Rows matches from the end.
  GetValueCollection(rows->GetObject("SearchItems"))->Add(Text("Subject"));
  rows->SetProperty("SearchText", Text("visit"));
  rows->SetProperty("Head", CValue(-1));
  // One row is still in force from above, so the page from the end holds the last match alone.
  EXPECT_EQ(PageIds(rows), Ids{c});
  EXPECT_EQ(rows->GetProperty("Prev").AsInt(), a) << "the match before, past b";
  // "SearchNum" is kept and limits nothing.
  rows->SetProperty("SearchNum", CValue(1));
  rows->SetProperty("Rows", CValue(5));
  rows->SetProperty("Head", CValue(-1));
  // Five rows for two matches: the page reaches back to the first match, and b is left out.
  EXPECT_EQ(PageIds(rows), (Ids{a, c}));
  EXPECT_EQ(rows->GetSearchNum(), 1);
}

// Two reports meet one half of the pattern each and one meets both, which tells matching any item
// from matching every item.
TEST_F(ReportRelationTest, SearchExprMatchesAnyOrWithSearchAndEveryItem) {
  const int32_t both = NewReport({.author = mia_, .subject = "Visit Acme", .fields = {{7, "blue"}}});
  const int32_t text_only = NewReport({.author = mia_, .subject = "Visit"});
  const int32_t field_only = NewReport({.author = mia_, .subject = "Call", .fields = {{7, "blue"}}});
  // Fits the subject and is in Ann's list, yet must stay out of both results because she may not
  // read it.
  const int32_t hidden = NewReport({.author = mia_, .is_private = true, .subject = "Visit"});
  As(ann_);
  CReportRelationRowSet* rows = Received({both, text_only, field_only, hidden});
  // The pattern is shaped like a report: a named property and a numbered field hold the texts to
  // look for.
  CScriptObject* pattern = CreateObjectIn("Record", GetReportRoot());
  pattern->SetProperty("Subject", Text("visit"));
  AsRecord(pattern)->SetField(7, Text("blu"));
  CValueCollection* items = GetValueCollection(rows->GetObject("SearchItems"));
  // The items name what is compared, a property by its name and a form field by its integer id.
  items->Add(Text("Subject"));
  items->Add(CValue(7));
  rows->SetObject("SearchExpr", pattern);
  rows->SetProperty("Rows", CValue(10));
  // Without "SearchAND" one fitting item is enough: the second report comes in by its subject and
  // the third by field 7.
  EXPECT_EQ(PageIds(rows), (Ids{both, text_only, field_only}));
  rows->SetProperty("SearchAND", CValue(1));
  rows->SetProperty("Rows", CValue(10));
  // Now both items must fit, and just the first report has "visit" in its subject and "blu" in
  // field 7.
  EXPECT_EQ(PageIds(rows), Ids{both});
}

}  // namespace
