// Web mail's settings: the office's list of mail servers and system mail
// settings, each user's mail account, the personal mail object with its
// size counters and signatures; their accessors, the quota rule, the size
// and limit texts, and the editing operations behind the "Mail" commands,
// with the connection tests that run when a server entry or an account is
// saved.
//
// Every accessor makes what is missing on first use. Errors are thrown as
// plain ints (mail_errors.h, store_errors.h) and end the request, so
// nothing an operation wrote before its error is committed; the checks
// still come before the first write where they can.
//
// The changes of office-wide data (server entries, another user's account,
// the limits) need the administrator (CAdminAccess::CheckCookie 1 or 2,
// else 10104), checked here, so every caller gets it; every change of
// "Office" (those and the user's own account) needs a request that will
// commit it (403).
#ifndef MODULES_MAIL_MAIL_SETTINGS_H_
#define MODULES_MAIL_MAIL_SETTINGS_H_

#include <cstdint>
#include <string>

#include "framework/module_api/mail_size.h"
#include "framework/module_api/module_services.h"

class CNameValueList;
class CScriptObject;
class CUString;

// What a receive run (and the SMTP login before sending) needs of the
// current user's account and its server.
struct ReceiveAccount {
  int32_t leave = 0;               // 1: messages stay on the server
  int32_t receive_limit_kb = 0;    // set only for receiving
  bool apop = false;
  std::string host;
  std::string user;
  std::string password;
  int32_t port = 0;
  int32_t server_type = 0;         // nonzero: IMAP4
};

// --- accessors -----------------------------------------------------------------
// "MailServers" ("List") of the office's "Config".
CScriptObject* GetMailServerList();
// The current user's "MailAccount" ("Object"); 10102 when nobody is
// logged in.
CScriptObject* GetUserMailAccount();
// "Signatures" ("List") of the personal mail object.
CScriptObject* GetMailSignatures();
// The stored limits in KB, 512 (send) and 1024 (receive) when empty;
// either output may be null.
void GetMailLimits(int32_t* send_kb, int32_t* receive_kb);
// Fills `account` from the current user's account and its server entry.
// No server id, no entry or an empty "POP3" host: 11101 when
// `raise_when_missing`, else false; an empty login name: false.
bool GetReceiveAccount(ReceiveAccount& account, bool raise_when_missing, bool for_receiving);
// Seconds between automatic checks; 0 when nobody is logged in, the check
// is denied or off.
int32_t GetMailCheckInterval();

// --- quota and sizes ---------------------------------------------------------------
// A limit of 0 (or below) or above 100 MB always passes; otherwise each
// counter and their sum must stay within it.
bool CheckMailQuota(CScriptObject* mail_object, int32_t limit_mb);
bool CheckPersonalMailQuota(int32_t limit_mb);
bool CheckReceiveQuota(CScriptObject* mail_object);
// "%dbyte", "%dKB" or "%dMB" of the user's received plus sent bytes.
std::string FormatTotalMailSize();
// The same text for a total in bytes.
std::string FormatMailSizeText(int64_t total);
// Sets (or appends) the limits in force as numbers for the pages to show:
// "SendLimit" and "ReceiveLimit" in KB (their defaults while the office's
// fields are empty), "UserLimit" in MB; 0 where nothing is enforced (a
// user limit above 100 MB never is). The pages write the units and "no
// limit" through the catalog, in their own language.
void SetMailLimitsInForce(CNameValueList& parameters);

// --- editing -----------------------------------------------------------------------
// A new server entry from the parameters; answers its id.
int32_t CreateMailServer(const CNameValueList& parameters);
void UpdateMailServer(int32_t id, const CNameValueList& parameters);
void RemoveMailServer(int32_t id);
// Copies the server fields into the entry, checks them (10204, 14701) and
// tests the SMTP server (1111, 1122) and the receive server (its outcome
// does not count).
void StoreMailServerFields(CScriptObject* list, CScriptObject* entry,
                           const CNameValueList& parameters);
// The account of a user record; a login name is tested against the
// chosen server (10204, 501, 11102, 1102).
void StoreMailAccount(CScriptObject* user, const CNameValueList& parameters);
void SetMailAccountOfUser(int32_t user_id, const CNameValueList& parameters);
void StoreOwnMailAccount(const CNameValueList& parameters);
void StoreMailSending(const CNameValueList& parameters);
void StoreMailLimits(const CNameValueList& parameters);
int32_t CreateMailSignature(const CUString& name, const CUString& data);
void UpdateMailSignature(int32_t id, const CUString& name, const CUString& data);
void RemoveMailSignature(int32_t id);
// The placeholder of the password field: 15 asterisks or 15 dashes when
// the user has a password, by the parity of the user id (so it tells
// nothing of the password); else empty. User 0 is the current user
// (10102 when nobody is logged in); another user needs the administrator.
std::string GetMailPasswordCode(int32_t user_id);

// The connection tests of a server entry; `host` null is 101, empty skips.
void TestSmtpServer(const char* host, int32_t port);
void TestReceiveServer(const char* host, int32_t port, int32_t server_type);

// 10104 unless the visitor is the administrator.
void RequireMailAdministrator();
// 403 unless the request will commit "Office" (rw=1 or rw=Office, and the
// database not opened read-only): a change it would not commit must not be
// reported as done.
void RequireMailOfficeWritable();

#endif  // MODULES_MAIL_MAIL_SETTINGS_H_
