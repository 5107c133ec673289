/*
 * Finds a content type for a file name by looking up its extension in constant tables, one for
 * each main type. The tables are joined in a list of groups, which the lookup walks from first to
 * last until an extension matches. The result is written into the object itself, starting from the
 * general type, so that a failed lookup needs no handling of its own.
 */
#include "framework/formats/mime_type.h"

#include <strings.h>

#include <cstring>

namespace {

struct MimeEntry {
  const char* extension;
  const char* subtype;
};

struct MimeGroup {
  const char* main_type;
  const MimeEntry* entries;
  size_t count;
};

// Extensions are written without the dot. The spelling here is also what ends up in
// CMimeType::extension.
constexpr MimeEntry kText[] = {
    {"txt", "plain"}, {"html", "html"},   {"htm", "html"},       {"xml", "xml"},
    {"xsl", "xml"},   {"rtx", "richtext"}, {"sgml", "x-sgml"},   {"sgm", "x-sgml"},
    {"css", "css"},   {"vcf", "x-vcard"}, {"vcs", "calendar"},
};
constexpr MimeEntry kImage[] = {
    {"gif", "gif"},           {"jpeg", "jpeg"},           {"jpg", "jpeg"},
    {"jpe", "jpeg"},          {"png", "png"},             {"tiff", "tiff"},
    {"tif", "tiff"},          {"bmp", "bmp"},             {"xbm", "x-xbitmap"},
    {"xpm", "x-xpixmap"},     {"art", "x-jg"},            {"ras", "x-cmu-raster"},
    {"pnm", "x-portable-anymap"}, {"pbm", "x-portable-bitmap"}, {"pgm", "x-portable-graymap"},
    {"ppm", "x-portable-pixmap"}, {"rgb", "x-rgb"},       {"xwd", "x-xwindowdump"},
};
constexpr MimeEntry kApplication[] = {
    {"doc", "msword"},
    {"dot", "msword"},
    {"xls", "vnd.ms-excel"},
    {"ppt", "vnd.ms-powerpoint"},
    {"pps", "vnd.ms-powerpoint"},
    {"pot", "vnd.ms-powerpoint"},
    {"mpp", "vnd.ms-project"},
    {"mdb", "vnd.ms-access"},
    {"pdf", "pdf"},
    {"jtd", "x-js-taro"},
    {"rtf", "rtf"},
    {"exe", "x-msdownload"},
    {"zip", "x-zip-compressed"},
    {"gz", "x-gzip"},
    {"z", "x-compress"},
    {"tgz", "x-compressed"},
    {"tar", "x-tar"},
    {"gtar", "x-gtar"},
    {"sit", "x-stuffit"},
    {"ai", "postscript"},
    {"eps", "postscript"},
    {"ps", "postscript"},
    {"cdf", "x-netcdf"},
    {"nc", "x-netcdf"},
    {"fif", "fractals"},
    {"hqx", "mac-binhex40"},
    {"cpt", "mac-compactpro"},
    {"pl", "x-perl"},
    {"js", "x-javascript"},
    {"tex", "x-tex"},
    {"latex", "x-latex"},
    {"dvi", "x-dvi"},
    {"man", "x-troff-man"},
    {"dcr", "x-director"},
    {"dir", "x-director"},
    {"dxr", "x-director"},
    {"swf", "x-shockwave-flash"},
    {"xdw", "vnd.fujixerox.docuworks"},
    {"xbd", "vnd.fujixerox.docuworks.binder"},
};
constexpr MimeEntry kAudio[] = {
    {"au", "basic"},    {"snd", "basic"},   {"mid", "midi"},          {"midi", "midi"},
    {"rmi", "midi"},    {"aif", "x-aiff"},  {"aifc", "x-aiff"},       {"aiff", "x-aiff"},
    {"ra", "x-pn-realaudio"}, {"ram", "x-pn-realaudio"}, {"wav", "x-wav"}, {"mpga", "mpeg"},
    {"mp2", "mpeg"},    {"mp3", "mpeg"},
};
constexpr MimeEntry kVideo[] = {
    {"mpeg", "mpeg"}, {"mpg", "mpeg"},      {"mpe", "mpeg"}, {"mpa", "mpeg"}, {"m1v", "mpeg"},
    {"qt", "quicktime"}, {"mov", "quicktime"}, {"avi", "avi"}, {"vdo", "vdo"},
    {"movie", "x-sgi-movie"},
};
constexpr MimeEntry kModel[] = {{"wrl", "vrml"}, {"vrml", "vrml"}};

// The array's size is deduced, so the count follows the table when an entry is added. The group
// keeps only a pointer, which stays good because the tables are constants of the whole program.
template <size_t N>
constexpr MimeGroup Group(const char* main_type, const MimeEntry (&entries)[N]) {
  return {main_type, entries, N};
}

// The order matters if an extension is ever listed twice: the first match ends the search, so the
// entry in the later group would not be reached.
constexpr MimeGroup kGroups[] = {
    Group("text", kText),   Group("image", kImage), Group("application", kApplication),
    Group("audio", kAudio), Group("video", kVideo), Group("model", kModel),
};

}  // namespace

void CMimeType::Reset() {
  set = 0;
  main_type.clear();
  subtype.clear();
  extension.clear();
}

void CMimeType::FromFileName(const char* file_name) {
  // One object may be used for several names, so the earlier result goes first; for a null or
  // empty name this cleared state, with `set` 0, is the answer.
  Reset();
  if (file_name == nullptr || *file_name == '\0') return;
  set = 1;
  // Set before the search, so a name with no dot and one with an unknown extension both end with
  // this type and an empty extension.
  main_type = "application";
  subtype = "octet-stream";
  const char* dot = std::strrchr(file_name, '.');
  if (dot == nullptr) return;
  // Only the last part counts: "archive.tar.gz" looks for "gz" and gives application/x-gzip. A
  // name ending in a dot looks for an empty string, which no entry has.
  const char* wanted = dot + 1;
  for (const MimeGroup& group : kGroups) {
    for (size_t i = 0; i < group.count; ++i) {
      if (strcasecmp(group.entries[i].extension, wanted) != 0) continue;
      main_type = group.main_type;
      subtype = group.entries[i].subtype;
      // Taken from the table and not from the name, so "Report.PDF" gives "pdf".
      extension = group.entries[i].extension;
      return;
    }
  }
}
