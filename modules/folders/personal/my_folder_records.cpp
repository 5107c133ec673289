#include "modules/folders/personal/my_folder_records.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CMyFolder> my_folder_factory("MyFolder");
TClassFactory<CMyFolderMap> my_folder_map_factory("MyFolderMap");
TClassFactory<CMyFolderRelation> my_folder_relation_factory("MyFolderRelation");
TClassFactory<CMyFolderSizeRelation> my_folder_size_relation_factory("MyFolderSizeRelation");
TClassFactory<CMyFolderFromRelation> my_folder_from_relation_factory("MyFolderFromRelation");
TClassFactory<CMyFolderSubjectRelation> my_folder_subject_relation_factory(
    "MyFolderSubjectRelation");
TClassFactory<CMyFolderElement> my_folder_element_factory("MyFolderElement");

}  // namespace

// The family bases insert several members under one key; only the
// one-member-per-key classes refuse, which these indexes must not.
int32_t CMyFolderSizeRelation::Add(const CValue& key, CScriptObject* member) {
  return CDWordKeyMap::Add(key, member);
}

int32_t CMyFolderFromRelation::Add(const CValue& key, CScriptObject* member) {
  return CUStringMap::Add(key, member);
}
