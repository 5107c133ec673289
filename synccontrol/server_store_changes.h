// The classification both server stores (addresses and calendar) make of
// the records a download brought, against the relations they hold: a
// record without a relation is added, a related one stamped after the
// list's timestamp is updated (a stamp equal to it is no change: the
// relation time is the last sync's), and a related id that the download no
// longer holds is deleted.
#ifndef SYNCCONTROL_SERVER_STORE_CHANGES_H_
#define SYNCCONTROL_SERVER_STORE_CHANGES_H_

#include <cstdint>
#include <list>
#include <map>

namespace synccontrol {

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

}  // namespace synccontrol

#endif  // SYNCCONTROL_SERVER_STORE_CHANGES_H_
