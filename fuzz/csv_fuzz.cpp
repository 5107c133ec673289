// The CSV reader over a stored file, every row's fields read as the import
// callbacks read them. Input: one byte choosing the local encoding the file
// is decoded from, the locale the fields are shown in and the encoding the
// request asks for, then the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/files/file_paths.h"
#include "framework/formats/arg_list.h"
#include "framework/formats/csv_file.h"
#include "framework/formats/local_encoding.h"
#include "platform/files/directory.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/u_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchDir scratch;
  static CFilePaths paths = [] {
    platform::MakeDirectory(scratch.Path("qrv4v2"));
    platform::MakeDirectory(scratch.Path("qrv4v2/file"));
    platform::MakeDirectory(scratch.Path("qrv4v2/file/upload"));
    return CFilePaths(scratch.Path(""));
  }();
  if (size < 1) return 0;
  static const char* const kEncodings[] = {"UTF-8", "iso-8859-1", "sjis", "UTF-8"};
  static const char* const kLocales[] = {"en_US.UTF-8", "ja_JP.sjis"};
  SetLocalEncoding(kEncodings[data[0] & 3]);
  SetCurrentLocale(kLocales[(data[0] >> 2) & 1]);
  ScratchDir::WriteAll(scratch.Path("qrv4v2/file/upload/import.csv"),
                       std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  static const char* const kAsked[] = {"", "Shift_JIS", "EUC-JP", "x"};
  CCSVFile file(paths);
  file.SetAskedEncoding(kAsked[(data[0] >> 3) & 3]);
  file.SetFileName("upload/import.csv");
  CObjectEnumerator* rows = file.GetEnumerator();
  while (rows->HasNext()) {
    CScriptObject* row = rows->Next();
    CArgList& fields = static_cast<CCsvRow*>(row)->GetFields();
    int32_t position = 0;
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
      CUString field = CArgList::NextArg(fields, position);
      (void)field.ToLocal();
    }
  }
  file.Close();
  ResetLocalEncoding();
  return 0;
}
