// CCSVFile, the "CSVFile" object of the root object: reads a stored file of
// comma-separated values row by row (the import driver that the modules'
// CSV imports share, ImportCSV, is framework/groupware/csv_import.h).
//
// A row is read as RFC 4180 has it: a quoted field may hold commas,
// doubled quotes and line breaks (CR LF, LF or CR), and a record ends only
// at a line break outside quotes, so a memo a spreadsheet wrote with CR LF
// stays one field. A file that ends inside quotes gives its last field the
// rest of the file and names that row (`UnterminatedRow`), which the
// import driver refuses. Fields are converted into Unicode from the file's
// encoding: the one chosen ("Encoding", else the one the request asked
// for, SetAskedEncoding), else the one file_encoding.h detects from the file's
// bytes (a leading UTF-8 byte order mark is no part of the first field);
// "&#010;" becomes a line feed and every CR LF or lone CR a line feed, and
// the "'" an export put before a formula-like cell is dropped
// (csv_formula.h). A template sets "FileName" ("directory/name" below the
// stored-file root) and walks the object: each walk starts again from the
// first row, and each member is the row object, a value collection of the
// row's fields. The file stays open from the first row to the last, or to
// the next walk. A name that could lead outside the stored-file root, or a
// file that cannot be opened, gives no rows.
#ifndef FRAMEWORK_FORMATS_CSV_FILE_H_
#define FRAMEWORK_FORMATS_CSV_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "framework/files/file_paths.h"
#include "framework/formats/arg_list.h"
#include "platform/files/file.h"
#include "platform/text/text_encoding.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/values/value_collection.h"

// The fields of one row: a value collection (kind 3) of texts that offers
// its count, appending a value's text, emptying and its walk; the import
// callbacks read the same texts as a CArgList.
class CCsvRow : public CScriptObject, public CValueCollection {
 public:
  void* GetInterface(int32_t kind) override;

  int32_t GetCount() const override { return fields_.GetCount(); }
  bool IsEmpty() const override { return fields_.GetCount() == 0; }
  int32_t Add(const CValue& value) override;
  void RemoveAll() override { fields_.RemoveAll(); }
  CValueEnumerator* GetEnumerator() override;

  void AddField(CUString text);
  CArgList& GetFields() { return fields_; }

 private:
  class Enumerator : public CValueEnumerator {
   public:
    void Start(const CArgList* row) {
      row_ = row;
      position_ = 0;
    }
    bool HasNext() override { return row_ && position_ < row_->GetCount(); }
    const CValue& Next() override;

   private:
    const CArgList* row_ = nullptr;
    int32_t position_ = 0;
  };

  CArgList fields_;
  Enumerator enumerator_;
};

class CCSVFile : public CScriptObject, public CObjectCollection {
 public:
  // `paths` gives the stored-file root and must outlive the reader.
  explicit CCSVFile(const CFilePaths& paths) : paths_(paths) {}

  void* GetInterface(int32_t kind) override;
  // "FileName" takes the value's text; "Encoding" chooses the encoding the
  // file is read in (an offered name, or "" to detect it); other names are
  // ignored. "Encoding" reads as the encoding the file is read in (the
  // file opened for it when it is not open: null when it cannot be),
  // "LocalEncoding" as the one a file that is not UTF-8 is read in when
  // nobody chose, "Encodings" as the offered names, "Unterminated" as
  // `FindUnterminatedRow`, and "Imported" as the number of rows the last
  // import of the request took; every other property reads as null.
  void SetProperty(const char* name, const CValue& value) override;
  const CValue& GetProperty(const char* name) override;
  // Closes the file and opens it again at its first row.
  CObjectEnumerator* GetEnumerator() override;

  void SetFileName(const std::string& name) { file_name_ = name; }
  // An offered name, or "" to detect the encoding; read at the next Open.
  void SetEncoding(const std::string& name);
  // The encoding the request asked for ("FileEncoding"), which counts when
  // the page chose none; its owner hands it over, "" for none.
  void SetAskedEncoding(const std::string& name);
  // The encoding the open file is read in.
  const std::string& GetEncodingInUse() const { return encoding_in_use_; }
  // The rows an import took (added or changed records), for its result page.
  void SetImportedCount(int32_t count) { imported_ = count; }
  int32_t GetImportedCount() const { return imported_; }
  const std::string& GetFileName() const { return file_name_; }

  // "directory/name" as path parts; nothing for a name without a part.
  static CPathParts SplitFileName(const std::string& name);

  // Opens the file when it is not open; false when it cannot be.
  bool Open();
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads the next row when none is waiting; false (and the file closed)
  // when there is none left.
  bool HasNextRow();
  // The waiting row, now handed out.
  CCsvRow& NextRow();
  // The row (counted from 1) whose quoted field the end of the file cut
  // off, once the walk has reached the end; 0 when there is none.
  int32_t UnterminatedRow() const { return unterminated_row_; }
  // Reads the whole file from its first row, without making fields, and
  // answers UnterminatedRow; the file is closed afterwards (0 when it
  // cannot be opened).
  int32_t FindUnterminatedRow();

 private:
  class Enumerator : public CObjectEnumerator {
   public:
    explicit Enumerator(CCSVFile& file) : file_(file) {}
    bool HasNext() override { return file_.HasNextRow(); }
    CScriptObject* Next() override { return &file_.NextRow(); }

   private:
    CCSVFile& file_;
  };

  // The next byte, or -1 at the end of the file.
  int ReadByte();
  // The next byte without reading it, or -1.
  int PeekByte();
  void ReadRow();
  void AddField(const std::string& bytes, bool quoted);

  const CFilePaths& paths_;
  // The encoding chosen and, for the file opened, the one that is used.
  std::string DetectEncoding();
  std::string file_name_;
  std::string chosen_encoding_;
  std::string asked_encoding_;
  std::string encoding_in_use_;
  // Its converter; null when no converter knows the name.
  const platform::TextEncoding* encoding_ = nullptr;
  int32_t imported_ = 0;
  platform::File file_;
  int64_t length_ = 0;
  int64_t position_ = 0;
  bool row_ready_ = false;
  // Rows read since the file was opened, and the one cut off by its end.
  int32_t rows_read_ = 0;
  int32_t unterminated_row_ = 0;
  // Rows are read only for their ends (FindUnterminatedRow).
  bool scanning_ = false;
  CCsvRow row_;
  std::vector<char> buffer_;
  size_t buffer_position_ = 0;
  Enumerator enumerator_{*this};
};

#endif  // FRAMEWORK_FORMATS_CSV_FILE_H_
