/*
 * Puts a C++ control behind plain C functions. Calls by name are turned into a DISPID and go on to
 * fenwarp_invoke_dispid, which runs the member, turns its answer into a C result and stops
 * exceptions. Texts leave as malloc copies that the caller gives back through fenwarp_free.
 */
#include "synccontrol/control/fenwarp_activex.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/control/quorvan_address_sync.h"

struct FenwarpControl {
  synccontrol::CQuorvanAddressSync control;
};

namespace {

// Uses malloc to match the free in fenwarp_free; new would not. The extra byte holds the
// terminator, so "u-1" takes 4 bytes.
char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace

extern "C" {

FenwarpControl* fenwarp_create(void) { return new (std::nothrow) FenwarpControl; }

void fenwarp_destroy(FenwarpControl* control) { delete control; }

int32_t fenwarp_invoke_dispid(FenwarpControl* control, int32_t dispid, const char* argument,
                              FenwarpResult* result) {
  // Done before any check, so each early return leaves NONE and a null text.
  if (result != nullptr) *result = FenwarpResult{FENWARP_RESULT_NONE, nullptr, 0};
  if (control == nullptr) return synccontrol::E_POINTER;
  try {
    synccontrol::DispatchResult answer;
    const synccontrol::HRESULT hr = control->control.Invoke(dispid, argument, &answer);
    // Without a result the member has still run; only its answer is dropped.
    if (!synccontrol::Succeeded(hr) || result == nullptr) return hr;
    if (answer.kind == synccontrol::DispatchResult::Kind::kNumber) {
      result->kind = FENWARP_RESULT_NUMBER;
      result->number = answer.number;
    } else if (answer.kind == synccontrol::DispatchResult::Kind::kText) {
      std::string text;
      // An empty text skips the conversion but is still copied, so the caller gets "" to free, not
      // null.
      if (!answer.text.view().empty() && !synccontrol::WideToAnsi(answer.text.view(), &text)) {
        return synccontrol::DISP_E_TYPEMISMATCH;
      }
      result->text = CopyText(text);
      if (result->text == nullptr) return synccontrol::E_OUTOFMEMORY;
      // Set last, so a failed conversion or copy leaves the kind at NONE.
      result->kind = FENWARP_RESULT_TEXT;
    }
    return hr;
  } catch (...) {
    // Nothing may leave through the C interface.
    synccontrol::CActivexErrorHandler::GetInstance().HandleCurrentException();
    return synccontrol::E_FAIL;
  }
}

int32_t fenwarp_invoke_name(FenwarpControl* control, const char* member, const char* argument,
                            FenwarpResult* result) {
  // Needed here as well, since an unknown name returns before fenwarp_invoke_dispid can reset the
  // result.
  if (result != nullptr) *result = FenwarpResult{FENWARP_RESULT_NONE, nullptr, 0};
  const int32_t dispid = fenwarp_dispid_of_name(member);
  if (dispid < 0) return synccontrol::DISP_E_UNKNOWNNAME;
  return fenwarp_invoke_dispid(control, dispid, argument, result);
}

int32_t fenwarp_dispid_of_name(const char* member) {
  // A null name counts as unknown, so fenwarp_invoke_name answers DISP_E_UNKNOWNNAME for it too.
  if (member == nullptr) return -1;
  const auto dispid = synccontrol::CQuorvanAddressSync::GetIDOfName(member);
  return dispid ? *dispid : -1;
}

const char* fenwarp_name_of_dispid(int32_t dispid) {
  if (dispid < 1 || dispid > synccontrol::kMemberCount) return nullptr;
  // The range check above keeps the index inside the table: DISPID 40 reads entry 39.
  return synccontrol::MemberTable()[static_cast<size_t>(dispid - 1)].name;
}

void fenwarp_free(char* text) { std::free(text); }

int fenwarp_server_error(FenwarpControl* control, int32_t* status, int32_t* code, char** text) {
  if (text != nullptr) *text = nullptr;
  if (control == nullptr) return 0;
  const syncclient::SyncServerError& error = control->control.GetServerError();
  // Status 0 stands for no refusal.
  if (error.status == 0) return 0;
  if (text != nullptr) {
    *text = CopyText(error.text);
    // Returns before status and code are written, so they keep the caller's values when the copy
    // fails.
    if (*text == nullptr) return 0;
  }
  if (status != nullptr) *status = error.status;
  if (code != nullptr) *code = error.code;
  return 1;
}

}  // extern "C"
