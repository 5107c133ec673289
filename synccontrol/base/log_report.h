// The log reports of the sync control: one line for every contact or
// calendar entry a sync run added, updated or deleted on the server or in
// the desktop PIM, or could not sync, and the HTML fragments the page shows
// of them (a summary of counts, and the detail lines in pages).
//
// Two reports exist per process, the address report and the schedule
// report. A report owns copies of the nodes it is given. The fragments are
// UTF-8; their headers and row labels are empty SPAN elements with fixed
// IDs that the page fills with its own texts. Nothing here raises.
#ifndef SYNCCONTROL_BASE_LOG_REPORT_H_
#define SYNCCONTROL_BASE_LOG_REPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace synccontrol {

inline constexpr int32_t kAddressLogKind = 1;
inline constexpr int32_t kScheduleLogKind = 2;
inline constexpr int32_t kServerSide = 1;
inline constexpr int32_t kOutlookSide = 2;
inline constexpr int kAddedAction = 1;
inline constexpr int kUpdatedAction = 2;
inline constexpr int kDeletedAction = 3;
inline constexpr int kExceptionAction = 4;

class CLogReportNode {
 public:
  virtual ~CLogReportNode() = default;
  // One HTML row of the line for the action of the list that holds it.
  virtual std::string RenderRow(int action) const = 0;

  // The image property's value for the kind, side and action, or " " where
  // the table has none.
  static std::string GetImageUrl(int32_t kind, int32_t side, int action);

  int32_t server_id = 0;  // 0 for a record the server has not numbered yet
  int32_t local_id = 0;
  int32_t kind = 0;
  int32_t side = 0;

 protected:
  CLogReportNode(int32_t server, int32_t local, int32_t node_kind, int32_t node_side)
      : server_id(server), local_id(local), kind(node_kind), side(node_side) {}
  // The first cell: the image, when the side is known.
  std::string ImageCell(int action) const;
};

class CLogReportAddressNode : public CLogReportNode {
 public:
  CLogReportAddressNode(int32_t server, int32_t local, std::string first, std::string last,
                        std::string mail_address, int32_t node_side);
  std::string RenderRow(int action) const override;
  void CopyFrom(const CLogReportAddressNode& other);

  std::string first_name;
  std::string last_name;
  std::string mail;
};

class CLogReportScheduleNode : public CLogReportNode {
 public:
  CLogReportScheduleNode(int32_t server, int32_t local, std::string kind, std::string start,
                         std::string end, std::string subject, int32_t node_side);
  std::string RenderRow(int action) const override;
  void CopyFrom(const CLogReportScheduleNode& other);

  std::string kind_text;  // "Recurring", "Non-Recurring" or "All Day"
  std::string start_text;
  std::string end_text;
  std::string title;
};

class CLogReport {
 public:
  CLogReport() = default;
  virtual ~CLogReport() = default;
  CLogReport(const CLogReport&) = delete;
  CLogReport& operator=(const CLogReport&) = delete;

  static CLogReport& GetAddressReport();
  static CLogReport& GetScheduleReport();

  // Drops every line; the rendered lines and the paging stay until the next
  // count.
  void Reset();
  // A copy of the node goes into the list; a node of another kind than 1
  // or 2 is not added.
  void AddAdded(const CLogReportNode& node);
  void AddUpdated(const CLogReportNode& node);
  void AddDeleted(const CLogReportNode& node);
  void AddException(const CLogReportNode& node);

  std::string GetAddressSummary() const;
  std::string GetScheduleSummary() const;

  // Render the detail lines anew, start the paging and answer their number.
  int32_t GetTotalAddressDetailLogCount();
  int32_t GetTotalScheduleDetailLogCount();

  std::string GetNextAddressDetailLogReport();
  std::string GetPrevAddressDetailLogReport();
  std::string GetNextScheduleDetailLogReport();
  std::string GetPrevScheduleDetailLogReport();
  bool HasNextAddressDetailLogReport() const;
  bool HasPrevAddressDetailLogReport() const;
  bool HasNextScheduleDetailLogReport() const;
  bool HasPrevScheduleDetailLogReport() const;

  // Lines per detail page; 0 or less restores the default of 50.
  void SetIterationLimit(int32_t limit);
  int32_t page_size() const { return page_size_; }

  // 1 one page, 2 at the first page, 3 at the last, 4 between, 5 no page.
  enum PagingState : int32_t { kOnePage = 1, kFirstPage = 2, kLastPage = 3, kBetween = 4, kNoPage = 5 };
  int32_t address_state() const { return address_state_; }
  int32_t schedule_state() const { return schedule_state_; }

 private:
  using NodeList = std::vector<std::unique_ptr<CLogReportNode>>;
  static void AddCopy(NodeList& list, const CLogReportNode& node);
  // Server and desktop counts of one kind in one list.
  static void Count(const NodeList& list, int32_t kind, int32_t* server, int32_t* outlook);
  std::string SummaryRow(const NodeList& list, int32_t kind, const char* label, bool last) const;
  std::string Page(const std::vector<std::string>& lines, int32_t& state, bool next, const char* header_id,
                   int header_count);

  NodeList added_, updated_, deleted_, exception_;
  std::vector<std::string> address_lines_;
  std::vector<std::string> schedule_lines_;
  int32_t last_shown_ = 0;
  int32_t first_shown_ = 0;
  int32_t address_state_ = kNoPage;
  int32_t schedule_state_ = kNoPage;
  int32_t page_size_ = 0;
  int32_t default_page_size_ = 50;
  // Whether a page was shown since the count: with one line per page the
  // last shown index 0 cannot tell the first page from none.
  bool page_shown_ = false;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_LOG_REPORT_H_
