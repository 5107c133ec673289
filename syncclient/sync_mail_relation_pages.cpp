/*
 * Implements the mail and relation pages as overrides that CSyncListRequest calls to build a URL,
 * parse a line, write an upload body and read its reply. Mails to send live in outgoing_, apart
 * from the downloaded ones, and are released once an upload succeeds. Relation pairs have no such
 * split: downloaded and added pairs share the base's list, and an upload sends that whole list
 * together with the timestamp.
 */
#include "syncclient/sync_mail_relation_pages.h"

#include <new>
#include <string_view>

#include "syncclient/csv_field_list.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_fields.h"
#include "syncclient/sync_http_session.h"
#include "syncclient/sync_server_error.h"

namespace syncclient {

CSyncMailRequest::~CSyncMailRequest() { ReleaseOutgoing(); }

void CSyncMailRequest::ReleaseOutgoing() {
  for (SyncMailRecord* mail : outgoing_) delete mail;
  outgoing_.clear();
}

// Pointers handed out by NewMailFrom dangle after this call.
void CSyncMailRequest::Reset() {
  ReleaseOutgoing();
  error_mail_ = 0;
  CSyncListRequest::Reset();
}

void CSyncMailRequest::BuildDownloadUrl(std::string* url) {
  *url = GetSession()->GetObjectPath() + "page=SyncMail&rw=WebMail";
}

SyncRecord* CSyncMailRequest::ParseRecordLine(const std::string& line) {
  CCsvFieldList fields(line);
  int32_t id = 0;
  if (!ReadUnsignedNumber(fields.NextField(), &id)) return nullptr;
  // Until it is returned the mail belongs to this function, so a failed allocation in a text has
  // to delete it before the exception goes on.
  auto* mail = new SyncMailRecord;
  try {
    mail->id = id;
    mail->first_timestamp = ParseTimestamp(fields.NextField());
    mail->second_timestamp = ParseTimestamp(fields.NextField());
    mail->subject.Set(fields.NextField().c_str());
    // The field counts by being there, not by its value: "0" sets the flag too.
    mail->flag = !fields.NextField().empty();
    // The order of this list is the order of the line: "...,1,Ann,me,,,a@x,,body" puts Ann in
    // second_text, me in to and a@x in sixth_text.
    for (SyncText* text : {&mail->second_text, &mail->to, &mail->cc, &mail->bcc,
                           &mail->sixth_text, &mail->seventh_text, &mail->body}) {
      text->Set(fields.NextField().c_str());
    }
  } catch (const std::bad_alloc&) {
    delete mail;
    throw;
  }
  // A mail with neither subject nor body is dropped, even when it has addresses.
  if (mail->subject.empty() && mail->body.empty()) {
    delete mail;
    return nullptr;
  }
  return mail;
}

void CSyncMailRequest::FreeRecord(SyncRecord* record) { delete record; }

SyncMailRecord* CSyncMailRequest::NewMailFrom(const SyncMailRecord& mail) {
  SyncMailRecord* copy = nullptr;
  try {
    // Room is made before the copy exists, so the push_back below cannot throw and leak it.
    outgoing_.reserve(outgoing_.size() + 1);
    copy = new SyncMailRecord(mail);
  } catch (const std::bad_alloc&) {
    SyncSetLastError(kSyncNoMemory);
    return nullptr;
  }
  copy->id = 0;
  copy->first_timestamp = copy->second_timestamp = 0;
  copy->flag = false;
  outgoing_.push_back(copy);
  return copy;
}

void CSyncMailRequest::WriteUploadBody(std::string* body) {
  *body += "page=SyncMail";
  for (const SyncMailRecord* mail : outgoing_) {
    // The fields are gathered apart, so a mail with a text that cannot be encoded adds nothing to
    // the body instead of half a mail.
    std::string fields;
    if (AppendTextFieldAlways("s", mail->subject.c_str(), &fields) &&
        AppendTextFieldAlways("t", mail->to.c_str(), &fields) &&
        AppendTextFieldAlways("c", mail->cc.c_str(), &fields) &&
        AppendTextFieldAlways("b", mail->bcc.c_str(), &fields) &&
        AppendTextFieldAlways("d", mail->body.c_str(), &fields)) {
      *body += fields;
    }
  }
}

int CSyncMailRequest::CheckErrorLine(const std::string& line) {
  constexpr std::string_view kErrorLine = "ErrorCode,";
  // substr stops at the end of a shorter line, which then simply compares unequal.
  if (std::string_view(line).substr(0, kErrorLine.size()) != kErrorLine) return 0;
  CCsvFieldList fields(line);
  fields.NextField();
  SyncSetLastError(kSyncServerError);
  GetSession()->SetLastStatus(ReadLeadingNumber(fields.NextField()));
  error_mail_ = ReadLeadingNumber(fields.NextField());
  SyncSetServerError(DescribeServerReply(200, line));
  return 1;
}

// After a failed upload the outgoing mails stay, so the caller can call Upload again without
// rebuilding them.
int CSyncMailRequest::ReadUploadReply(CSyncReply& reply) {
  if (!CSyncListRequest::ReadUploadReply(reply)) return 0;
  ReleaseOutgoing();
  return 1;
}

CSyncRelationRequest::CSyncRelationRequest(CSyncHttpSession* session, const char* application)
    : CSyncListRequest(session), application_(application) {}

void CSyncRelationRequest::Reset() {
  timestamp_ = 0;
  CSyncListRequest::Reset();
}

void CSyncRelationRequest::BuildDownloadUrl(std::string* url) {
  std::string app, label;
  if (!UrlEncodeToString(application_.c_str(), &app) ||
      !UrlEncodeToString(GetSession()->GetLabel().c_str(), &label)) {
    // There is no result to return, so a failed encoding is reported by throwing; *url is still
    // untouched here.
    throw std::bad_alloc();
  }
  *url = GetSession()->GetObjectPath() + "page=SyncRelation&app=" + app + "&label=" + label;
}

SyncRecord* CSyncRelationRequest::ParseRecordLine(const std::string& line) {
  std::string_view text(line);
  size_t comma = text.find(',');
  // A line without a comma can only be the timestamp: "ts.9 " loses its trailing blank and stores
  // 9. It yields no record, and an unreadable number leaves the old timestamp.
  if (comma == std::string_view::npos) {
    constexpr std::string_view kPrefix = "ts.";
    if (text.substr(0, kPrefix.size()) != kPrefix) return nullptr;
    text.remove_prefix(kPrefix.size());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    int32_t timestamp = 0;
    if (ReadUnsignedNumber(text, &timestamp)) timestamp_ = timestamp;
    return nullptr;
  }
  int32_t server_id = 0, local_id = 0;
  if (!ReadUnsignedNumber(text.substr(0, comma), &server_id) ||
      !ReadUnsignedNumber(text.substr(comma + 1), &local_id)) {
    return nullptr;
  }
  auto* pair = new SyncRelationRecord;
  pair->server_id = server_id;
  pair->local_id = local_id;
  return pair;
}

void CSyncRelationRequest::FreeRecord(SyncRecord* record) { delete record; }

void CSyncRelationRequest::WriteUploadBody(std::string* body) {
  *body += "page=SyncRelation";
  // Encoded, unlike the original: both are free texts.
  if (!AppendTextFieldAlways("app", application_.c_str(), body) ||
      !AppendTextFieldAlways("label", GetSession()->GetLabel().c_str(), body)) {
    throw std::bad_alloc();
  }
  *body += "&rt=ts." + std::to_string(timestamp_);
  for (const SyncRecord* record : GetRecords()) {
    // The cast holds because ParseRecordLine and SetPair both make SyncRelationRecord objects.
    const auto* pair = static_cast<const SyncRelationRecord*>(record);
    AppendNumberField("i", pair->server_id, body);
    AppendNumberField("s", pair->local_id, body);
  }
}

int CSyncRelationRequest::ReadUploadReply(CSyncReply& reply) {
  std::string line;
  if (reply.NextLine(&line)) {
    // The error check must come before the number is read, or an error line would overwrite the
    // timestamp. An empty reply leaves it as it was.
    if (CheckErrorLine(line)) return 0;
    timestamp_ = ReadLeadingNumber(line);
  }
  return CSyncListRequest::ReadUploadReply(reply);
}

int CSyncRelationRequest::SetPair(int32_t server_id, int32_t local_id) {
  if (!IsLoaded()) {
    SyncSetLastError(kSyncNotLoaded);
    return 0;
  }
  if (server_id == 0 || local_id == 0) {
    SyncSetLastError(kSyncBadArgument);
    return 0;
  }
  // A server id is looked up first, so SetPair does not add a second pair for it; two server ids
  // may still share a local id.
  for (SyncRecord* record : GetRecords()) {
    auto* pair = static_cast<SyncRelationRecord*>(record);
    if (pair->server_id == server_id) {
      pair->local_id = local_id;
      return 1;
    }
  }
  return WithoutThrowing([&] {
    auto* pair = new SyncRelationRecord;
    pair->server_id = server_id;
    pair->local_id = local_id;
    AppendRecord(pair);
    return 1;
  });
}

}  // namespace syncclient
