// Phone memos: notes of a call that one person leaves for another, kept in
// the recipient's per-user calendar record, with the count of unread memos
// and the recipient's forwarding setting.
//
// On the per-user calendar record: "Memos" (a "List", oldest first),
// "UnreadMemos" (raised by one for each new memo, never below 0),
// "MemoForward" (non-zero: new memos go out by mail), "MemoForwardType"
// ("Other": to "MemoForwardAddress"; anything else: to the user's own
// "Mail") and "MemoForwardAddress". A memo is an "Object" with "Whom",
// "Request", "Tel", "Memo", "Writer" and "UID" copied from the request
// parameters of those names (the "UID" is a label the page supplies, never
// used for access) and "CTime", the moment of the call.
//
// The forwarding mail goes from the recipient's "Mail" through the sender
// web mail installs (framework/module_api/memo_mail.h); whatever the sending throws is
// ignored, the memo is stored all the same. Its subject holds no line
// break, and an address holding a control byte is not used (nothing is
// sent).
#ifndef MODULES_SCHEDULE_MEMOS_PHONE_MEMOS_H_
#define MODULES_SCHEDULE_MEMOS_PHONE_MEMOS_H_

#include <cstdint>

#include "store/objects/date_time.h"
#include "store/objects/u_string.h"

class CNameValueList;
class CScriptObject;
class CValue;

// Stores a memo for the office user `recipient` from the parameters, raises
// the recipient's unread count and forwards the memo when the recipient
// asked for it; the memo's id. 10102 when nobody is logged in (a memo may
// send mail in the recipient's name), 501 when the recipient is not a user
// of the office.
int32_t AddPhoneMemo(int32_t recipient, const CNameValueList& parameters);

// Stores the logged-in user's forwarding setting, all three properties
// also when a text is empty, counting a change of the per-user record;
// 10102 when nobody is logged in, 10110 (CheckEditStamp) when the setting
// changed after its form was opened. 1.
int32_t SetMemoForwarding(int32_t flag, const CValue& type, const CValue& address);

// The forwarding mail's texts: the subject from "Title", "Whom", "TitleWhom"
// and "TitleNone" (line breaks made blanks), the body lines, each ended by
// CR LF, from the memo's texts, their labels and the call's moment (its
// date and time of day as the recipient's zone shows it): one item a line,
// an empty item left out.
CUString MemoMailSubject(const CNameValueList& parameters);
CUString MemoMailBody(const CNameValueList& parameters, const CDateTime& call);

#endif  // MODULES_SCHEDULE_MEMOS_PHONE_MEMOS_H_
