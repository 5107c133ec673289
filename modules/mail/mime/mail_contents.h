// Sends the decoded body of a mail part as the response: the "Contents"
// method of mail records and part objects.
//
// When the page has written its header, only the body follows. Otherwise
// the body gets a header block of its own (through the program object,
// after the security lines every response carries), chosen so that a mail
// can never run as a page of the office's origin: HTML only sandboxed
// with no script, no fetches and no images (remote images only when the
// request's "Images" is 1, since they tell the sender the mail was read);
// plain text as UTF-8; PNG, GIF, JPEG and PDF as their types; anything
// else as application/octet-stream. With "Download" 1 the part is an
// attachment under its file name: an ASCII stand-in and the full name in
// RFC 8187 form.
#ifndef MODULES_MAIL_MIME_MAIL_CONTENTS_H_
#define MODULES_MAIL_MIME_MAIL_CONTENTS_H_

#include <string>
#include <utility>
#include <vector>

class CMIMEPart;

using CHeaderLines = std::vector<std::pair<std::string, std::string>>;

// The content type and the further header lines for the part, with the
// request's "Images" and "Download" choices.
std::string MailContentsType(const CMIMEPart& part);
CHeaderLines MailContentsHeaderLines(const CMIMEPart& part, bool images, bool download);
// Writes the header (unless the page wrote one) and the decoded body in
// binary mode.
void WriteMailPartContents(CMIMEPart& part);

#endif  // MODULES_MAIL_MIME_MAIL_CONTENTS_H_
