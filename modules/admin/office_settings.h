// The office-wide settings that administration keeps in the "Office"
// database: the company information and its logo, the support contact and
// its users, and the office links offered to every user.
//
// The operations work on the request's root object (GetRoot()). Whoever
// calls them has passed the administrator check; each one that changes
// "Office" first makes sure the request will write "Office" at its end
// (403 otherwise, before anything changed), since a change the commit
// leaves out would be reported as done and then lost.
#ifndef MODULES_ADMIN_OFFICE_SETTINGS_H_
#define MODULES_ADMIN_OFFICE_SETTINGS_H_

#include <cstdint>
#include <vector>

class CArgList;
class CNameValueList;
class CScriptObject;
class CValue;
struct CUploadedFile;

namespace admin {

// 403 unless the request opens "Office" for writing and commits it.
void RequireOfficeWritable();

// The root objects "Office" and "Config" of the Office database; 501 when
// either is missing.
CScriptObject* OfficeRoot();
CScriptObject* ConfigRoot();

// Company information from the parameters; `image` (may be null) becomes
// the logo, stored under "Office/<id of Office>" (14002 unless its name is
// an image's), else a "Delete" parameter removes the logo.
void SetCompanyInformation(const CNameValueList& parameters, const CUploadedFile* image);

// The support users, replaced by these ids in order.
void SetSupportUsers(const std::vector<int32_t>& ids);
// The support contact ("Name" required, 10204) and the server facts.
void SetSupportInformation(const CNameValueList& parameters);
// The office's zone ("Config" "TimeZone"), the zone of every user who chose
// none: 10204 for a blank text, 8193 or 8194 (the zone errors) for a text
// the conversions refuse. The text is kept as given.
void SetOfficeTimeZone(const CValue& zone);

// Bookmark/Links: the office links. `create` makes the missing objects.
CScriptObject* GetLinkList(bool create);
// 10204 for a blank name, or a URL that is blank or of another scheme than
// the allowed ones (IsAllowedLinkUrl); the new link's id.
int32_t AddLink(const CValue& name, const CValue& url, const CValue& memo);
// 501 when there is no link of that id; 10204 as AddLink.
void ModifyLink(int32_t id, const CValue& name, const CValue& url, const CValue& memo);
// The row handler of the link import: name, URL, memo; a link of the same
// name and URL is updated, else a link is added. 10204 for a blank name or
// URL, or a URL of another scheme.
int32_t ImportLinkRow(CArgList& row, void* user_data);

}  // namespace admin

#endif  // MODULES_ADMIN_OFFICE_SETTINGS_H_
