/*
 * Turns a request's flat parameter list into calls on a record kind and collects the ids of what
 * was created. ReadUpload holds the open record partly in its local variables and partly in the
 * kind, so both are set back at each "i". At "rt" it passes the rest of the list to
 * CSyncCommands::SaveRelation, and PrintUploadReply writes the reply it returned.
 */
#include "modules/sync/sync_upload.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files/standard_output.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

namespace sync_service {

int32_t LeadingNumber(const CValue& value) {
  if (value.GetType() == CValue::kInt) return value.AsInt();
  if (value.GetType() != CValue::kText && value.GetType() != CValue::kUString) return 0;
  const char* text = value.AsText();
  if (text == nullptr) return 0;
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  // Text without digits in front or beyond 32 bits gives 0, which ReadUpload takes as a creation:
  // "12abc" is 12, "abc" is 0.
  if (end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return 0;
  return static_cast<int32_t>(number);
}

UploadReply ReadUpload(const CNameValueList& parameters, CUploadKind& kind,
                       const std::string& application) {
  UploadReply reply;
  bool open = false;
  bool only_id = false;
  int32_t server_id = 0;
  int32_t device_id = 0;
  kind.Reset();
  const int32_t count = parameters.GetCount();
  for (int32_t position = 0; position < count; ++position) {
    const CNameValuePair* pair = parameters.GetAt(position);
    const char* name = pair->name.c_str();
    if (NameEquals(name, "i")) {
      if (open) {
        const int32_t created = kind.Apply(server_id, only_id);
        // Only a creation with a device id makes a pair; without one the device could not tell
        // which record the new id belongs to.
        if (server_id == 0 && created != 0 && device_id != 0) {
          reply.pairs.push_back({device_id, created});
        }
      }
      // This also drops fields sent before the first "i".
      kind.Reset();
      open = true;
      device_id = 0;
      server_id = LeadingNumber(pair->value);
      only_id = server_id != 0;
      continue;
    }
    if (NameEquals(name, "rt")) {
      // The store names no object by the empty text: without a label the
      // upload keeps no relation, as one without "rt" does.
      const std::string label = parameters.GetValue("Label").AsText();
      if (!label.empty()) {
        reply.relation_time = CSyncCommands::SaveRelation(application, label, pair->value,
                                                          parameters, position + 1, reply.pairs);
      }
      return reply;
    }
    if (NameEquals(name, "s")) {
      // A device id that is no integer is ignored, yet the "s" still keeps the record from being a
      // deletion.
      if (pair->value.GetType() == CValue::kInt) device_id = pair->value.AsInt();
      only_id = false;
      continue;
    }
    if (kind.ReadField(name, pair->value) == CUploadKind::kField) only_id = false;
  }
  return reply;
}

void PrintUploadReply(const UploadReply& reply) {
  platform::OutputWriter& out = platform::StandardOutput();
  out.Write(std::to_string(reply.relation_time));
  out.WriteChar('\n');
  for (const NewRecordPair& pair : reply.pairs) {
    out.Write(std::to_string(pair.device_id) + "," + std::to_string(pair.server_id));
    out.WriteChar('\n');
  }
}

}  // namespace sync_service
