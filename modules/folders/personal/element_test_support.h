// The fixture of the element, filter and search tests: an instance with
// two users (Mia, who is logged in, and Ann), one request at a time at a
// time the test chooses, and shorthands for making and filing elements as
// receiving mail, sending and the message boards make them.
#ifndef MODULES_FOLDERS_PERSONAL_ELEMENT_TEST_SUPPORT_H_
#define MODULES_FOLDERS_PERSONAL_ELEMENT_TEST_SUPPORT_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/maps/object_map.h"
#include "store/objects/map_index.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"

class ElementTest : public ModuleTest {
 protected:
  static constexpr int32_t kStart = 1700000000;
  using Properties = std::initializer_list<std::pair<const char*, std::string>>;

  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    ann_ = AddOfficeUser("ann", "Ann");
    At(0);
  }

  // Commits the request and starts the next at kStart + seconds, as Mia
  // unless another user is given.
  void At(int32_t seconds, int32_t user = 0) {
    NewRequest(kStart + seconds);
    LogIn(user != 0 ? user : mia_);
  }

  static CValue Stamp(int32_t seconds) {
    CValue value;
    value.SetTimeStamp(kStart + seconds);
    return value;
  }
  static CStoreObject* Stored(CScriptObject* object) {
    return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
  }
  static CMapIndex* Index(CScriptObject* object) {
    return static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex));
  }

  // A new element in the cabinet's map made at kStart + seconds, with the
  // properties given (values parsed as request values); in no folder.
  static CScriptObject* Make(const char* type, int32_t seconds, Properties properties = {}) {
    CScriptObject* element =
        CreateMyFolderElement(GetMyFolderMap(), type, Stamp(seconds), Stamp(seconds), nullptr);
    for (const auto& [name, text] : properties) element->SetProperty(name, Value(text));
    return element;
  }
  // The same, filed into the folder with counting on; answers its id.
  static int32_t File(CScriptObject* folder, const char* type, int32_t seconds,
                      Properties properties = {}) {
    CScriptObject* element = Make(type, seconds, properties);
    AddElementToFolder(element, folder, true);
    return element->GetId();
  }

  static int32_t Unread(CScriptObject* folder) {
    return folder->GetProperty("UnreadCount").AsInt();
  }
  // The folder an element is filed in ("Folder"), 0 for none.
  static int32_t FolderOf(int32_t element_id) {
    CScriptObject* folder = Stored(GetMyFolderElement(element_id))->GetRelation("Folder");
    return folder ? folder->GetId() : 0;
  }
  // The member ids of an index in its order (oldest or lowest key first).
  static std::vector<int32_t> Members(CScriptObject* index) {
    std::vector<int32_t> ids;
    auto* map = dynamic_cast<CObjectMap*>(index);
    if (!map) return ids;
    map->SetReverse(false);
    map->SetCanIterate(true);
    CMapIterator* walk = map->StartIteration();
    while (walk->Next()) ids.push_back(walk->Current()->GetId());
    return ids;
  }

  int32_t mia_ = 0;
  int32_t ann_ = 0;
};

#endif  // MODULES_FOLDERS_PERSONAL_ELEMENT_TEST_SUPPORT_H_
