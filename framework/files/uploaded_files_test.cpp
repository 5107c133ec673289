#include "framework/files/uploaded_files.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/memory_stream.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_stream.h"

namespace {

// A list holding one upload of `data` under the field `name`.
CUploadedFile* AddUpload(CUploadedFiles& files, const char* name, const std::string& data) {
  char* body = files.AllocateBody(data.size() + 4);
  std::memcpy(body + 2, data.data(), data.size());
  CUploadedFile* file = files.AddNew();
  file->name = name;
  file->value.SetText("a.txt");
  file->start = 2;
  file->end = static_cast<int32_t>(2 + data.size() - 1);
  return file;
}

TEST(UploadedFiles, FindsEntriesByNameAndNumber) {
  CUploadedFiles files;
  files.AddNew()->name = "File";
  files.AddNew()->name = "12";
  files.AddNew()->name = "file";
  EXPECT_EQ(files.FindByName("FILE"), files.GetAt(0));
  EXPECT_EQ(files.FindByNumber(12), files.GetAt(1));
  EXPECT_EQ(files.FindByNumber(-12), nullptr);
  EXPECT_EQ(files.FindByNumber(1), nullptr);
}

TEST(UploadedFiles, RequestUploadNamedFileOrError10302) {
  GetRequestUploads().RemoveAll();
  try {
    GetUploadedFile();
    FAIL() << "no error";
  } catch (int code) {
    EXPECT_EQ(code, kErrorUploadMissing);
  }
  GetRequestUploads().AddNew()->name = "file";
  EXPECT_EQ(&GetUploadedFile(), GetRequestUploads().GetAt(0));
  GetRequestUploads().RemoveAll();
}

TEST(UploadedFiles, SaveToFileWritesExactlyTheDataBytes) {
  ScratchDir dir;
  CUploadedFiles files;
  std::string data("bin\0\r\n\xff", 7);
  CUploadedFile* file = AddUpload(files, "File", data);
  EXPECT_TRUE(file->SaveToFile(dir.Path("out")));
  EXPECT_EQ(ScratchDir::ReadAll(dir.Path("out")), data);
  ScratchDir::WriteAll(dir.Path("old"), "previous content, longer");
  EXPECT_TRUE(file->SaveToFile(dir.Path("old")));
  EXPECT_EQ(ScratchDir::ReadAll(dir.Path("old")), data);
  EXPECT_FALSE(file->SaveToFile(dir.Path("missing/out")));

  CUploadedFile* stored = files.AddNew();  // as read back from a record: no data
  EXPECT_FALSE(stored->SaveToFile(dir.Path("none")));
}

// The write system calls this process made so far (Linux's /proc/self/io).
long WriteCalls() {
  const std::string io = ScratchDir::ReadAll("/proc/self/io");
  const size_t at = io.find("syscw: ");
  return at == std::string::npos ? -1 : std::stol(io.substr(at + 7));
}

// A file's lines come to the spool one by one, a line and its break
// apart: they reach the disk in large writes, and every byte is there to
// be read, the last ones too, also when the spool's end is read at once.
TEST(UploadedFiles, TheSpoolIsWrittenInLargeBlocks) {
  ScratchDir dir;
  CUploadedFiles files;
  files.SetSpoolDirectory(dir.Path(""));
  std::string expected;
  const long before = WriteCalls();
  for (int line = 0; line < 40000; ++line) {
    const std::string text = "line " + std::to_string(line);
    ASSERT_TRUE(files.AppendData(text.data(), text.size()));
    ASSERT_TRUE(files.AppendData("\r\n", 2));
    expected += text + "\r\n";
  }
  // One piece larger than the buffer goes on as it is, after what waited.
  const std::string large(CUploadedFiles::kSpoolBuffer + 10, 'x');
  ASSERT_TRUE(files.AppendData(large.data(), large.size()));
  expected += large;
  ASSERT_TRUE(files.AppendData("end", 3));
  expected += "end";
  const long writes = WriteCalls() - before;
  if (before >= 0) {
    EXPECT_LE(writes, static_cast<long>(expected.size() / CUploadedFiles::kSpoolBuffer) + 2)
        << expected.size() << " bytes";
  }
  ASSERT_EQ(files.GetDataLength(), static_cast<int64_t>(expected.size()));
  std::string tail(3, '\0');
  ASSERT_TRUE(files.ReadData(files.GetDataLength() - 3, tail.data(), tail.size()));
  EXPECT_EQ(tail, "end");
  std::string all(expected.size(), '\0');
  ASSERT_TRUE(files.ReadData(0, all.data(), all.size()));
  EXPECT_EQ(all, expected);
  EXPECT_TRUE(files.FinishData());
  EXPECT_FALSE(files.HasFailed());
}

// The one file of an upload is stored as the spool itself, given a name;
// a second place for it, and a file that is part of the spool, get copies
// of their own, so no two stored files are one.
TEST(UploadedFiles, TheWholeSpoolIsNamedOnceAndPartsAreCopied) {
  ScratchDir dir;
  CUploadedFiles files;
  files.SetSpoolDirectory(dir.Path(""));
  const std::string data = "first line\r\nsecond line\r\n";
  ASSERT_TRUE(files.AppendData(data.data(), data.size()));
  CUploadedFile* whole = files.AddNew();
  whole->start = 0;
  whole->end = static_cast<int32_t>(data.size() - 1);
  CUploadedFile* part = files.AddNew();
  part->start = 6;
  part->end = 9;
  ASSERT_TRUE(files.FinishData());

  ASSERT_TRUE(whole->SaveToFile(dir.Path("named")));
  ASSERT_TRUE(whole->SaveToFile(dir.Path("copied")));
  ASSERT_TRUE(part->SaveToFile(dir.Path("part")));
  EXPECT_EQ(ScratchDir::ReadAll(dir.Path("named")), data);
  EXPECT_EQ(ScratchDir::ReadAll(dir.Path("copied")), data);
  EXPECT_EQ(ScratchDir::ReadAll(dir.Path("part")), "line");
  struct stat named {};
  struct stat copied {};
  ASSERT_EQ(::stat(dir.Path("named").c_str(), &named), 0);
  ASSERT_EQ(::stat(dir.Path("copied").c_str(), &copied), 0);
  EXPECT_EQ(named.st_nlink, 1u);
  EXPECT_NE(named.st_ino, copied.st_ino);
  // As a file created there: not the spool's private mode.
  EXPECT_EQ(named.st_mode & 0777, copied.st_mode & 0777);
  // The spool still reads after it was named.
  EXPECT_EQ(whole->ReadData(), data);
}

TEST(UploadedFiles, SplitContentTypeOnce) {
  CUploadedFile file;
  file.content_type = "image/svg+xml";
  file.SplitContentType();
  EXPECT_EQ(file.main_type, "image");
  EXPECT_EQ(file.subtype, "svg+xml");
  file.content_type = "text/plain";
  file.SplitContentType();
  EXPECT_EQ(file.main_type, "image");
  CUploadedFile bare;
  bare.content_type = "application";
  bare.SplitContentType();
  EXPECT_EQ(bare.main_type, "application");
  EXPECT_EQ(bare.subtype, "");
}

TEST(UploadedFiles, StoredFormKeepsNamesAndValuesOnly) {
  CUploadedFiles files;
  AddUpload(files, "Image", "data")->content_type = "image/png";
  files.AddNew()->name = "2";
  files.GetAt(1)->value.SetInt(7);
  files.SetFailed();

  platform::MemoryStream stream;
  CObjectStream out(stream);
  files.Write(out);
  EXPECT_EQ(static_cast<int32_t>(stream.bytes().size()), files.SerializedSize() - files.GetHeaderSize());
  EXPECT_STREQ(files.GetClassName(), "UploadedFiles");

  stream.Rewind();
  CObjectStream in(stream);
  CUploadedFiles read;
  read.Read(in);
  ASSERT_EQ(read.GetCount(), 2);
  EXPECT_EQ(read.GetAt(0)->name, "Image");
  EXPECT_EQ(read.GetAt(0)->value.AsCString(), "a.txt");
  EXPECT_EQ(read.GetAt(0)->content_type, "");
  EXPECT_EQ(read.GetAt(0)->GetSize(), 0);
  EXPECT_EQ(read.GetAt(1)->value.AsInt(), 7);
  EXPECT_FALSE(read.HasFailed());
}

}  // namespace
