/*
 * Turns a loaded CCatalogSource into a catalog database. WriteCatalog creates the database under a
 * temporary name, CatalogBuilder puts the settings under the root object "LocaleInfo" and the
 * messages under "MessageCatalog", and the file gets its final name only after the commit and the
 * close. A failure on the way is kept as a text, the temporary files are removed and the text is
 * handed to the caller.
 */
#include "store/catalog/catalog_writer.h"

#include <filesystem>
#include <system_error>

#include "platform/files/file.h"
#include "platform/files/file_error.h"
#include "platform/text/text_encoding.h"
#include "store/catalog/catalog_source.h"
#include "store/maps/u_string_map.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"

namespace {

constexpr int32_t kReadWrite = 3;
// A catalog is small and never grows once built: the file grows in small steps.
constexpr int32_t kGrowthUnit = 16384;

struct WriteFailure {
  std::string message;
};

class CatalogBuilder {
 public:
  CatalogBuilder(const CCatalogSource& source, CObjectDatabase& database)
      : source_(source),
        database_(database),
        utf8_(platform::TextEncoding::Lookup("UTF-8")),
        language_id_(source.language_id()) {}

  void Build() {
    if (source_.has_settings()) WriteSettings();
    if (!source_.sections().empty()) WriteMessages();
  }

 private:
  // Each text gets the target locale's language, which holds for included texts too because the
  // parser refuses files of another language.
  CValue Text(const std::string& utf8) const {
    CValue value;
    const std::u16string wide = utf8_->Decode(utf8);
    value.SetUTF16(wide.c_str(), -1, &language_id_);
    return value;
  }

  // Turns a null result into a WriteFailure, so the callers use the object without a check.
  CPersistentObject* Create(const char* class_name) {
    CPersistentObject* object = database_.CreateObject(class_name);
    if (object == nullptr) throw WriteFailure{std::string("no class ") + class_name};
    return object;
  }

  CUUniqueStringMap* CreateMap() {
    // The cast relies on this class name producing a CUUniqueStringMap; the two must change
    // together.
    return static_cast<CUUniqueStringMap*>(Create("UUniqueStringMap"));
  }

  void WriteSettings() {
    CPersistentObject* info = Create("Object");
    database_.SetRootObject("LocaleInfo", info);
    for (const CCatalogSource::Item& setting : source_.settings()) {
      info->SetProperty(setting.name.c_str(), Text(setting.text));
    }
  }

  void WriteMessages() {
    CUUniqueStringMap* catalog = CreateMap();
    database_.SetRootObject("MessageCatalog", catalog);
    for (const CCatalogSource::Section& section : source_.sections()) {
      CUUniqueStringMap* messages = CreateMap();
      // A result of 0 is taken as a collision. The parser has already refused names that are equal
      // byte for byte, so this catches names that only the map treats as the same.
      if (catalog->Add(Text(section.name), messages) == 0) {
        throw WriteFailure{"the section " + section.name + " collides with another section"};
      }
      for (const CCatalogSource::Item& message : section.messages) {
        CPersistentObject* entry = Create("Object");
        entry->SetProperty("Message", Text(message.text));
        if (messages->Add(Text(message.name), entry) == 0) {
          throw WriteFailure{message.where + ": the key " + message.name +
                             " collides with another key of [messages " + section.name + "]"};
        }
      }
    }
  }

  const CCatalogSource& source_;
  CObjectDatabase& database_;
  const platform::TextEncoding* utf8_;
  int32_t language_id_;
};

void RemoveIfPresent(const std::string& path) {
  if (platform::PathExists(path)) platform::RemoveFile(path);
}

}  // namespace

bool WriteCatalog(const CCatalogSource& source, const std::string& path, std::string* error) {
  const std::string temp = path + ".tmp";
  // Left over by a build that was stopped half-way.
  RemoveIfPresent(temp);
  RemoveIfPresent(CObjectDatabase::GetMirrorPath(temp));
  std::string failure;
  {
    // The enclosing block destroys the database object before the file is renamed or removed
    // below.
    CObjectDatabase database(kGrowthUnit);
    platform::FileError file_error(platform::kFileErrorNone);
    if (!database.Create(temp, kReadWrite, &file_error)) {
      failure =
          "cannot create " + temp + ": file error cause " + std::to_string(file_error.cause());
    } else {
      try {
        CatalogBuilder(source, database).Build();
        if (!database.Commit(false)) failure = "cannot write " + temp;
      } catch (const WriteFailure& write_failure) {
        failure = write_failure.message;
      } catch (const platform::FileError& file_failure) {
        failure =
            "cannot write " + temp + ": file error cause " + std::to_string(file_failure.cause());
      } catch (int code) {
        // The object store throws plain integers as error codes.
        failure = "cannot write " + temp + ": error " + std::to_string(code);
      }
      // Reached after a recorded failure as well, since the handlers above only fill in the text.
      database.Close();
    }
  }
  if (failure.empty()) {
    std::error_code rename_error;
    // Both names are in the same directory, so on POSIX the rename replaces an older catalog in
    // one step and a reader finds either the old file or the complete new one.
    std::filesystem::rename(temp, path, rename_error);
    if (!rename_error) return true;
    failure = "cannot rename " + temp + " to " + path + ": " + rename_error.message();
  }
  RemoveIfPresent(temp);
  RemoveIfPresent(CObjectDatabase::GetMirrorPath(temp));
  if (error != nullptr) *error = failure;
  return false;
}
