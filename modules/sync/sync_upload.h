// The upload a device sends as the parameters of one request, read in
// order as a run of records of one kind, and the reply that tells the
// device the relation time and the server ids of what it created.
//
// Grammar: every "i" closes the open record (which is then applied) and
// opens the next one with the server id its text starts with; the kind's
// field names fill the open record; "rt" ends the reading, drops the open
// record and saves the relation with the parameters after it. Any other
// name is passed over. A record whose server id is not 0 and that got no
// field is a deletion. An error of an apply step ends the reading: no
// relation is saved and nothing is printed.
#ifndef MODULES_SYNC_SYNC_UPLOAD_H_
#define MODULES_SYNC_SYNC_UPLOAD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "modules/sync/sync_commands.h"

class CNameValueList;
class CValue;

namespace sync_service {

// What a kind of record knows: its fields with their defaults, and what a
// closed record does to the user's data.
class CUploadKind {
 public:
  enum FieldUse : int32_t {
    kNotAField = 0,  // passed over
    kField = 1,      // a field of the kind: the record is no deletion
    kKeyField = 2,   // names the record without changing it ("pd")
  };
  virtual ~CUploadKind() = default;
  // Every field back to its default.
  virtual void Reset() = 0;
  // Stores the value when it is of the field's type; answers what the name
  // is to the kind. "i", "s" and "rt" never reach it.
  virtual FieldUse ReadField(const char* name, const CValue& value) = 0;
  // Applies the closed record: a deletion (`only_id`), a change (server id
  // not 0) or a creation. Answers the new record's server id, else 0.
  virtual int32_t Apply(int32_t server_id, bool only_id) = 0;
};

struct UploadReply {
  int32_t relation_time = 0;
  std::vector<NewRecordPair> pairs;
};

// Reads the parameters as an upload of the kind for the application's
// relation, named by the first "Label" parameter; without one (or with an
// empty one) no relation is saved and the reply's relation time is 0.
UploadReply ReadUpload(const CNameValueList& parameters, CUploadKind& kind,
                       const std::string& application);

// The relation time on the first line, then "device id,server id" per new
// record.
void PrintUploadReply(const UploadReply& reply);

// The signed decimal number the value's text starts with, else 0.
int32_t LeadingNumber(const CValue& value);

}  // namespace sync_service

#endif  // MODULES_SYNC_SYNC_UPLOAD_H_
