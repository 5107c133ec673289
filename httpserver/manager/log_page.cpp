/*
 * Edits the three log settings through copies taken in the constructor. DoDataExchange moves
 * values between these copies and the controls, and OnApply writes them to the shared settings and
 * then calls on the sheet. The format line is display only and follows the split-by-date box.
 */
#include "httpserver/manager/log_page.h"

#include "httpserver/manager/manager_app.h"
#include "httpserver/manager/manager_resources.h"
#include "httpserver/manager/manager_sheet.h"

using platform::ControlKind;
using platform::DialogControl;
using platform::Notification;

CLogPage::CLogPage(CManagerApp& app)
    : CManagerPage(app, kLogPageId, "Log"),
      log_(app.settings().log() ? 1 : 0),
      log_daily_(app.settings().log_daily() ? 1 : 0),
      log_dir_(app.settings().log_dir()) {
  AddControl(DialogControl::kNoId, ControlKind::kGroupBox, "", {1, 1, 58, 11});
  AddControl(kLogCheck, ControlKind::kCheckBox, "Save Log", {3, 2, 30, 1});
  AddControl(kDailyCheck, ControlKind::kCheckBox, "Split Log files by Date", {3, 3, 30, 1});
  AddControl(DialogControl::kNoId, ControlKind::kStatic, "Log File Directory", {3, 5, 30, 1});
  AddControl(kLogDirEdit, ControlKind::kEdit, "", {3, 6, 54, 1});
  AddControl(DialogControl::kNoId, ControlKind::kStatic, "Log File Format", {3, 8, 30, 1});
  AddControl(kFormatText, ControlKind::kStatic, LoadManagerString(kIdsDailyLogFile),
             {3, 9, 30, 1});

  OnNotify(kLogCheck, Notification::kClicked, [this] { OnModified(); });
  OnNotify(kDailyCheck, Notification::kClicked, [this] { OnSplitByDate(); });
  OnNotify(kLogDirEdit, Notification::kTextChanged, [this] { OnModified(); });
}

bool CLogPage::OnInitDialog() {
  CManagerPage::OnInitDialog();
  // The constructor gave the format line the daily text, which is wrong when the loaded setting is
  // a single file.
  ShowLogFileFormat(log_daily_ != 0);
  return true;
}

void CLogPage::DoDataExchange(platform::DataExchange& exchange) {
  exchange.Check(kLogCheck, log_);
  exchange.Check(kDailyCheck, log_daily_);
  exchange.Text(kLogDirEdit, log_dir_);
}

void CLogPage::OnSplitByDate() {
  OnModified();
  // Asks the box itself, because log_daily_ changes only in DoDataExchange and may still hold the
  // state before the click.
  ShowLogFileFormat(IsItemChecked(kDailyCheck));
}

void CLogPage::ShowLogFileFormat(bool daily) {
  SetItemText(kFormatText, LoadManagerString(daily ? kIdsDailyLogFile : kIdsSingleLogFile));
}

bool CLogPage::OnApply() {
  CServerSettings& settings = app().settings();
  settings.set_log(log_ != 0);
  settings.set_log_daily(log_daily_ != 0);
  settings.set_log_dir(log_dir_);
  // The flag must be down before ApplyAll, or this page would still count as not applied.
  set_page_modified(false);
  if (CManagerSheet* sheet = manager_sheet()) sheet->ApplyAll();
  return true;
}
