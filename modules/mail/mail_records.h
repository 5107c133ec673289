// CMail ("Mail"): a received mail, a stored record in the user's personal
// database beside its source file, the message as the server delivered it
// (stored-file parts "Personal", user id, record id). The record keeps the
// header fields that lists need; body text, reply and forward texts and
// the MIME parts come from parsing the source when a page first asks. The
// decoded body is then kept as "Data", so later readings leave the file
// alone (and still answer once it is gone).
//
// "Prefix" and "Key" locate the source file in memory only: whatever sets
// them (the typed setters included) stores nothing. Each may hold several
// parts separated by "/", each part a plain name.
//
// A source whose first line does not end in CR LF is rewritten once with
// CR LF line ends (a file beside it, renamed over it), as receiving stores
// them. A missing or unreadable source is no error: the parsed message is
// empty.
//
// CSentMail ("SentMail"): a sent copy, a stored record of the composed
// fields, with "SizeKB", "FromName" and "FromMail" computed.
#ifndef MODULES_MAIL_MAIL_RECORDS_H_
#define MODULES_MAIL_MAIL_RECORDS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"

class CMIMEMessage;
class CMIMEPart;
class CMailPartObject;

class CMail : public CStoreObject, public CObjectCollection {
 public:
  explicit CMail(CObjectDatabase* database);
  ~CMail() override;

  const char* GetClassName() override { return "Mail"; }
  void* GetInterface(int32_t kind) override;
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  void SetPropertyText(const char* name, const char* text) override;
  void SetPropertyCString(const char* name, const std::string& value) override;
  void SetPropertyUString(const char* name, const CUString& value) override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;
  // "MessagePart": the part object of the whole message, which pages read
  // as they read an attachment when the mail is one part of its own (a
  // card or a calendar sent alone); any other name as a stored object.
  CScriptObject* GetObject(const char* name) override;
  using CStoreObject::RemoveObject;
  using CObjectCollection::RemoveObject;

  // The collection of the message's child parts (each first loads the
  // source).
  int32_t GetCount() override;
  bool IsEmpty() override;
  CScriptObject* Get(int32_t position) override;
  CObjectEnumerator* GetEnumerator() override;

  // Parses the source once; 101 without a Prefix.
  void LoadSource();
  // The parsed message (empty until loaded or when there is no source).
  CMIMEMessage& GetMessage();
  // The part object of the whole message, after LoadSource.
  CMailPartObject& GetPartObject();

 private:
  struct Loaded;
  bool SetLocation(const char* name, const std::string& text);
  const CValue& Data();
  const CValue& ReplyCc();
  const CValue& ForwardText(CValueCollection* labels);
  // The HTML part of a mail that has no plain text, else null.
  CMIMEPart* FindHtmlOnlyPart();

  std::string prefix_;
  std::string key_;
  std::unique_ptr<Loaded> loaded_;
};

class CSentMail : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "SentMail"; }
  const CValue& GetProperty(const char* name) override;
};

// "SizeKB" of a stored "Size": (size - 1) div 1024 + 1 (also 1 for 0).
int32_t MailSizeKB(int32_t size);
// "Re: " or "Fwd: " before the subject unless it starts so already
// (ignoring case).
std::string PrefixedSubject(const std::string& subject, const char* prefix);
// The address list without the items whose address is `own` (compared
// without regard to case), joined by ", ".
std::string DropOwnAddress(const std::string& list, const std::string& own);
// Every LF not preceded by CR gets one; other bytes stay.
std::string WithCrLfLineEnds(const std::string& bytes);
// Whether the first line (up to the first LF) does not end in CR; an empty
// text has nothing to convert.
bool NeedsCrLfRewrite(const std::string& bytes);

#endif  // MODULES_MAIL_MAIL_RECORDS_H_
