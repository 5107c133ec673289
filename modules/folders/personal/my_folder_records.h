// The stored classes of the personal folders, each registered under its
// class name:
// - CMyFolder ("MyFolder"): a personal folder (see folder.h); the fixed
//   folders Root, Inbox, Sent and Trash have no "Name".
// - CMyFolderMap ("MyFolderMap"): a timestamp-keyed map that owns its
//   members, the cabinet's map of every element and the unsent drafts.
// - CMyFolderRelation ("MyFolderRelation"): a folder's timestamp index
//   ("Elements", "WhatsNew"); keeps several members under one key.
// - CMyFolderSizeRelation ("MyFolderSizeRelation"): the number index
//   ("SortBySize").
// - CMyFolderFromRelation ("MyFolderFromRelation") and
//   CMyFolderSubjectRelation ("MyFolderSubjectRelation"): the text indexes
//   ("SortByFrom", "SortBySubject"), ordered by collation.
// - CMyFolderElement ("MyFolderElement"): a memo or a message element.
//
// The number and text indexes take a member whose key is already present
// (their base relations refuse it); otherwise they insert as their bases.
// The relations refer to their members and never delete them.
#ifndef MODULES_FOLDERS_PERSONAL_MY_FOLDER_RECORDS_H_
#define MODULES_FOLDERS_PERSONAL_MY_FOLDER_RECORDS_H_

#include <cstdint>

#include "modules/folders/personal/folder.h"
#include "store/maps/dword_map.h"
#include "store/maps/time_stamp_map.h"
#include "store/maps/u_string_map.h"
#include "store/objects/store_object.h"

class CMyFolder : public CFolder {
 public:
  using CFolder::CFolder;
  const char* GetClassName() override { return "MyFolder"; }
};

class CMyFolderMap : public CTimeStampMap {
 public:
  using CTimeStampMap::CTimeStampMap;
  const char* GetClassName() override { return "MyFolderMap"; }
};

class CMyFolderRelation : public CTimeStampRelation {
 public:
  using CTimeStampRelation::CTimeStampRelation;
  const char* GetClassName() override { return "MyFolderRelation"; }
};

class CMyFolderSizeRelation : public CDWordRelation {
 public:
  using CDWordRelation::CDWordRelation;
  const char* GetClassName() override { return "MyFolderSizeRelation"; }
  // Integer keys only (as the base); a key already present is kept beside.
  int32_t Add(const CValue& key, CScriptObject* member) override;
};

class CMyFolderFromRelation : public CUUniqueStringRelation {
 public:
  using CUUniqueStringRelation::CUUniqueStringRelation;
  const char* GetClassName() override { return "MyFolderFromRelation"; }
  // A key that is already present is kept beside.
  int32_t Add(const CValue& key, CScriptObject* member) override;
};

// The subject index is the sender index under another class name.
class CMyFolderSubjectRelation : public CMyFolderFromRelation {
 public:
  using CMyFolderFromRelation::CMyFolderFromRelation;
  const char* GetClassName() override { return "MyFolderSubjectRelation"; }
};

class CMyFolderElement : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "MyFolderElement"; }
};

#endif  // MODULES_FOLDERS_PERSONAL_MY_FOLDER_RECORDS_H_
