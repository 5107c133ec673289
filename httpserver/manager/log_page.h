// Page 129: whether the server writes an access log, one file a day or one
// file, and the directory of the log files.
#ifndef HTTPSERVER_MANAGER_LOG_PAGE_H_
#define HTTPSERVER_MANAGER_LOG_PAGE_H_

#include <string>

#include "httpserver/manager/manager_page.h"

class CLogPage : public CManagerPage {
 public:
  static constexpr int kLogCheck = 1003;
  static constexpr int kLogDirEdit = 1004;
  static constexpr int kDailyCheck = 1007;
  static constexpr int kFormatText = 1008;

  explicit CLogPage(CManagerApp& app);

  // Check box 1007.
  void OnSplitByDate();
  // Shows the file name form of one file a day or of one file.
  void ShowLogFileFormat(bool daily);

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange& exchange) override;

 private:
  int log_;
  int log_daily_;
  std::string log_dir_;
};

#endif  // HTTPSERVER_MANAGER_LOG_PAGE_H_
