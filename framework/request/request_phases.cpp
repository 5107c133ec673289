// The request run, phase by phase: this list is the whole run, from the
// instance's settings to the answer. The steps the phases call are in
// cgi_request_run.cpp (the request layer) and in the later layers, which
// add their own phases (AddRequestPhases).
#include "framework/request/request_phases.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "framework/cgi/request_origin.h"
#include "framework/files/database_entry.h"
#include "framework/files/database_files.h"
#include "framework/files/error_log.h"
#include "framework/formats/file_encoding.h"
#include "framework/request/cgi_application.h"
#include "framework/request/request_context.h"
#include "platform/files/standard_output.h"
#include "platform/process/signals.h"
#include "store/objects/object_database.h"

namespace {

std::string JoinedTexts(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : "; ") + text;
  return joined;
}

// The office read while the request was prepared (its user's zone and
// locale) serves a GET that only reads it, which saves opening it twice; a
// request that may write it opens it afresh in the mode it asks for.
void ReleasePreparedOffice(CRequestContext& root, bool post) {
  CDatabaseEntry* office = root.GetDatabaseEntry("Office");
  if (office == nullptr) {
    if (CObjectDatabase* database = root.GetDatabase("Office")) database->Close();
    return;
  }
  if (post || office->open_mode != CDatabaseEntry::kReadOnly ||
      office->database.GetMode() != CObjectDatabase::kModeReadOnly) {
    office->database.Close();
  }
}

size_t PhaseIndex(const std::vector<CRequestPhase>& phases, const std::string& name) {
  for (size_t i = 0; i < phases.size(); ++i) {
    if (phases[i].name == name) return i;
  }
  return phases.size();
}

}  // namespace

void CRequestPhaseList::Add(const std::string& name, std::function<bool()> run) {
  phases_.push_back({name, false, std::move(run)});
}

void CRequestPhaseList::AddPage(const std::string& name, std::function<bool()> run) {
  phases_.push_back({name, true, std::move(run)});
}

void CRequestPhaseList::AddAfter(const std::string& after, const std::string& name,
                                 std::function<bool()> run) {
  const size_t at = PhaseIndex(phases_, after);
  const bool page = at < phases_.size() && phases_[at].page;
  const size_t position = at < phases_.size() ? at + 1 : phases_.size();
  phases_.insert(phases_.begin() + static_cast<std::ptrdiff_t>(position),
                 {name, page, std::move(run)});
}

const CRequestPhase* CRequestPhaseList::Find(const std::string& name) const {
  const size_t at = PhaseIndex(phases_, name);
  return at < phases_.size() ? &phases_[at] : nullptr;
}

void CCgiApplication::ListRequestPhases(CRequestPhaseList& run) {
  run.Add("start", [this] {
    StartRun();
    return true;
  });
  run.Add("settings", [this] {
    if (!settings_.unknown_keys.empty()) {
      LogRequestProblem(root_->GetFilePaths(), JoinedTexts(settings_.unknown_keys));
    }
    // The office does not run on a default where the administrator typed
    // a value.
    if (settings_.problems.empty()) return true;
    RefuseForSettings(JoinedTexts(settings_.problems));
    return false;
  });
  run.Add("origin", [this] {
    if (!IsCrossSiteRequest(request_)) return true;
    RefuseCrossSiteRequest();
    return false;
  });
  run.Add("prepare", [this] {
    try {
      PrepareRequest();
    } catch (int code) {
      // A database held past the wait limit: the request cannot know its
      // user, and going on would wait again for each database the page
      // opens. An office database that cannot be opened leaves it knowing
      // nobody either: the page would run for no one and show nothing.
      if (code == kErrorDatabaseBusy || code == kErrorDatabaseUnusable ||
          code == kErrorDatabaseRestorable) {
        root_->SetRequestTime();
        ShowErrorCode(code);
        CloseRequest();
        return false;
      }
      // Otherwise the request goes on with whatever zone, locale and user
      // were set.
    }
    return true;
  });
  // The later layers' request flags follow "prepare".
  run.Add("release office", [this] {
    ReleasePreparedOffice(*root_, post_ != 0);
    root_->SetRequestTime();
    return true;
  });
  // Failures from here to the commit become the error page.
  run.AddPage("maintenance", [this] {
    CheckMaintenance();
    return true;
  });
  run.AddPage("system command", [this] {
    RunSystemCommand();
    return true;
  });
  run.AddPage("method and uploads", [this] { return CheckMethodAndUploads(); });
  run.AddPage("page name", [this] {
    ReadPageName();
    ApplyUserSettings();
    return true;
  });
  // The office layer's form token is checked after "page name".
  run.AddPage("page", [this] {
    if (!RunTemplate(page_name_.empty() ? nullptr : page_name_.c_str())) {
      // No such page: a link checker, a proxy or a script must not take
      // the answer for one.
      page_not_found_ = header_written_ == 0;
      WriteHtmlHeader();
      WriteTemplateNotFound(page_name_);
    }
    EndDownload();
    return true;
  });
  // The office layer keeps the form token after "page", the groupware
  // layer then stamps the access time.
  run.AddPage("commit", [this] {
    // A commit once begun runs to its end.
    platform::IgnoreTermination();
    CommitRequest();
    return true;
  });
  run.Add("close", [this] {
    CloseRequest();
    return true;
  });
  run.Add("answer", [this] {
    if (header_written_ == 0 && (post_ != 0 || !redirect_target_.empty())) {
      WriteRedirect();
    } else if (header_written_ == 0) {
      // A page that wrote nothing: an empty page rather than no answer.
      WriteHeader(nullptr);
    }
    return true;
  });
  AddRequestPhases(run);
}

void CCgiApplication::RunHeld() {
  CRequestPhaseList run;
  ListRequestPhases(run);
  const std::vector<CRequestPhase>& phases = run.phases();
  for (size_t i = 0; i < phases.size();) {
    if (!phases[i].page) {
      if (!phases[i].run()) return;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < phases.size() && phases[end].page) ++end;
    if (!RunPagePhases(phases, i, end)) return;
    i = end;
  }
}
