/*
 * Checks which part of a name counts as its extension and which names pass as images, including
 * the error thrown for one that does not.
 */
#include "framework/formats/file_extension.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "store/base/error_of.h"
#include "store/base/store_errors.h"
#include "store/objects/locale.h"
#include "store/objects/u_string.h"

namespace {

TEST(FileExtensionTest, GetExtension) {
  InitLocaleList(nullptr);
  CUString ext = CUString::FromUTF16(u"unchanged");
  EXPECT_EQ(GetExtension("archive.tar.gz", ext), 1);
  EXPECT_EQ(ext.text(), u"gz");
  // Set again so that the "gz" of the first call cannot hide a write by the two failing calls
  // below.
  ext = CUString::FromUTF16(u"unchanged");
  EXPECT_EQ(GetExtension("README", ext), 0);
  EXPECT_EQ(GetExtension("name.", ext), 0);
  EXPECT_EQ(ext.text(), u"unchanged");
}

TEST(FileExtensionTest, ImageNames) {
  InitLocaleList(nullptr);
  // "jpg" fails because it has no dot, and "a." because nothing follows the dot.
  const struct {
    const char* name;
    int32_t image;
  } cases[] = {{"photo.JPG", 1}, {"a.gif", 1},  {"a.b.png", 1}, {"a.jpeg", 1}, {"a.jpe", 1},
               {"a.PJPEG", 1},   {"scan.tif", 0}, {"jpg", 0},   {"a.", 0},     {"a.jpgx", 0}};
  for (const auto& c : cases) EXPECT_EQ(IsImageFileName(c.name), c.image) << c.name;
  EXPECT_EQ(RequireImageFileName("a.png"), 1);
  EXPECT_EQ(ErrorOf([] { RequireImageFileName("a.tif"); }), kErrorNotImageFileName);
}

}  // namespace
