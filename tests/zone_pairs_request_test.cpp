// The schedule for a creator and a viewer in two zones, as a browser meets
// it: qrv4.exe run as CGI with the server in UTC and one user in each of
// nine zones (Sydney, New York, London, Tokyo, Kathmandu, Lord Howe,
// Chatham, Santiago, UTC). For each pair the creator enters an all-day
// event, a banner, a meeting that ends on the viewer's midnight and three
// weekly series across the spring changes of summer time; the viewer reads
// the day, week and month views and the notices, and changes the series
// from the change form as it is offered: saved untouched, one occurrence
// moved, the whole series moved, an occurrence and the later ones moved.
// What the views must show comes from Python's zoneinfo
// (tests/zone_pairs_expected.py), computed apart from the system's own
// conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

using cgitest::Instance;
using cgitest::Response;

// The lines of the expected table, each split at its tabs.
std::vector<std::vector<std::string>> ExpectedTable() {
  const std::string command =
      "python3 " + std::string(SITE_DIRECTORY) + "/../tests/zone_pairs_expected.py";
  std::vector<std::vector<std::string>> rows;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return rows;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::vector<std::string> row;
    std::stringstream parts(line);
    std::string part;
    while (std::getline(parts, part, '\t')) row.push_back(part);
    rows.push_back(row);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return rows;
}

std::string Unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), character);
    }
  }
  return text;
}

std::string Attribute(const std::string& tag, const std::string& name) {
  const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
  std::smatch match;
  return std::regex_search(tag, match, pattern) ? Unescape(match[1]) : "";
}

std::string UrlEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The fields a browser sends from the page's form with that id, as they
// stand: inputs (checkboxes and radios only when checked), the chosen
// option of each list, text areas. Files and buttons are left out.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& page,
                                                            const std::string& id) {
  std::vector<std::pair<std::string, std::string>> fields;
  const size_t from = page.find("id=\"" + id + "\"");
  if (from == std::string::npos) return fields;
  const std::string form = page.substr(from, page.find("</form>", from) - from);
  const std::regex element("<(input|select|textarea)\\b([^>]*)>");
  for (auto it = std::sregex_iterator(form.begin(), form.end(), element);
       it != std::sregex_iterator(); ++it) {
    const std::string kind = (*it)[1];
    const std::string tag = " " + std::string((*it)[2]);
    const std::string name = Attribute(tag, "name");
    if (name.empty()) continue;
    const size_t after = static_cast<size_t>(it->position(0) + it->length(0));
    if (kind == "input") {
      const std::string type = Attribute(tag, "type");
      if (type == "file" || type == "submit") continue;
      const bool checked = std::regex_search(tag, std::regex("\\schecked\\b"));
      if ((type == "checkbox" || type == "radio") && !checked) continue;
      fields.emplace_back(name, Attribute(tag, "value"));
    } else if (kind == "select") {
      const std::string options = form.substr(after, form.find("</select>", after) - after);
      std::smatch chosen;
      if (std::regex_search(options, chosen, std::regex("<option value=\"([^\"]*)\" selected"))) {
        fields.emplace_back(name, Unescape(chosen[1]));
      }
    } else {
      fields.emplace_back(name,
                          Unescape(form.substr(after, form.find("</textarea>", after) - after)));
    }
  }
  return fields;
}

std::string Field(const std::vector<std::pair<std::string, std::string>>& fields,
                  const std::string& name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return "<none>";
}

class ZonePairsTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    rows_ = ExpectedTable();
    ASSERT_FALSE(rows_.empty()) << "python3 with zoneinfo is needed";
    for (const auto& row : rows_) {
      if (row[0] != "ZONE") continue;
      const std::string account = "u" + row[1];
      std::string cookies;
      const int32_t id = AddSignedInUser(account, "User " + row[1], "pw", &cookies);
      instance_.SetProperty("office.odb", id, "Timezone", row[2]);
      zones_.push_back(row[2]);
      ids_.push_back(id);
      cookies_.push_back(cookies);
    }
  }
  Response Get(const std::string& query, int user) {
    return instance_.Run(Instance::UtcGet(query, cookies_[user]));
  }
  Response Post(const std::string& body, int user) {
    return instance_.Run(Instance::UtcPost(body, cookies_[user]));
  }
  // Enters an event as the creator, for creator and viewer.
  void Enter(int creator, int viewer, const std::string& fields) {
    const Response answer =
        Post("page=QVCalendarEntry&Do=Entry&SH=1&UID=" + std::to_string(ids_[creator]) +
                 "&UID=" + std::to_string(ids_[viewer]) + "&" + fields,
             creator);
    EXPECT_EQ(answer.status, 302) << zones_[creator] << " " << fields << answer.body;
  }
  // Where the viewer's week or month pages of their own calendar list the
  // event of that title: "da.Y.M.D start" per day ("da.Y.M.D" for an event
  // without a time), and the event ids.
  std::set<std::string> Listed(int viewer, const std::vector<std::string>& pages,
                               const std::string& title, std::set<std::string>* eids = nullptr) {
    std::set<std::string> days;
    const std::regex link("date=(da\\.[0-9.]+)&eid=([0-9]+)[^\"]*\">([^<]*)</a>");
    for (const std::string& query : pages) {
      const std::string body = Get(query + "&id=" + std::to_string(ids_[viewer]), viewer).body;
      for (auto it = std::sregex_iterator(body.begin(), body.end(), link);
           it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[3];
        const size_t at = text.find(title);
        if (at == std::string::npos) continue;
        if (eids) eids->insert((*it)[2]);
        days.insert(at == 0
                        ? std::string((*it)[1])
                        : std::string((*it)[1]) + " " + text.substr(0, std::min<size_t>(8, at)));
      }
    }
    return days;
  }
  // Opens the change form of the creator's series on the viewer's day,
  // applies the changes to its fields as they stand and sends it; the
  // response.
  Response ChangeFromForm(int creator, int viewer, const std::string& eid, const std::string& day,
                          const std::map<std::string, std::string>& changes,
                          std::vector<std::pair<std::string, std::string>>* shown = nullptr) {
    const std::string page = Get("page=QVCalendarEntry&EID=" + eid + "&date=" + day, viewer).body;
    auto fields = FormFields(page, "entry-form");
    EXPECT_FALSE(fields.empty()) << page;
    // Away from the series' zone the form names it and the viewer's time.
    const size_t notice = page.find("id=\"series-zone\"");
    EXPECT_EQ(notice != std::string::npos, creator != viewer) << day << page;
    if (notice != std::string::npos) {
      EXPECT_NE(page.find(zones_[creator], notice), std::string::npos) << page;
    }
    if (shown) *shown = fields;
    std::string body;
    for (auto& [name, value] : fields) {
      auto change = changes.find(name);
      body += (body.empty() ? "" : "&") + UrlEncode(name) + "=" +
              UrlEncode(change == changes.end() ? value : change->second);
    }
    return Post(body, viewer);
  }

  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> zones_;
  std::vector<int32_t> ids_;
  std::vector<std::string> cookies_;
};

const std::vector<std::string> kMayPages = {
    "page=CalendarWeek&date=da.2027.5.3", "page=QVCalendarMonth&date=da.2027.5.3",
    "page=QVCalendarDay&date=da.2027.5.3", "page=QVCalendarDay&date=da.2027.5.4"};
const std::vector<std::string> kSpringPages = {"page=QVCalendarMonth&date=da.2027.3.1",
                                               "page=QVCalendarMonth&date=da.2027.4.1"};

TEST_F(ZonePairsTest, DatesStayDatesAndSeriesChangeInTheirOwnTermsForEveryPair) {
  // The expected occurrences by (creator, viewer, series, phase).
  std::map<std::string, std::set<std::string>> series;
  std::map<std::string, std::vector<std::string>> midnight;
  std::map<std::string, std::vector<std::string>> creator_dates;
  std::vector<std::pair<int, int>> pairs;
  for (const auto& row : rows_) {
    if (row[0] == "PAIR") pairs.emplace_back(std::stoi(row[1]), std::stoi(row[2]));
    if (row[0] == "MIDNIGHT") midnight[row[1] + "/" + row[2]] = row;
    if (row[0] == "SERIES") {
      const std::string key = row[1] + "/" + row[2] + "/" + row[3];
      series[key + "/" + row[4]].insert(row[6] + " " + row[7]);
      if (row[4] == "entered") creator_dates[key].push_back(row[5]);
      if (row[4] == "entered") creator_dates[key + "/viewer"].push_back(row[6]);
    }
  }
  ASSERT_EQ(pairs.size(), 27u);
  for (const auto& [creator, viewer] : pairs) {
    const std::string pair = std::to_string(creator) + "/" + std::to_string(viewer);
    const std::string who = zones_[creator] + " for " + zones_[viewer];
    const std::string tag = std::to_string(creator) + "x" + std::to_string(viewer);

    // A day without a time is that date for everybody, a banner its days.
    Enter(creator, viewer,
          "Kind=single&Event=Holiday" + tag +
              "&SetDate.Year=2027&SetDate.Month=5&SetDate.Day=3&EndDate.Year=2027&EndDate.Month=5"
              "&EndDate.Day=3");
    Enter(creator, viewer,
          "Kind=banner&BN=1&Event=Fair" + tag +
              "&SetDate.Year=2027&SetDate.Month=5&SetDate.Day=3&EndDate.Year=2027&EndDate.Month=5"
              "&EndDate.Day=5");
    // 23:15 to the viewer's midnight, entered in the creator's own times.
    const std::vector<std::string>& m = midnight[pair];
    int sy, sm, sd, sh, smin, ey, em, ed, eh, emin;
    ASSERT_EQ(sscanf(m[3].c_str(), "%d-%d-%d", &sy, &sm, &sd), 3);
    ASSERT_EQ(sscanf(m[4].c_str(), "%d:%d", &sh, &smin), 2);
    ASSERT_EQ(sscanf(m[5].c_str(), "%d-%d-%d", &ey, &em, &ed), 3);
    ASSERT_EQ(sscanf(m[6].c_str(), "%d:%d", &eh, &emin), 2);
    char span[512];
    snprintf(span, sizeof span,
             "Kind=single&Event=Late%s&SetDate.Year=%d&SetDate.Month=%d&SetDate.Day=%d"
             "&EndDate.Year=%d&EndDate.Month=%d&EndDate.Day=%d&SetTime.Hour=%d&SetTime.Minute=%d"
             "&EndTime.Hour=%d&EndTime.Minute=%d",
             tag.c_str(), sy, sm, sd, ey, em, ed, sh, smin, eh, emin);
    Enter(creator, viewer, span);

    EXPECT_EQ(Listed(viewer, kMayPages, "Holiday" + tag), std::set<std::string>{"da.2027.5.3"})
        << who;
    EXPECT_EQ(Listed(viewer, kMayPages, "Fair" + tag),
              (std::set<std::string>{"da.2027.5.3", "da.2027.5.4", "da.2027.5.5"}))
        << who;
    EXPECT_EQ(Listed(viewer, kMayPages, "Late" + tag),
              std::set<std::string>{"da.2027.5.3 11:15 PM"})
        << who;

    // The viewer's notices give the same day, and the meeting's start in
    // their own zone.
    if (creator != viewer) {
      const std::string notices = Get("page=QVCalendarNotify", viewer).body;
      for (const auto& [title, date] :
           {std::pair{"Holiday" + tag, std::string(">2027/5/3</td>")},
            std::pair{"Fair" + tag, std::string(">2027/5/3</td>")},
            std::pair{"Late" + tag, std::string(">2027/5/3 11:15 PM</td>")}}) {
        const size_t at = notices.find(">" + title + "</a>");
        ASSERT_NE(at, std::string::npos) << who << " " << title << notices;
        const std::string row = notices.substr(at, notices.find("</tr>", at) - at);
        EXPECT_NE(row.find(date), std::string::npos) << who << row;
      }
    }

    // Three weekly series of Mondays 09:00-10:00 in the creator's zone.
    for (const char* name : {"a", "b", "c"}) {
      Enter(creator, viewer,
            std::string("Kind=repeat&RP=1&Event=Series") + name + tag +
                "&SetDate.Year=2027&SetDate.Month=3&SetDate.Day=22&SetTime.Hour=9&SetTime.Minute=0"
                "&EndTime.Hour=10&EndTime.Minute=0&Type=week&WDay=1&Limit=1&LimitDate.Year=2027"
                "&LimitDate.Month=4&LimitDate.Day=12");
    }
    const std::string a = pair + "/a";
    const std::string b = pair + "/b";
    std::set<std::string> eids;
    ASSERT_EQ(Listed(viewer, kSpringPages, "Seriesa" + tag, &eids), series[a + "/entered"]) << who;
    ASSERT_EQ(eids.size(), 1u) << who;
    const std::string eid_a = *eids.begin();
    eids.clear();
    ASSERT_EQ(Listed(viewer, kSpringPages, "Seriesb" + tag, &eids), series[b + "/entered"]) << who;
    const std::string eid_b = *eids.begin();
    const std::string c = pair + "/c";
    eids.clear();
    ASSERT_EQ(Listed(viewer, kSpringPages, "Seriesc" + tag, &eids), series[c + "/entered"]) << who;
    const std::string eid_c = *eids.begin();

    // The event page names the series' own last date.
    const std::string view = Get("page=CalendarView&id=" + std::to_string(ids_[viewer]) +
                                     "&date=" + creator_dates[a + "/viewer"][0] + "&eid=" + eid_a,
                                 viewer)
                                 .body;
    EXPECT_TRUE(view.find("until 2027/4/12") != std::string::npos) << who << view;

    // The form offers the series in its own terms; saved untouched as the
    // whole series it keeps every occurrence, the last one too.
    std::vector<std::pair<std::string, std::string>> shown;
    const std::vector<std::string>& viewer_days = creator_dates[a + "/viewer"];
    Response saved =
        ChangeFromForm(creator, viewer, eid_a, viewer_days[0], {{"Apply", "all"}}, &shown);
    EXPECT_EQ(saved.status, 302) << who << saved.body;
    EXPECT_EQ(Field(shown, "SetDate.Day"), "22") << who;
    EXPECT_EQ(Field(shown, "SetTime.Hour"), "9") << who;
    EXPECT_EQ(Field(shown, "EndTime.Hour"), "10") << who;
    EXPECT_EQ(Field(shown, "WDay"), "1") << who;
    EXPECT_EQ(Field(shown, "LimitDate.Month") + "/" + Field(shown, "LimitDate.Day"), "4/12") << who;
    EXPECT_EQ(Listed(viewer, kSpringPages, "Seriesa" + tag), series[a + "/entered"]) << who;

    // Saved untouched as the one occurrence (the form's default), the
    // 29 March occurrence stays where it was.
    saved = ChangeFromForm(creator, viewer, eid_a, viewer_days[1], {});
    EXPECT_EQ(saved.status, 302) << who << saved.body;
    EXPECT_EQ(Listed(viewer, kSpringPages, "Seriesa" + tag), series[a + "/entered"]) << who;

    // One occurrence, the creator's 5 April, moved to 11:00 of its zone.
    saved = ChangeFromForm(creator, viewer, eid_a, viewer_days[2],
                           {{"Apply", "this"}, {"SetTime.Hour", "11"}, {"EndTime.Hour", "12"}});
    EXPECT_EQ(saved.status, 302) << who << saved.body;
    EXPECT_EQ(Listed(viewer, kSpringPages, "Seriesa" + tag), series[a + "/one"]) << who;

    // The whole series moved to 14:00 of its zone.
    saved = ChangeFromForm(creator, viewer, eid_b, creator_dates[b + "/viewer"][1],
                           {{"Apply", "all"}, {"SetTime.Hour", "14"}, {"EndTime.Hour", "15"}});
    EXPECT_EQ(saved.status, 302) << who << saved.body;
    EXPECT_EQ(Listed(viewer, kSpringPages, "Seriesb" + tag), series[b + "/all"]) << who;

    // The creator's 5 April and the later ones moved to 09:30-10:30, which
    // in Sydney and Lord Howe spans the server's midnight.
    saved =
        ChangeFromForm(creator, viewer, eid_c, creator_dates[c + "/viewer"][2],
                       {{"Apply", "after"}, {"SetTime.Minute", "30"}, {"EndTime.Minute", "30"}});
    EXPECT_EQ(saved.status, 302) << who << saved.body;
    EXPECT_EQ(Listed(viewer, kSpringPages, "Seriesc" + tag), series[c + "/after"]) << who;
  }
}

}  // namespace
