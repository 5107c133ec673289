// CMailPartObject: one MIME part as the page templates see it. Its type
// fields and file name are properties, its child parts a collection that
// templates count, index and walk, "Contents" sends the decoded body as the
// response (mail_contents.h), and "GetMail" turns an attached message into
// a "Mail" record of its own ("InsideMail" of the personal folder element,
// made once).
//
// The MIME part is borrowed from the mail record's parsed message, which
// outlives every part object. A part object owns the child objects it
// made: the enumerator hands out one object per child part and keeps it,
// while GetAt makes a new object each time. "VCard" hands out the part's
// vCard object, read on the first request (vformats/vcard_object.h).
#ifndef MODULES_MAIL_MIME_MAIL_PART_OBJECT_H_
#define MODULES_MAIL_MIME_MAIL_PART_OBJECT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/mail/vformats/vcard_object.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"

class CMIMEPart;

class CMailPartObject : public CScriptObject, public CObjectCollection, public CObjectEnumerator {
 public:
  // 101 when `part` is null.
  CMailPartObject(CMIMEPart* part, CMailPartObject* parent);
  ~CMailPartObject() override;

  void* GetInterface(int32_t kind) override;
  const CValue& GetProperty(const char* name) override;
  CScriptObject* GetObject(const char* name) override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;
  using CScriptObject::RemoveObject;
  using CObjectCollection::RemoveObject;

  // The collection of the child parts.
  int32_t GetCount() override;
  bool IsEmpty() override;
  // The child at a position from 0 (not an object id).
  CScriptObject* Get(int32_t position) override { return GetAt(position); }
  CObjectEnumerator* GetEnumerator() override;
  bool HasNext() override;
  CScriptObject* Next() override;

  // A new object for the child part at the position; null outside.
  CMailPartObject* GetAt(int32_t position);
  // "MIMEType" and "Name" as plain texts, for other modules' code.
  std::string GetMIMETypeText() const;
  std::string GetNameText() const;
  int64_t DecodedSize() const;
  CMIMEPart* GetPart() const { return part_; }

  // Sends the decoded body as the response.
  void WriteContents();
  // The id of the element's "InsideMail" record, made from this part on
  // the first call (501 no such element, 502 the record cannot be made,
  // 101 its file cannot be built, written or read).
  int32_t GetMail(int32_t element_id);

 private:
  CMailPartObject* Own(size_t child_index);

  CMIMEPart* part_;
  CMailPartObject* parent_;
  size_t position_ = 0;
  // Objects made for the children, with the index of the child each shows.
  std::vector<std::pair<size_t, std::unique_ptr<CMailPartObject>>> owned_;
  CVCardObject vcard_;
};

#endif  // MODULES_MAIL_MIME_MAIL_PART_OBJECT_H_
