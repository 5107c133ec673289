// The header lines of an answer that is not a page of the office: a stored
// file, a mail part, an export or a sync answer. Whatever type a stored
// name, a mail or a query claims, such an answer never runs as a page of
// the office's origin:
//  - a type the browser would run as a document or script (HTML, XML, SVG,
//    JavaScript, multipart) goes out as application/octet-stream, unless
//    the caller sandboxes it with a policy of its own (mail parts);
//  - only images (PNG, GIF, JPEG), PDF, plain text and sandboxed documents
//    are shown in the browser; everything else is an attachment;
//  - the answer names the file by its own name (RFC 6266, with the UTF-8
//    form of RFC 8187 beside an ASCII stand-in when the name needs it);
//  - it carries a policy that forbids script and fetches and puts it in an
//    opaque origin ("sandbox"), except PDF, whose viewer a sandbox stops.
// The pages of the office carry kPagePolicy instead: no script but the one
// file of the office's own that shows an upload's progress, allowed by its
// hash alone; style only from the office's sheet and the pages' own style
// attributes.
#ifndef FRAMEWORK_CGI_CONTENT_HEADERS_H_
#define FRAMEWORK_CGI_CONTENT_HEADERS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The integrity of the upload progress script (site/wwwroot/qrv4v2/upload.js),
// which the pages' head names; a change of the file changes it here, in the
// policy below and in QVHead.html.
inline constexpr std::string_view kUploadScriptIntegrity = "sha256-C4FnyCVIjlyms86bbLUS6G06mrScEBxMGvNNB0ZCjAc=";
// The policy of every page of the office (its HTML header, its redirects
// and its error pages).
inline constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'sha256-C4FnyCVIjlyms86bbLUS6G06mrScEBxMGvNNB0ZCjAc='; object-src 'none'; base-uri 'none'; "
    "form-action 'self'; img-src 'self' http: https:; style-src 'self' 'unsafe-inline'; "
    "style-src-elem 'self'; frame-ancestors 'self'";
// The policy of stored content without a policy of its own. The style is
// the browser's own, of the documents it makes to show an image or a text.
inline constexpr std::string_view kStoredContentPolicy =
    "sandbox; default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'self'";

struct CContentHeader {
  // As declared: "main/sub" with any parameters ("text/plain; charset=x").
  std::string type;
  // The file's own name (UTF-8), or empty when the answer names none.
  std::string file_name;
  // The request asked to save the file rather than see it.
  bool attachment = false;
  // A policy of the caller's that begins with "sandbox" (a mail part); it
  // lets a document type through and is sent with frame-ancestors added.
  std::string policy;
};

using CHeaderLineList = std::vector<std::pair<std::string, std::string>>;

// The media type of a Content-Type value in lower case, without parameters
// or blanks ("text/html; charset=x" gives "text/html").
std::string ContentTypeEssence(std::string_view type);
// A type a browser runs as a document or a script.
bool IsActiveContentType(std::string_view type);
// A type a browser shows without running anything of it.
bool IsShownInline(std::string_view type);
// "inline" or "attachment" with the file's name: filename="stand-in" (ASCII,
// quotes, backslashes and control bytes made "_") and, when the name holds
// anything else, filename*=UTF-8''percent-encoded (only for a name that is
// well-formed UTF-8). The bidirectional controls of store/base/bidi_controls.h
// are left out of both: a saved file's name reads as it is.
std::string ContentDispositionValue(std::string_view disposition, std::string_view file_name);
// Every line of the header in order, the Content-Type last.
CHeaderLineList ContentHeaderLines(const CContentHeader& header);
// Writes them through the header writer, the last one with the blank line
// straight to the output descriptor; false when that one was refused.
// Callers with a program object go through CCgiApplication::
// WriteContentHeader, which writes a header block only once.
bool WriteContentHeaderBlock(const CContentHeader& header);
// The same with `extra` lines (a status, a length, a range) before the
// Content-Type.
bool WriteContentHeaderBlock(const CContentHeader& header, const CHeaderLineList& extra);

#endif  // FRAMEWORK_CGI_CONTENT_HEADERS_H_
