// What the address sync and the calendar sync do alike with the changes of
// the two sides: the server stores' classification of a download, and the
// two-way run's resolution of the items changed on both sides.
#ifndef SYNCCONTROL_BASE_SYNC_CHANGES_H_
#define SYNCCONTROL_BASE_SYNC_CHANGES_H_

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>

namespace synccontrol {

template <typename List>
bool HasValue(const List& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

template <typename List>
void EraseValue(List& list, int32_t value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// A server record without a relation is added, a related one stamped after
// the list's timestamp is updated (a stamp equal to it is no change: the
// relation time is the last sync's), and a related id that the download no
// longer holds is deleted.
template <class Record>
void ClassifyServerRecords(const std::map<int32_t, Record*>& records,
                           const std::map<int32_t, int32_t>& server_to_local, int32_t timestamp,
                           std::map<int32_t, Record*>* added, std::map<int32_t, Record*>* updated,
                           std::list<int32_t>* deleted_ids) {
  for (const auto& [id, record] : records) {
    if (server_to_local.find(id) == server_to_local.end()) {
      (*added)[id] = record;
    } else if (record->timestamp > timestamp) {
      (*updated)[id] = record;
    }
  }
  for (const auto& [server_id, local_id] : server_to_local) {
    if (records.find(server_id) == records.end()) deleted_ids->push_back(server_id);
  }
}

// Before either side's changes are applied: changed on both sides, the
// server's change wins (the desktop's is dropped); deleted on the desktop
// and changed on the server, the item comes back to the desktop as new and
// its relation goes (`remove_relation` with the server id); changed on the
// desktop and deleted on the server, the deletion wins (`delete_on_desktop`
// with the desktop item and the server id). A deletion on the server is no
// desktop deletion to send up any more.
template <class Record, class Item, class DesktopDeleted, class RemoveRelation,
          class DeleteOnDesktop>
void ResolveChangeConflicts(const std::map<int32_t, int32_t>& server_to_local,
                            std::map<int32_t, Record*>& server_updated,
                            std::map<int32_t, Record*>& server_added,
                            const std::list<int32_t>& server_deleted,
                            std::map<int32_t, Item>& desktop_updated,
                            DesktopDeleted& desktop_deleted, RemoveRelation remove_relation,
                            DeleteOnDesktop delete_on_desktop) {
  for (auto it = server_updated.begin(); it != server_updated.end();) {
    const auto relation = server_to_local.find(it->first);
    if (relation == server_to_local.end()) {
      ++it;
      continue;
    }
    const int32_t local_id = relation->second;
    desktop_updated.erase(local_id);
    if (HasValue(desktop_deleted, local_id)) {
      server_added[it->first] = it->second;
      remove_relation(it->first);
      EraseValue(desktop_deleted, local_id);
      it = server_updated.erase(it);
      continue;
    }
    ++it;
  }
  for (int32_t server_id : server_deleted) {
    const auto relation = server_to_local.find(server_id);
    if (relation == server_to_local.end()) continue;
    const int32_t local_id = relation->second;
    const auto updated = desktop_updated.find(local_id);
    if (updated != desktop_updated.end()) {
      Item item = updated->second;
      desktop_updated.erase(updated);
      delete_on_desktop(item, server_id);
    }
    EraseValue(desktop_deleted, local_id);
  }
}

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_SYNC_CHANGES_H_
