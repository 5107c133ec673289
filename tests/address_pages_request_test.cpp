// The address book's pages as a browser meets them: qrv4.exe run as CGI
// against a temporary instance with the site's own pages. What the pages
// guard: another user's private card is shown, changed and sent to nobody
// but its owner (15101), management pages answer only managers (15103), a
// stored file goes out only from the "Files" of a card its reader may read
// and only a picture as itself, stored text is written escaped, a refused
// import keeps nothing, and a GET changes nothing of the address book.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::LastId;
using cgitest::NumberAfter;
using cgitest::Request;
using cgitest::Response;
using cgitest::UrlEncode;

constexpr char kMarkup[] = "<script>alert(1)</script>";
constexpr char kPng[] = "\x89PNG\r\n\x1a\nnot really";

class AddressPagesTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    bob_id_ = AddSignedInUser("bob", "Bob", "pw-bob", &bob_);
    // A person file item, while everybody still manages the address book.
    ASSERT_EQ(Post("page=QVAddressItems&rw=Office&Kind=person&Do=Add&Name=Paper&Type=File", ann_)
                  .status,
              302);
    item_ = NumberAfter(Get("page=QVAddressItems", ann_).body, "name=\"ID\" value=\"");
    ASSERT_FALSE(item_.empty());
    // Ann's private card with a picture and a memo of markup.
    const Response own = Upload({{"page", "QVAddressPersonEdit"}, {"LastYomi", "Hidden"},
                                 {"FirstYomi", "Ann"}, {"Private", "1"}, {"NoCompany", "1"},
                                 {"Mail", "own@example.jp"}, {"Memo", kMarkup}},
                                {"Image", "face.png", "image/png", std::string(kPng, sizeof kPng - 1)},
                                ann_);
    ASSERT_EQ(own.status, 302) << own.body;
    private_ = LastId(own.Header("Location"));
    picture_ = NumberAfter(Get("page=QVAddressPerson&ID=" + private_, ann_).body, "fid=");
    ASSERT_FALSE(picture_.empty());
    // A shared card whose file item holds a page.
    const Response shared = Upload({{"page", "QVAddressPersonEdit"}, {"LastYomi", "Shared"},
                                    {"FirstYomi", "Sam"}, {"NoCompany", "1"}},
                                   {item_, "page.html", "text/html", kMarkup}, ann_);
    ASSERT_EQ(shared.status, 302) << shared.body;
    shared_ = LastId(shared.Header("Location"));
    paper_ = NumberAfter(Get("page=QVAddressPerson&ID=" + shared_, ann_).body,
                         "&amp;id=" + shared_ + "&amp;fid=");
    ASSERT_FALSE(paper_.empty());
  }

  Response Upload(const std::vector<std::pair<std::string, std::string>>& fields,
                  const cgitest::UploadPart& file, const std::string& cookies) const {
    return instance_.Run(cgitest::MultipartPost(fields, {file}, cookies));
  }
  std::string AddressDatabase() const { return instance_.ReadFile("qrv4v2/data/address.odb"); }

  int32_t ann_id_ = 0, bob_id_ = 0;
  std::string ann_, bob_;
  std::string item_, private_, picture_, shared_, paper_;
};

TEST_F(AddressPagesTest, PrivateCardsReachOnlyTheirOwner) {
  const std::vector<std::string> pages = {
      "page=QVAddressPerson&ID=" + private_,
      "page=QVAddressPersonEdit&ID=" + private_,
      "page=QVAddressPersonEdit&Copy=" + private_,
      "page=QVAddressDownload&ct=1&kind=person&id=" + private_ + "&fid=" + picture_,
  };
  for (const std::string& query : pages) {
    EXPECT_EQ(ErrorCode(Get(query, ann_)), "") << query;
    EXPECT_EQ(ErrorCode(Get(query, bob_)), "15101") << query;
  }
  // Bob's posts change nothing of it, and his lists and searches leave it out.
  const std::string before = AddressDatabase();
  EXPECT_EQ(ErrorCode(Post("page=QVAddressPerson&Do=Delete&ID=" + private_, bob_)), "15101");
  EXPECT_EQ(ErrorCode(Post("page=QVAddressPersonEdit&LastYomi=X&ID=" + private_, bob_)), "15101");
  EXPECT_EQ(AddressDatabase(), before);
  const std::string list = Get("page=AddressIndex", bob_).body;
  EXPECT_FALSE(Contains(list, "ID=" + private_ + "\"")) << list;
  EXPECT_TRUE(Contains(list, "ID=" + shared_ + "\"")) << list;
  EXPECT_FALSE(Contains(Post("page=AddressIndex&Do=Search&Search=Hidden", bob_).body,
                        "ID=" + private_ + "\""));
  EXPECT_TRUE(Contains(Post("page=AddressIndex&Do=Search&Search=Hidden", ann_).body,
                       "ID=" + private_ + "\""));
}

TEST_F(AddressPagesTest, StoredTextIsWrittenEscaped) {
  for (const std::string& query : {"page=QVAddressPerson&ID=" + private_,
                                   "page=QVAddressPersonEdit&ID=" + private_}) {
    const std::string body = Get(query, ann_).body;
    EXPECT_FALSE(Contains(body, kMarkup)) << query;
    EXPECT_TRUE(Contains(body, "&lt;script&gt;alert(1)&lt;/script&gt;")) << query;
  }
  // A quote in a group name cannot leave its attribute.
  ASSERT_EQ(Post("page=QVAddressGroups&Do=Add&Name=%22+onmouseover%3D%22x", ann_).status, 302);
  const std::string groups = Get("page=QVAddressGroups", ann_).body;
  EXPECT_FALSE(Contains(groups, "\" onmouseover=\"x")) << groups;
  EXPECT_TRUE(Contains(groups, "&quot; onmouseover=&quot;x"));
}

TEST_F(AddressPagesTest, FilesGoOnlyFromTheCardAndOnlyPicturesAsThemselves) {
  const Response picture =
      Get("page=QVAddressDownload&ct=1&kind=person&id=" + private_ + "&fid=" + picture_, ann_);
  EXPECT_EQ(picture.Header("Content-Type"), "image/png");
  EXPECT_EQ(picture.body, std::string(kPng, sizeof kPng - 1));
  const Response paper =
      Get("page=QVAddressDownload&ct=1&kind=person&id=" + shared_ + "&fid=" + paper_, bob_);
  EXPECT_EQ(paper.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(paper.body, kMarkup);
  // The file of one card named under another card, or under no kind.
  EXPECT_EQ(ErrorCode(Get("page=QVAddressDownload&ct=1&kind=person&id=" + shared_ +
                              "&fid=" + picture_,
                          ann_)),
            "501");
  EXPECT_EQ(ErrorCode(Get("page=QVAddressDownload&ct=1&id=" + shared_ + "&fid=" + paper_, ann_)),
            "501");
}

TEST_F(AddressPagesTest, ManagementIsForManagersOnly) {
  ASSERT_EQ(Post("page=QVAddressManage&Do=Managers&Authorize=1&Managers=" +
                     std::to_string(ann_id_),
                 ann_)
                .status,
            302);
  const std::vector<std::string> pages = {"page=QVAddressManage", "page=QVAddressFields",
                                          "page=QVAddressItems"};
  for (const std::string& query : pages) {
    EXPECT_EQ(ErrorCode(Get(query, ann_)), "") << query;
    EXPECT_EQ(ErrorCode(Get(query, bob_)), "15103") << query;
  }
  const std::string before = AddressDatabase();
  EXPECT_EQ(ErrorCode(Post("page=QVAddressFields&Kind=person&Item=Mail&Disable=1", bob_)), "15103");
  EXPECT_EQ(ErrorCode(Post("page=QVAddressManage&Do=DeleteAll&Sure=1", bob_)), "15103");
  EXPECT_EQ(AddressDatabase(), before);
  // Users change their own record only.
  EXPECT_EQ(ErrorCode(Get("page=QVAddressUser&ID=" + std::to_string(ann_id_), bob_)), "10104");
  EXPECT_EQ(ErrorCode(Get("page=QVAddressUser&ID=" + std::to_string(bob_id_), bob_)), "");
}

TEST_F(AddressPagesTest, AGetChangesNothing) {
  const std::string before = AddressDatabase();
  const std::vector<std::string> queries = {
      "page=QVAddressPerson&Do=Delete&ID=" + shared_,
      "page=QVAddressPersonEdit&LastYomi=Changed&ID=" + shared_,
      "page=QVAddressPersonEdit&LastYomi=New&NoCompany=1",
      "page=QVAddressCompanyEdit&CompanyYomi=New",
      "page=QVAddressGroups&Do=Add&Name=New",
      "page=QVAddressQuery&Name=New&OR=0",
      "page=QVAddressManage&Do=DeleteAll&Sure=1",
      "page=QVAddressFields&Kind=person&Item=Mail&Disable=1",
      "page=QVAddressItems&Kind=person&Do=Delete&ID=" + item_,
      "page=QVAddressImport&Do=Import&ItemName=1",
  };
  for (const std::string& query : queries) {
    const Response response = Get(query, ann_);
    EXPECT_EQ(response.status, 200) << query;
  }
  EXPECT_EQ(AddressDatabase(), before);
  EXPECT_EQ(ErrorCode(Get("page=QVAddressPerson&ID=" + shared_, bob_)), "");
}

// The company form's name field is the company's name as it is written,
// and every fixed field of the card comes back on its page and its form.
TEST_F(AddressPagesTest, CompanyCardKeepsItsNameAndEveryFixedField) {
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"CompanyYomi", "田中商事"},        {"CompanySection", "営業部"},
      {"CompanyZip", "100-0001"},         {"CompanyAddress", "千代田1-1"},
      {"CompanyCity", "千代田区"},        {"CompanyState", "東京都"},
      {"CompanyCountry", "日本"},         {"CompanyTel", "03-1111-2222"},
      {"CompanyFax", "03-1111-3333"},     {"CompanyURL", "https://tanaka.example.jp/"},
      {"CompanyMap", "駅の北"},           {"CompanyRoutePath", "東京駅から徒歩"},
      {"CompanyRouteTime", "10分"},       {"CompanyRouteFare", "0円"},
      {"CompanyCode", "T-01"}};
  std::string body = "page=QVAddressCompanyEdit&rw=Address";
  for (const auto& [name, value] : fields) body += "&" + name + "=" + UrlEncode(value);
  const Response made = Post(body, ann_);
  ASSERT_EQ(made.status, 302) << made.body;
  const std::string cid = LastId(made.Header("Location"));
  const std::string view = Get("page=QVAddressCompany&CID=" + cid, ann_).body;
  EXPECT_TRUE(Contains(view, "<dd id=\"company-name-fact\">田中商事</dd>")) << view;
  EXPECT_FALSE(Contains(view, "<dt>Reading</dt>"));
  const std::string form = Get("page=QVAddressCompanyEdit&CID=" + cid, ann_).body;
  EXPECT_TRUE(Contains(form, "<label for=\"f-CompanyYomi\">Name</label>")) << form;
  for (const auto& [name, value] : fields) {
    EXPECT_TRUE(Contains(view, ">" + value + "<")) << name;
    EXPECT_TRUE(Contains(form, "name=\"" + name + "\" type=\"text\" value=\"" + value + "\""))
        << name;
  }
  EXPECT_TRUE(Contains(Get("page=QVAddressCompanies", ann_).body, "田中商事"));
}

// Two users importing at once: each upload is its user's own, so neither
// preview shows the other's rows, and one import neither reads nor removes
// the other's file.
TEST_F(AddressPagesTest, TwoUsersImportingAtOnceEachImportTheirOwnFile) {
  for (const auto& [cookies, rows] : {std::pair{ann_, "Oka,Rin\n"}, std::pair{bob_, "Kita,Yu\n"}}) {
    const Response stored = Upload({{"page", "QVAddressImport"}, {"Do", "Upload"}},
                                   {"File", "cards.csv", "text/csv", rows}, cookies);
    ASSERT_EQ(stored.status, 302) << stored.body;
  }
  for (const std::string& shared : {std::string(), std::string("&Private=1")}) {
    const std::string ann_preview = Get("page=QVAddressImport&Step=2" + shared, ann_).body;
    if (!shared.empty()) {
      EXPECT_FALSE(Contains(ann_preview, "<li>Oka</li>")) << "the private slot is another file";
      continue;
    }
    EXPECT_TRUE(Contains(ann_preview, "<li>Oka</li>")) << ann_preview;
    EXPECT_FALSE(Contains(ann_preview, "<li>Kita</li>"));
  }
  const std::string bob_preview = Get("page=QVAddressImport&Step=2", bob_).body;
  EXPECT_TRUE(Contains(bob_preview, "<li>Kita</li>")) << bob_preview;
  EXPECT_FALSE(Contains(bob_preview, "<li>Oka</li>"));

  // The import ends on its result page, which says what it added.
  EXPECT_TRUE(Contains(Post("page=QVAddressImport&Do=Import", ann_).body, "Cards added: 1</p>"));
  const std::string list = Get("page=AddressIndex", ann_).body;
  EXPECT_TRUE(Contains(list, "Oka")) << list;
  EXPECT_FALSE(Contains(list, "Kita"));
  EXPECT_TRUE(Contains(Get("page=QVAddressImport&Step=2", bob_).body, "<li>Kita</li>"))
      << "Ann's import leaves Bob's file";
  EXPECT_TRUE(Contains(Post("page=QVAddressImport&Do=Import", bob_).body, "Cards added: 1</p>"));
  EXPECT_TRUE(Contains(Get("page=AddressIndex", bob_).body, "Kita"));
}

// A list's members show their names; a card gives a recipient per address,
// a member without an address none (and says so); "Write a mail to the
// list" opens the composer with the list in the field chosen.
TEST_F(AddressPagesTest, ADistributionListIsWrittenToFromTheComposer) {
  ASSERT_EQ(Post("page=QVAddressUser&rw=Office&ID=" + std::to_string(bob_id_) +
                     "&Name=Bob+Baker&Mail=bob%40example.jp",
                 bob_)
                .status,
            302);
  const Response two = Post("page=QVAddressPersonEdit&LastYomi=Yamada&FirstYomi=Taro&NoCompany=1"
                            "&Mail=a%40x.jp%2C+B%40Y.jp", ann_);
  const Response none = Post("page=QVAddressPersonEdit&LastYomi=Nomail&FirstYomi=Nina&NoCompany=1",
                             ann_);
  ASSERT_EQ(two.status, 302) << two.body;
  ASSERT_EQ(none.status, 302) << none.body;
  const Response made = Post("page=QVAddressLists&Do=Add&FolderName=Team", ann_);
  const std::string folder = NumberAfter(made.Header("Location"), "FolderID=");
  ASSERT_FALSE(folder.empty()) << made.raw;
  ASSERT_EQ(Post("page=QVAddressList&Do=Members&FolderID=" + folder + "&MembersData=" +
                     LastId(two.Header("Location")) + "_0&MembersData=" +
                     LastId(none.Header("Location")) + "_0&MembersData=" +
                     std::to_string(bob_id_) + "_2",
                 ann_)
                .status,
            302);

  const std::string list = Get("page=QVAddressList&FolderID=" + folder, ann_).body;
  const std::string recipients =
      "&quot;Taro Yamada&quot; &lt;a@x.jp&gt;, &quot;Taro Yamada&quot; &lt;B@Y.jp&gt;, "
      "&quot;Bob Baker&quot; &lt;bob@example.jp&gt;";
  EXPECT_TRUE(Contains(list, "id=\"list-emails\">" + recipients + "</p>")) << list;
  EXPECT_TRUE(Contains(list, "<td data-label=\"Name\">Bob Baker</td>")) << "a user's name";
  EXPECT_TRUE(Contains(list, "<td data-label=\"Name\">Nina Nomail</td><td data-label=\"Mail\"> "
                             "<span class=\"muted addr-skipped\">"))
      << list;
  EXPECT_FALSE(Contains(list, "&lt;&gt;"));

  const Response write = Post("page=QVAddressList&Do=Mail&Field=Cc&FolderID=" + folder, ann_);
  ASSERT_EQ(write.status, 302) << write.body;
  EXPECT_TRUE(Contains(write.Header("Location"), "page=QVMailCompose&AddressDraft=1"));
  const std::string compose = Get("page=QVMailCompose&AddressDraft=1", ann_).body;
  // The draft takes the users first, then the cards.
  EXPECT_TRUE(Contains(compose, "name=\"CC\" type=\"text\" value=\"&quot;Bob Baker&quot; "
                                "&lt;bob@example.jp&gt;, &quot;Taro Yamada&quot; &lt;a@x.jp&gt;, "
                                "&quot;Taro Yamada&quot; &lt;B@Y.jp&gt;\""))
      << compose;
  EXPECT_TRUE(Contains(compose, "name=\"To\" type=\"text\" value=\"\""));
  // Without the ask, a new mail stays empty; the draft page leads to it.
  EXPECT_TRUE(Contains(Get("page=QVMailCompose", ann_).body, "name=\"CC\" type=\"text\" value=\"\""));
  EXPECT_TRUE(Contains(Get("page=QVAddressDraft", ann_).body,
                       "id=\"draft-write\" href=\"qrv4.exe?page=QVMailCompose&amp;AddressDraft=1\""));
  // A draft that names no field fills To.
  ASSERT_EQ(Post("page=QVAddressDraft&Do=Start&Field=", ann_).status, 302);
  ASSERT_EQ(Post("page=QVAddressDraft&Do=Add&Users=" + std::to_string(bob_id_), ann_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVMailCompose&AddressDraft=1", ann_).body,
                       "name=\"To\" type=\"text\" value=\"&quot;Bob Baker&quot; &lt;bob@example.jp&gt;\""));
}

TEST_F(AddressPagesTest, ARefusedImportListsItsRowsAndKeepsNothing) {
  const std::string before = AddressDatabase();
  const Response stored = Upload({{"page", "QVAddressImport"}, {"Do", "Upload"}},
                                 {"File", "cards.csv", "text/csv", "h1,h2\nOka,Rin\n,,Sales\nKita,Yu\n"},
                                 ann_);
  ASSERT_EQ(stored.status, 302) << stored.body;
  EXPECT_TRUE(Contains(Get("page=QVAddressImport&Step=2", ann_).body, "<li>Oka</li>"));
  const Response refused = Post("page=QVAddressImport&Do=Import&ItemName=1", ann_);
  EXPECT_EQ(ErrorCode(refused), "15110");
  EXPECT_TRUE(Contains(refused.body, "<td class=\"num\">3</td><td class=\"num\">15215</td>"))
      << refused.body;
  EXPECT_EQ(AddressDatabase(), before);
}

// Ticked cards go into one of the user's groups at once; a card is in one
// group of the user at most, and "no group" takes them out of every one.
TEST_F(AddressPagesTest, TickedCardsMoveIntoAGroupTogether) {
  const Response clients = Post("page=QVAddressGroups&Do=Add&Name=Clients", ann_);
  const Response friends = Post("page=QVAddressGroups&Do=Add&Name=Friends", ann_);
  ASSERT_EQ(clients.status, 302);
  ASSERT_EQ(friends.status, 302);
  const std::string clients_id = LastId(clients.Header("Location"));
  const std::string friends_id = LastId(friends.Header("Location"));
  const std::string form = Get("page=AddressIndex", ann_).body;
  EXPECT_TRUE(Contains(form, "<option value=\"" + friends_id + "\">Friends</option>")) << form;
  EXPECT_TRUE(Contains(form, "name=\"Do\" value=\"Group\""));
  const auto group = [&](const std::string& id) {
    return Get("page=AddressIndex&GID=" + id, ann_).body;
  };

  const Response moved = Post("page=AddressIndex&Do=Group&Group=" + clients_id + "&Persons=" +
                                  private_ + "&Persons=" + shared_,
                              ann_);
  ASSERT_EQ(moved.status, 302) << moved.body;
  EXPECT_TRUE(moved.Header("Location").ends_with("page=AddressIndex&GID=" + clients_id));
  EXPECT_TRUE(Contains(group(clients_id), "ID=" + private_ + "\""));
  EXPECT_TRUE(Contains(group(clients_id), "ID=" + shared_ + "\""));

  ASSERT_EQ(Post("page=AddressIndex&Do=Group&Group=" + friends_id + "&Persons=" + shared_, ann_)
                .status,
            302);
  EXPECT_TRUE(Contains(group(clients_id), "ID=" + private_ + "\""));
  EXPECT_FALSE(Contains(group(clients_id), "ID=" + shared_ + "\""));
  EXPECT_TRUE(Contains(group(friends_id), "ID=" + shared_ + "\""));

  ASSERT_EQ(Post("page=AddressIndex&Do=Group&Group=0&Persons=" + private_, ann_).status, 302);
  EXPECT_TRUE(Contains(group(clients_id), "id=\"no-persons\""));
  EXPECT_EQ(ErrorCode(Post("page=AddressIndex&Do=Group&Group=" + clients_id + "&Persons=999999",
                           ann_)),
            "501");
}

}  // namespace
