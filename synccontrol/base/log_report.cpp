/*
 * Collects what a sync run did and renders it as HTML tables. Added nodes are copied into one list
 * per action; the summaries count these lists directly, while the detail pages are cut from rows
 * that a GetTotal...DetailLogCount call renders beforehand. That call also sets the paging state,
 * so it has to precede the Next and Prev calls and be repeated after nodes are added. Addresses
 * and schedules have their own rows and state, but within one report they share the shown indexes
 * and page_shown_, so a report can page through only one kind at a time.
 */
#include "synccontrol/base/log_report.h"

#include "synccontrol/base/activex_input_parameters.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/sync_constants.h"

namespace synccontrol {
namespace {

// The image property of each kind, side and action; none where the table
// of the report has a blank.
const InputProperty* ImageProperty(int32_t kind, int32_t side, int action) {
  // Indexed by kind, side and action, each less 1: kind 2, side 1, action 4 reads
  // kImages[1][0][3], the kQuorvaneScheduleExceptionImage entry. The order of the entries
  // therefore has to follow the numbers of the constants in the header.
  static constexpr InputProperty kImages[2][2][4] = {
      {{InputProperty::kQuorvaneAddressAddedImage, InputProperty::kQuorvaneAddressUpdatedImage,
        InputProperty::kQuorvaneAddressDeletedImage, InputProperty::kServerUrl},
       {InputProperty::kOutlookAddressAddedImage, InputProperty::kOutlookAddressUpdatedImage,
        InputProperty::kOutlookAddressDeletedImage, InputProperty::kServerUrl}},
      {{InputProperty::kQuorvaneScheduleAddedImage, InputProperty::kQuorvaneScheduleUpdatedImage,
        InputProperty::kQuorvaneScheduleDeletedImage, InputProperty::kQuorvaneScheduleExceptionImage},
       {InputProperty::kOutlookScheduleAddedImage, InputProperty::kOutlookScheduleUpdatedImage,
        InputProperty::kOutlookScheduleDeletedImage, InputProperty::kOutlookScheduleExceptionImage}}};
  if (kind < 1 || kind > 2 || side < 1 || side > 2 || action < 1 || action > 4) return nullptr;
  // An address line has no exception image (the slot above is a filler).
  if (kind == kAddressLogKind && action == kExceptionAction) return nullptr;
  // The table is static, so the pointer stays valid after the return.
  return &kImages[kind - 1][side - 1][action - 1];
}

// UTF-8 checked, then escaped when asked; a text that fails is empty.
std::string CellText(const std::string& text, bool escape) {
  std::string checked;
  if (!Utf8ToAnsi(text, &checked)) return {};
  if (!escape) return checked;
  std::string escaped;
  EscapeHtmlText(checked, &escaped);
  return escaped;
}

// Server number first: server id 0 and local id 17 give "0/17".
std::string IdCell(int32_t server_id, int32_t local_id) {
  return "<TD CLASS=\"listcell\">" + std::to_string(server_id) + "/" + std::to_string(local_id) + "</TD>";
}

// The trailing &nbsp; keeps the cell from being empty when the text is.
std::string TextCell(const std::string& text) { return "<TD CLASS=\"listcell\">" + text + "&nbsp;</TD>"; }

// Opens the table and leaves it open; Page adds the rows and the closing tag. The IDs count from
// 1, so "ABDetailsHeader" with 5 gives ABDetailsHeader1 to ABDetailsHeader5, the first one in
// bold.
std::string DetailHeader(const char* header_id, int header_count) {
  std::string header = std::string("<TABLE CLASS=\"resultstable\"><TR><TD CLASS=\"table_hd\"><B><SPAN ID=\"") +
                       header_id + "1\">&nbsp;</SPAN></B></TD>";
  for (int k = 2; k <= header_count; ++k) {
    header += std::string("<TD CLASS=\"table_hd\"><SPAN ID=\"") + header_id + std::to_string(k) +
              "\">&nbsp;</SPAN></TD>";
  }
  return header + "</TR>";
}

// Three columns, matching the label, server count and desktop count that SummaryRow writes.
std::string SummaryHeader(const char* prefix) {
  return std::string("<TR><TD CLASS=\"table_hd\"><B><SPAN ID=\"") + prefix +
         "SummaryHeader1\">&nbsp;</SPAN></B></TD><TD CLASS=\"table_hd\"><SPAN ID=\"" + prefix +
         "SummaryHeader2\">&nbsp;</SPAN></TD><TD CLASS=\"table_hd\"><SPAN ID=\"" + prefix +
         "SummaryHeader3\">&nbsp;</SPAN></TD></TR>";
}

}  // namespace

std::string CLogReportNode::GetImageUrl(int32_t kind, int32_t side, int action) {
  const InputProperty* property = ImageProperty(kind, side, action);
  if (property == nullptr) return " ";
  return CActivexInputParameters::GetInstance().Get(*property);
}

// Opens the row that RenderRow closes. For a side other than server or desktop the cell stays
// empty but is still written, so the later columns keep their places.
std::string CLogReportNode::ImageCell(int action) const {
  std::string cell = "<TR><TD CLASS=\"listcell1\">";
  if (side == kServerSide || side == kOutlookSide) cell += GetImageUrl(kind, side, action);
  return cell + "</TD>";
}

CLogReportAddressNode::CLogReportAddressNode(int32_t server, int32_t local, std::string first, std::string last,
                                             std::string mail_address, int32_t node_side)
    : CLogReportNode(server, local, kAddressLogKind, node_side),
      first_name(std::move(first)),
      last_name(std::move(last)),
      mail(std::move(mail_address)) {}

// Assigns the whole node, the ids, kind and side of the base class included; AddCopy relies on
// this to fill its blank nodes.
void CLogReportAddressNode::CopyFrom(const CLogReportAddressNode& other) { *this = other; }

std::string CLogReportAddressNode::RenderRow(int action) const {
  return ImageCell(action) + IdCell(server_id, local_id) + TextCell(CellText(first_name, true)) +
         TextCell(CellText(last_name, true)) + TextCell(CellText(mail, true)) + "</TR>";
}

CLogReportScheduleNode::CLogReportScheduleNode(int32_t server, int32_t local, std::string kind, std::string start,
                                               std::string end, std::string subject, int32_t node_side)
    : CLogReportNode(server, local, kScheduleLogKind, node_side),
      kind_text(std::move(kind)),
      start_text(std::move(start)),
      end_text(std::move(end)),
      title(std::move(subject)) {}

void CLogReportScheduleNode::CopyFrom(const CLogReportScheduleNode& other) { *this = other; }

std::string CLogReportScheduleNode::RenderRow(int action) const {
  // The cell holds a digit instead of the kind's text: 1 recurring, 2 all day, 3 non-recurring.
  // Another text leaves the digit out, and the cell has only its &nbsp;.
  std::string kind_digit;
  if (kind_text == kRecurringText) {
    kind_digit = "1";
  } else if (kind_text == kAllDayText) {
    kind_digit = "2";
  } else if (kind_text == kNonRecurringText) {
    kind_digit = "3";
  }
  return ImageCell(action) + IdCell(server_id, local_id) + TextCell(kind_digit) +
         TextCell(CellText(start_text, false)) + TextCell(CellText(end_text, false)) +
         TextCell(CellText(title, true)) + "</TR>";
}

CLogReport& CLogReport::GetAddressReport() {
  static CLogReport report;
  return report;
}

// A separate object from the address report, so paging in one does not move the indexes of the
// other.
CLogReport& CLogReport::GetScheduleReport() {
  static CLogReport report;
  return report;
}

void CLogReport::Reset() {
  added_.clear();
  updated_.clear();
  deleted_.clear();
  exception_.clear();
}

// The kind field picks the branch and the cast checks that the node really has that type; when the
// two disagree, nothing is added. The blank node is built only to be overwritten by CopyFrom.
void CLogReport::AddCopy(NodeList& list, const CLogReportNode& node) {
  if (node.kind == kAddressLogKind) {
    if (const auto* address = dynamic_cast<const CLogReportAddressNode*>(&node)) {
      auto copy = std::make_unique<CLogReportAddressNode>(0, 0, "", "", "", 0);
      copy->CopyFrom(*address);
      list.push_back(std::move(copy));
    }
  } else if (node.kind == kScheduleLogKind) {
    if (const auto* schedule = dynamic_cast<const CLogReportScheduleNode*>(&node)) {
      auto copy = std::make_unique<CLogReportScheduleNode>(0, 0, "", "", "", "", 0);
      copy->CopyFrom(*schedule);
      list.push_back(std::move(copy));
    }
  }
}

void CLogReport::AddAdded(const CLogReportNode& node) { AddCopy(added_, node); }
void CLogReport::AddUpdated(const CLogReportNode& node) { AddCopy(updated_, node); }
void CLogReport::AddDeleted(const CLogReportNode& node) { AddCopy(deleted_, node); }
void CLogReport::AddException(const CLogReportNode& node) { AddCopy(exception_, node); }

// A node whose side is neither of the two is counted in neither total, though it still gets a
// detail row. The detail count can therefore be higher than the sum of the summary's numbers.
void CLogReport::Count(const NodeList& list, int32_t kind, int32_t* server, int32_t* outlook) {
  *server = 0;
  *outlook = 0;
  for (const auto& node : list) {
    if (node->kind != kind) continue;
    if (node->side == kServerSide) ++*server;
    if (node->side == kOutlookSide) ++*outlook;
  }
}

// The row with last set also closes the table that the summary method opened, so it has to be the
// final one.
std::string CLogReport::SummaryRow(const NodeList& list, int32_t kind, const char* label, bool last) const {
  int32_t server = 0, outlook = 0;
  Count(list, kind, &server, &outlook);
  return std::string("<TR><TD CLASS=\"listcell1\"><SPAN ID=\"") + label +
         "\">&nbsp;</SPAN></TD><TD CLASS=\"listcell\">" + std::to_string(server) +
         "</TD><TD CLASS=\"listcell\">" + std::to_string(outlook) + (last ? "</TD></TR></TABLE>" : "</TD></TR>");
}

// Exceptions have no row here, and the address detail count skips their list as well.
std::string CLogReport::GetAddressSummary() const {
  return " <TABLE CLASS=\"resultstable\">" + SummaryHeader("AB") +
         SummaryRow(added_, kAddressLogKind, "ABSummaryLabel1", false) +
         SummaryRow(updated_, kAddressLogKind, "ABSummaryLabel2", false) +
         SummaryRow(deleted_, kAddressLogKind, "ABSummaryLabel3", true);
}

std::string CLogReport::GetScheduleSummary() const {
  return "<TABLE CLASS=\"resultstable\">" + SummaryHeader("SC") +
         SummaryRow(added_, kScheduleLogKind, "SCSummaryLabel1", false) +
         SummaryRow(updated_, kScheduleLogKind, "SCSummaryLabel2", false) +
         SummaryRow(deleted_, kScheduleLogKind, "SCSummaryLabel3", false) +
         SummaryRow(exception_, kScheduleLogKind, "SCSummaryLabel4", true);
}

int32_t CLogReport::GetTotalAddressDetailLogCount() {
  last_shown_ = 0;
  page_shown_ = false;
  address_lines_.clear();
  // The order follows the action numbers, since the loop reads lists[action - 1] and hands the
  // same action to RenderRow for the image.
  const NodeList* lists[] = {&added_, &updated_, &deleted_};
  for (int action = kAddedAction; action <= kDeletedAction; ++action) {
    for (const auto& node : *lists[action - 1]) {
      if (node->kind == kAddressLogKind) address_lines_.push_back(node->RenderRow(action));
    }
  }
  const auto count = static_cast<int32_t>(address_lines_.size());
  // With a page size of 50, 50 rows make one page and 51 start at kFirstPage. No rows at all also
  // count as one page, which then shows just the header.
  address_state_ = count <= page_size_ ? kOnePage : kFirstPage;
  return count;
}

int32_t CLogReport::GetTotalScheduleDetailLogCount() {
  last_shown_ = 0;
  page_shown_ = false;
  schedule_lines_.clear();
  const NodeList* lists[] = {&added_, &updated_, &deleted_, &exception_};
  for (int action = kAddedAction; action <= kExceptionAction; ++action) {
    for (const auto& node : *lists[action - 1]) {
      if (node->kind == kScheduleLogKind) schedule_lines_.push_back(node->RenderRow(action));
    }
  }
  const auto count = static_cast<int32_t>(schedule_lines_.size());
  schedule_state_ = count <= page_size_ ? kOnePage : kFirstPage;
  return count;
}

// Moves the shown range according to the state, then renders it. With 120 lines and a page size of
// 50, Next shows 0-49, then 50-99, then 70-119: the last page is filled up backwards and repeats
// lines. Prev from there shows 20-69, then 0-49. Only kBetween looks at next; the first page leads
// forward and the last page back whichever call is made, so callers should ask the HasNext and
// HasPrev methods first.
std::string CLogReport::Page(const std::vector<std::string>& lines, int32_t& state, bool next,
                             const char* header_id, int header_count) {
  const auto n = static_cast<int32_t>(lines.size());
  const int32_t p = page_size_;
  // References to the members, so every change below is kept for the next call.
  int32_t& f = first_shown_;
  int32_t& l = last_shown_;
  bool show = true;
  auto first_page = [&] {
    f = 0;
    l = p - 1;
    state = kFirstPage;
  };
  auto last_page = [&] {
    f = n - p;
    l = n - 1;
    state = kLastPage;
  };
  switch (state) {
    case kOnePage:
      f = 0;
      l = n - 1;
      break;
    case kFirstPage:
      if (n - l > p) {
        // The first call after a count shows the first page and stays in kFirstPage; only the call
        // after it moves on.
        if (!page_shown_) {
          first_page();
        } else if (l < 0) {
          // Reached with a page size of 0, its value until SetIterationLimit is called: the first
          // page then runs from 0 to -1 and has no rows, and the next call ends in kNoPage.
          show = false;
          state = kNoPage;
        } else {
          f = l + 1;
          l = l + p;
          state = kBetween;
        }
      } else {
        last_page();
      }
      break;
    case kLastPage:
      if (f - p <= 0) {
        first_page();
      } else {
        l = f - 1;
        f = f - p;
        state = kBetween;
      }
      break;
    case kBetween:
      if (!next) {
        if (f - p < 1) {
          first_page();
        } else {
          l = f - 1;
          f = f - p;
        }
      } else if (l + p >= n) {
        last_page();
      } else {
        f = l + 1;
        l = l + p;
      }
      break;
    default:
      // kNoPage, which is also the state before any count: the answer is a table with only its
      // header.
      show = false;
      break;
  }
  std::string fragment = DetailHeader(header_id, header_count);
  if (show) {
    page_shown_ = true;
    for (int32_t i = f; i <= l; ++i) {
      // The check keeps the access inside the rows even when the indexes reach past them.
      if (i >= 0 && i < n) fragment += lines[static_cast<size_t>(i)];
    }
  }
  // All lines on one page leave both indexes at 0.
  if (state == kOnePage) f = l = 0;
  return fragment + "</TABLE>";
}

// The 5 headers match the cells of an address row: image, ids, first name, last name and mail.
// Schedule rows have 6.
std::string CLogReport::GetNextAddressDetailLogReport() {
  return Page(address_lines_, address_state_, true, "ABDetailsHeader", 5);
}
std::string CLogReport::GetPrevAddressDetailLogReport() {
  return Page(address_lines_, address_state_, false, "ABDetailsHeader", 5);
}
std::string CLogReport::GetNextScheduleDetailLogReport() {
  return Page(schedule_lines_, schedule_state_, true, "SCDetailsHeader", 6);
}
std::string CLogReport::GetPrevScheduleDetailLogReport() {
  return Page(schedule_lines_, schedule_state_, false, "SCDetailsHeader", 6);
}

// Goes by the state alone, so it is already true after a count of more than one page, before the
// first page has been fetched.
bool CLogReport::HasNextAddressDetailLogReport() const {
  return address_state_ == kFirstPage || address_state_ == kBetween;
}
bool CLogReport::HasPrevAddressDetailLogReport() const {
  return address_state_ == kLastPage || address_state_ == kBetween;
}
bool CLogReport::HasNextScheduleDetailLogReport() const {
  return schedule_state_ == kFirstPage || schedule_state_ == kBetween;
}
bool CLogReport::HasPrevScheduleDetailLogReport() const {
  return schedule_state_ == kLastPage || schedule_state_ == kBetween;
}

// Call this before the count. The count picks the starting state from the page size, while Page
// reads the size anew at each call, so a change in between leaves the two at odds.
void CLogReport::SetIterationLimit(int32_t limit) { page_size_ = limit > 0 ? limit : default_page_size_; }

}  // namespace synccontrol
