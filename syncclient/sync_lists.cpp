/*
 * Offers a session's address cards and schedule entries as two lists that hold no records
 * themselves. Each call looks up the session again, takes its address or calendar request and
 * passes the work on, so lists on the same session share records, changes and iteration positions.
 * The First, Find and relation count calls download what is not yet loaded; the Next calls, the
 * edits, the timestamp calls and Upload never do. A caller therefore starts with one of the
 * loading calls, edits, and then uploads. The function at the end turns UTF-8 text into a BSTR.
 */
#include "syncclient/sync_lists.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/text/utf8.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_http_session.h"

namespace syncclient {

namespace {

// Downloads the request unless loaded; the facade never throws.
bool EnsureLoaded(CSyncRequest* request) {
  // The null test comes first because the lambda uses the pointer; a null request gives false and
  // sets no error here.
  return request != nullptr && WithoutThrowing([&] { return request->Download(false); }) != 0;
}

int32_t RelationCount(CSyncRecordRequest* request) {
  // Takes the base class so that both lists can use it. The 0 for a null request looks the same as
  // an empty relation list.
  return request == nullptr ? 0 : static_cast<int32_t>(request->GetRelations().size());
}

}  // namespace

CSyncAddressRequest* CSyncAddressList::Request() const {
  // The session is asked for on every call and its pointer never kept, so a list doesn't hold on
  // to one that has been closed. The error is set here only when the list has no session object at
  // all.
  CSyncHttpSession* session = session_ == nullptr ? nullptr : session_->FindSession();
  if (session_ == nullptr) SyncSetLastError(kSyncNoSuchSession);
  return session == nullptr ? nullptr : session->GetAddressRequest();
}

CSyncAddressRequest* CSyncAddressList::LoadedRequest() const {
  CSyncAddressRequest* request = Request();
  if (request == nullptr) return nullptr;
  // The columns of the cards are the address items: they come first.
  if (!request->IsLoaded() && !EnsureLoaded(request->GetItemRequest())) return nullptr;
  return EnsureLoaded(request) ? request : nullptr;
}

void CSyncAddressList::Reset() {
  if (CSyncAddressRequest* request = Request()) request->Reset();
}

const SyncAddressItem* CSyncAddressList::FirstItem() {
  CSyncAddressRequest* request = Request();
  // Loads the items alone; the cards are not downloaded for this.
  if (request == nullptr || !EnsureLoaded(request->GetItemRequest())) return nullptr;
  return static_cast<const SyncAddressItem*>(request->GetItemRequest()->FirstRecord());
}

const SyncAddressItem* CSyncAddressList::NextItem() {
  CSyncAddressRequest* request = Request();
  if (request == nullptr) return nullptr;
  // Goes on from where FirstItem left the shared position and downloads nothing, so FirstItem has
  // to come first.
  return static_cast<const SyncAddressItem*>(request->GetItemRequest()->NextRecord());
}

SyncAddressRecord* CSyncAddressList::FirstRecord() {
  CSyncAddressRequest* request = LoadedRequest();
  // The cast relies on the address request's list holding only SyncAddressRecord objects. The
  // record stays owned by that list, and the pointer ends with DeleteRecord or Reset.
  return request == nullptr ? nullptr : static_cast<SyncAddressRecord*>(request->FirstRecord());
}

SyncAddressRecord* CSyncAddressList::NextRecord() {
  CSyncAddressRequest* request = Request();
  return request == nullptr ? nullptr : static_cast<SyncAddressRecord*>(request->NextRecord());
}

SyncAddressRecord* CSyncAddressList::FindRecord(int32_t server_id) {
  CSyncAddressRequest* request = LoadedRequest();
  if (request == nullptr) return nullptr;
  SyncRecord* record = request->FindRecordById(server_id);
  // The lookup sets no error itself, so it is set here; a null after a failed download returns
  // earlier and doesn't get this code.
  if (record == nullptr) SyncSetLastError(kSyncNoSuchRecord);
  return static_cast<SyncAddressRecord*>(record);
}

SyncAddressRecord* CSyncAddressList::PutRecord(const SyncAddressRecord* record, int32_t local_id) {
  // Not LoadedRequest: an edit never starts a download. On a request that is not loaded, PutRecord
  // fails with kSyncNotLoaded.
  CSyncAddressRequest* request = Request();
  return request == nullptr ? nullptr
                            : static_cast<SyncAddressRecord*>(request->PutRecord(record, local_id));
}

int CSyncAddressList::DeleteRecord(int32_t server_id) {
  CSyncAddressRequest* request = Request();
  return request == nullptr ? 0 : request->DeleteRecord(server_id);
}

const SyncRelation* CSyncAddressList::FirstRelation() {
  CSyncAddressRequest* request = LoadedRequest();
  return request == nullptr ? nullptr : request->FirstRelation();
}

const SyncRelation* CSyncAddressList::NextRelation() {
  CSyncAddressRequest* request = Request();
  return request == nullptr ? nullptr : request->NextRelation();
}

// Downloads the cards when needed, so this can take as long as FirstRecord.
int CSyncAddressList::GetRelationCount() { return RelationCount(LoadedRequest()); }

int CSyncAddressList::SetRelation(int32_t server_id, int32_t local_id) {
  CSyncAddressRequest* request = Request();
  return request == nullptr ? 0 : request->SetRelation(server_id, local_id);
}

int CSyncAddressList::RemoveRelation(int32_t server_id) {
  CSyncAddressRequest* request = Request();
  return request == nullptr ? 0 : request->RemoveRelation(server_id);
}

int32_t CSyncAddressList::GetTimestamp() {
  // Gives the value as it stands without loading, which is 0 on a fresh or reset request.
  CSyncAddressRequest* request = Request();
  return request == nullptr ? 0 : request->GetTimestamp();
}

int CSyncAddressList::SetTimestamp(int32_t value) {
  CSyncAddressRequest* request = Request();
  if (request == nullptr) return 0;
  // The request's own setter doesn't check this. A value set before the download would be replaced
  // by the "ts." line the download brings.
  if (!request->IsLoaded()) {
    SyncSetLastError(kSyncNotLoaded);
    return 0;
  }
  request->SetTimestamp(value);
  return 1;
}

int CSyncAddressList::Upload() {
  CSyncAddressRequest* request = Request();
  return request == nullptr ? 0 : request->Upload();
}

CSyncCalendarRequest* CSyncScheduleList::Request() const {
  CSyncHttpSession* session = session_ == nullptr ? nullptr : session_->FindSession();
  if (session_ == nullptr) SyncSetLastError(kSyncNoSuchSession);
  return session == nullptr ? nullptr : session->GetCalendarRequest();
}

CSyncCalendarRequest* CSyncScheduleList::LoadedRequest() const {
  CSyncCalendarRequest* request = Request();
  // One download is enough here; unlike the address cards, the entries need no other request
  // loaded before them.
  return request != nullptr && EnsureLoaded(request) ? request : nullptr;
}

void CSyncScheduleList::Reset() {
  if (CSyncCalendarRequest* request = Request()) request->Reset();
}

SyncCalendarRecord* CSyncScheduleList::FirstRecord() {
  CSyncCalendarRequest* request = LoadedRequest();
  return request == nullptr ? nullptr : static_cast<SyncCalendarRecord*>(request->FirstRecord());
}

SyncCalendarRecord* CSyncScheduleList::NextRecord() {
  // Moves the position FirstRecord reset; another list on the same session moves it too.
  CSyncCalendarRequest* request = Request();
  return request == nullptr ? nullptr : static_cast<SyncCalendarRecord*>(request->NextRecord());
}

SyncCalendarRecord* CSyncScheduleList::FindRecord(int32_t server_id) {
  CSyncCalendarRequest* request = LoadedRequest();
  if (request == nullptr) return nullptr;
  SyncRecord* record = request->FindRecordById(server_id);
  // Also the outcome for id 0, which FindRecordById never matches, so an entry not yet uploaded
  // can't be found this way.
  if (record == nullptr) SyncSetLastError(kSyncNoSuchRecord);
  return static_cast<SyncCalendarRecord*>(record);
}

SyncCalendarRecord* CSyncScheduleList::PutRecord(const SyncCalendarRecord* record,
                                                 int32_t local_id) {
  CSyncCalendarRequest* request = Request();
  return request == nullptr
             ? nullptr
             : static_cast<SyncCalendarRecord*>(request->PutRecord(record, local_id));
}

int CSyncScheduleList::DeleteRecord(int32_t server_id) {
  // Works on the entries already held; an id not among them is refused with kSyncNoSuchRecord, and
  // no download is tried.
  CSyncCalendarRequest* request = Request();
  return request == nullptr ? 0 : request->DeleteRecord(server_id);
}

const SyncRelation* CSyncScheduleList::FirstRelation() {
  // Relations arrive with the entries in the same reply, so loading the request brings both.
  CSyncCalendarRequest* request = LoadedRequest();
  return request == nullptr ? nullptr : request->FirstRelation();
}

const SyncRelation* CSyncScheduleList::NextRelation() {
  CSyncCalendarRequest* request = Request();
  return request == nullptr ? nullptr : request->NextRelation();
}

int CSyncScheduleList::GetRelationCount() { return RelationCount(LoadedRequest()); }

int CSyncScheduleList::SetRelation(int32_t server_id, int32_t local_id) {
  CSyncCalendarRequest* request = Request();
  return request == nullptr ? 0 : request->SetRelation(server_id, local_id);
}

int CSyncScheduleList::RemoveRelation(int32_t server_id) {
  CSyncCalendarRequest* request = Request();
  return request == nullptr ? 0 : request->RemoveRelation(server_id);
}

int32_t CSyncScheduleList::GetTimestamp() {
  CSyncCalendarRequest* request = Request();
  return request == nullptr ? 0 : request->GetTimestamp();
}

int CSyncScheduleList::SetTimestamp(int32_t value) {
  CSyncCalendarRequest* request = Request();
  if (request == nullptr) return 0;
  // Same rule as for the address list: load first, then set, or the download's own stamp would
  // win.
  if (!request->IsLoaded()) {
    SyncSetLastError(kSyncNotLoaded);
    return 0;
  }
  request->SetTimestamp(value);
  return 1;
}

int CSyncScheduleList::Upload() {
  // Sends what the edits noted in the calendar request; with no request the answer is 0.
  CSyncCalendarRequest* request = Request();
  return request == nullptr ? 0 : request->Upload();
}

platform::BSTR ConvertAnsiToBSTR(const char* text, int length) {
  if (text == nullptr) return nullptr;
  // A negative length means the text ends at its null character. Otherwise exactly that many bytes
  // are read, null characters included.
  const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  // Every byte gives at most one unit, so the reserve holds them all.
  std::u16string units;
  try {
    // One byte "a" gives one unit, and a four-byte character gives two. Since the text never needs
    // more units than bytes, an out-of-memory failure shows up here, where it is caught.
    units.reserve(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Text that can't be converted gives null as a whole, never a partial string. Empty text is not
  // a failure and goes on with length 0.
  if (!platform::AppendUtf8AsUtf16(std::string_view(text, size), units)) return nullptr;
  return platform::SysAllocStringLen(units.data(), static_cast<uint32_t>(units.size()));
}

}  // namespace syncclient
