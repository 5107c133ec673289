// Sends the decoded body of a mail part as the response: the "Contents"
// method of mail records and part objects.
//
// When no header was written, the body gets the header of stored content
// (framework/cgi/content_headers.h, through the program object), chosen so
// that a mail can never run as a page of the office's origin: HTML only
// sandboxed with no script, no fetches and no images (remote images only
// when the request's "Images" is 1, since they tell the sender the mail was
// read); plain text in the charset the part declares, byte for byte (as
// UTF-8 when it declares none); PNG, GIF, JPEG and PDF as their types;
// anything else as an attachment of type application/octet-stream. The
// part is named by its file name; with "Download" 1 it is an attachment.
// After a content header of the page's own only the body follows; after a
// page header nothing does.
#ifndef MODULES_MAIL_MIME_MAIL_CONTENTS_H_
#define MODULES_MAIL_MIME_MAIL_CONTENTS_H_

#include <string>

#include "framework/cgi/content_headers.h"

class CMIMEPart;

// The content type and the whole header for the part, with the request's
// "Images" and "Download" choices.
std::string MailContentsType(const CMIMEPart& part);
CContentHeader MailContentsHeader(const CMIMEPart& part, bool images, bool download);
// Writes the header (unless the page wrote one) and the decoded body in
// binary mode.
void WriteMailPartContents(CMIMEPart& part);

#endif  // MODULES_MAIL_MIME_MAIL_CONTENTS_H_
