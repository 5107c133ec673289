/*
 * Runs file names through the type lookup and compares type, subtype and extension as one string.
 */
#include "framework/formats/mime_type.h"

#include <gtest/gtest.h>

namespace {

TEST(MimeType, FromFileName) {
  struct Case {
    const char* name;
    const char* type;  // "main/sub ext", or "" when unset
  } cases[] = {
      {"Report.PDF", "application/pdf pdf"},
      {"archive.tar.gz", "application/x-gzip gz"},
      {"a.Z", "application/x-compress z"},
      {"README", "application/octet-stream "},
      {"x.unknown", "application/octet-stream "},
      {"photo.JPG", "image/jpeg jpg"},
      {"page.htm", "text/html htm"},
      {"card.vcf", "text/x-vcard vcf"},
      {"song.mp3", "audio/mpeg mp3"},
      {"clip.movie", "video/x-sgi-movie movie"},
      {"world.wrl", "model/vrml wrl"},
      {"trailing.", "application/octet-stream "},
      {"", ""},
      {nullptr, ""},
  };
  // The same object serves all cases, so anything left over from an earlier name would show in a
  // later one.
  CMimeType type;
  for (const Case& c : cases) {
    type.FromFileName(c.name);
    // The space is added even when the extension is empty, hence the trailing space expected for
    // "README".
    std::string got = type.set ? type.main_type + "/" + type.subtype + " " + type.extension : "";
    EXPECT_EQ(got, c.type) << (c.name != nullptr ? c.name : "(null)");
  }
}

}  // namespace
