// The facility import's row results as the request's "Errors" lists them:
// the line of each refused row, and that a refused row stores nothing.
#include "modules/schedule/facilities/facilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modules/schedule/base/calendar_request_test_support.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_collection.h"
#include "store/records/store_access.h"
#include "store/values/errors.h"

namespace {

// Runs the import the way a request does: rows go through a file and the Facility command, and
// results are read back from the root object's error list and the stored collections.
class FacilityImportTest : public CalendarRequestTest {
 protected:
  void SetUp() override {
    CalendarRequestTest::SetUp();
    // An ASSERT that fails in the base SetUp leaves only that function, so this test has to come
    // before root_ is used.
    if (HasFatalFailure()) return;
    // Without this the import is refused with 403, as the request would not commit "Office".
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  }

  std::string Import(const std::string& rows) {
    const std::string directory = instance_ + "/qrv4v2/file/Calendar";
    std::filesystem::create_directories(directory);
    // The import command asks for "Calendar" and "Facility", so the rows are written under these
    // names.
    ScratchDir::WriteAll(directory + "/Facility", rows);
    Param("ItemName", "0");
    std::string text;
    const int error = ErrorOf([&] {
      text = RunModuleCommand("Facility", "ImportCSV", {}).AsText();
    });
    return error != 0 ? "ERROR " + std::to_string(error) : text;
  }
  // "line:code" of each item of "Errors".
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    CObjectEnumerator* walk = root_->GetErrors().GetEnumerator();
    while (walk->HasNext()) {
      auto* item = static_cast<CErrorItem*>(walk->Next());
      out.push_back(std::to_string(item->line()) + ":" + std::to_string(item->code()));
    }
    return out;
  }
  int32_t Count(const char* list) {
    return GetObjectCollection(root_->GetObject(list))->GetCount();
  }
};

TEST_F(FacilityImportTest, RefusedRowsAreListedByLineAndStoreNothing) {
  EXPECT_EQ(Import("999,Beamer,Equipment,\r\n,Screen,Equipment,\r\n,Desk,,\r\n"
                   ",   ,x,\r\n,Lamp,  ,\r\n,,,\r\n"),
            "2");
  // The row of bare commas is no row.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"4:10204", "5:10204"}));
  EXPECT_EQ(Count("Facilities"), 3);
  EXPECT_EQ(Count("FacilityGroups"), 1) << "neither \"x\" nor a blank group";
  EXPECT_NE(GetMemberObject(root_->GetObject("Facilities"), "Desk"), nullptr);
  EXPECT_EQ(GetMemberObject(root_->GetObject("Facilities"), "Lamp"), nullptr);
}

}  // namespace
