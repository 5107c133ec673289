// TSyncCoordinator: what the address and the calendar sync coordinators
// share, over their interface (If), the desktop store (OutlookStore) and the
// server store (ServerStore): owning both stores, the PIM connected for the
// coordinator's life, a run's frame and the order of a two-way merge. Each
// side derives from it and supplies the steps, whether its desktop folder
// can be read, and how the ids given out in a failed run are taken back.
#ifndef SYNCCONTROL_BASE_SYNC_COORDINATOR_BASE_H_
#define SYNCCONTROL_BASE_SYNC_COORDINATOR_BASE_H_

#include <functional>
#include <memory>
#include <utility>

#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/com_types.h"

namespace synccontrol {

template <class If, class OutlookStore, class ServerStore>
class TSyncCoordinator : public If {
 public:
  // Disconnects the PIM, ignoring a failure.
  ~TSyncCoordinator() override {
    try {
      outlook_store_->Close();
    } catch (...) {
    }
  }
  TSyncCoordinator(const TSyncCoordinator&) = delete;
  TSyncCoordinator& operator=(const TSyncCoordinator&) = delete;

  OutlookStore* GetOutlookStore() { return outlook_store_.get(); }
  ServerStore* GetServerStore() { return server_store_.get(); }

  // The two-way merge: the server's relations and timestamp to the desktop,
  // both sides' classifications, the conflicts, then the server's added,
  // updated and deleted records and the desktop's, each a step of its own.
  void MergeBothWays() {
    OutlookStore* outlook = GetOutlookStore();
    ServerStore* server = GetServerStore();
    RunStep([&] {
      outlook->SetServerToLocalMap(server->GetServerToLocalMap());
      outlook->SetLocalToServerMap(server->GetLocalToServerMap());
      outlook->SetTimestamp(server->GetTimestamp());
    });
    RunStep([&] { ClassifyOutlookChanges(); });
    RunStep([&] { server->ClassifyChanges(); });
    RunStep([&] { ResolveConflicts(); });
    RunStep([&] { ApplyServerAdded(); });
    RunStep([&] { ApplyServerUpdated(); });
    RunStep([&] { ApplyServerDeleted(); });
    RunStep([&] { ApplyOutlookAdded(); });
    RunStep([&] { ApplyOutlookUpdated(); });
    RunStep([&] { ApplyOutlookDeleted(); });
  }
  // The steps of the merge. Each catches and reports its own failures.
  virtual void ResolveConflicts() = 0;
  virtual void ApplyServerAdded() = 0;
  virtual void ApplyServerUpdated() = 0;
  virtual void ApplyServerDeleted() = 0;
  virtual void ApplyOutlookAdded() = 0;
  virtual void ApplyOutlookUpdated() = 0;
  virtual void ApplyOutlookDeleted() = 0;

 protected:
  // Owns the stores it is given, or makes them; then connects the PIM (a
  // failed connect shows as a desktop folder that does not open at the
  // first run).
  TSyncCoordinator(std::unique_ptr<OutlookStore> outlook_store, std::unique_ptr<ServerStore> server_store)
      : outlook_store_(outlook_store ? std::move(outlook_store) : std::make_unique<OutlookStore>()),
        server_store_(server_store ? std::move(server_store) : std::make_unique<ServerStore>()) {
    outlook_store_->Open();
  }

  // Open and Load, the direction's steps, Commit and Close; when the
  // commit fails, the run's ids are taken back and its answer is the
  // commit's.
  HRESULT Run(const std::function<void()>& steps) {
    ServerStore* server = GetServerStore();
    BeginRun();
    HRESULT result = E_FAIL;
    try {
      server->Open();
      // Nothing is deleted or uploaded on the strength of lists that did
      // not load, nor against a desktop folder that cannot be read.
      const bool ready = Succeeded(server->Load()) && server->IsLoaded() && OutlookReady();
      if (ready) {
        steps();
        const HRESULT committed = server->Commit();
        // The server never related the ids the run gave out.
        if (!Succeeded(committed)) RevokeAssignedIds();
        result = server->Close();
        if (!Succeeded(committed)) result = committed;
      } else {
        server->Close();
      }
    } catch (...) {
      ReportCurrentException();
      result = E_FAIL;
      try {
        server->Close();
      } catch (...) {
        ReportCurrentException();
      }
    }
    EndRun();
    return result;
  }

  virtual void BeginRun() {}
  virtual void EndRun() {}
  // Whether the desktop folder of the side can be read.
  virtual bool OutlookReady() = 0;
  virtual void ClassifyOutlookChanges() { GetOutlookStore()->ClassifyChanges(); }
  // Gives back the ids the run gave out.
  virtual void RevokeAssignedIds() = 0;

 private:
  std::unique_ptr<OutlookStore> outlook_store_;
  std::unique_ptr<ServerStore> server_store_;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_SYNC_COORDINATOR_BASE_H_
