/*
 * Turns uploads and existing file objects into new members of a record's "Files" collection and
 * queues the work on their content. An upload enters through the record, whose list is found or
 * made first, while a copy is given its container directly. Both create the object, fill in its
 * properties and add it to the collection, and only then queue the file operation under the new
 * object's id. A throw on the way therefore leaves no operation queued for that object.
 */
#include "framework/files/file_objects.h"

#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

namespace {

constexpr const char* kFilesName = "Files";

bool Answers(CScriptObject* object, int32_t kind) { return object->GetInterface(kind) != nullptr; }

// A new object of a class in the database of `container`.
CScriptObject* CreateIn(const char* class_name, CScriptObject* container) {
  if (!container) throw kErrorObjectNotCreated;
  auto* stored =
      static_cast<CPersistentObject*>(container->GetInterface(kInterfaceStoredObject));
  // The new object goes into its container's own database, so a container without one, such as a
  // plain CScriptObject, gives 502.
  if (!stored || !stored->GetDatabase()) throw kErrorObjectNotCreated;
  CScriptObject* object = stored->GetDatabase()->CreateObject(class_name);
  if (!object) throw kErrorObjectNotCreated;
  return object;
}

// The record's "Files" collection, made as a "List" when missing.
CScriptObject* FilesOf(CScriptObject* record) {
  if (!record) throw kErrorObjectNotCreated;
  if (CScriptObject* files = record->GetObject(kFilesName)) {
    if (!GetObjectCollection(files)) throw kErrorObjectNotFound;
    return files;
  }
  CScriptObject* list = CreateIn("List", record);
  // SetObject comes last in the chain, so a list that answers as a relation or is no collection is
  // never attached to the record.
  if (Answers(list, kInterfaceRelation) || !GetObjectCollection(list) ||
      !record->SetObject(kFilesName, list)) {
    throw kErrorObjectNotCreated;
  }
  return list;
}

// A new "Object" stamped with the request time, not yet in the container.
CScriptObject* NewFileObject(CScriptObject* container, int32_t request_time) {
  CScriptObject* object = CreateIn("Object", container);
  object->SetPropertyTimeStamp("TimeStamp", request_time);
  return object;
}

void AddToContainer(CScriptObject* container, CScriptObject* object) {
  CObjectCollection* collection = GetObjectCollection(container);
  if (!collection || !collection->Add(object)) throw kErrorObjectNotCreated;
}

}  // namespace

void AddUploadedFiles(CScriptObject* record, const char* name, bool queue_write,
                      CFileOperations& files, int32_t request_time,
                      const CUploadedFiles& uploads) {
  if (uploads.GetCount() == 0) return;
  CScriptObject* container = FilesOf(record);
  for (int32_t i = 0; i < uploads.GetCount(); ++i) {
    AddFileObject(container, *uploads.GetAt(i), name, queue_write, files, request_time);
  }
}

CScriptObject* AddFileObject(CScriptObject* container, CUploadedFile& upload, const char* name,
                             bool queue_write, CFileOperations& files, int32_t request_time) {
  CScriptObject* object = NewFileObject(container, request_time);
  // Must run before the two parts are read below: "text/plain" becomes "text" and "plain".
  upload.SplitContentType();
  object->SetProperty("FileName", upload.value);
  object->SetPropertyText("Type", upload.main_type.c_str());
  object->SetPropertyText("SubType", upload.subtype.c_str());
  AddToContainer(container, object);
  // The queue keeps the pointer, not the bytes, so the upload must stay alive until the operations
  // are staged.
  if (queue_write) files.QueueWriteFile(&upload, name, nullptr, object->GetId(), 0);
  return object;
}

CScriptObject* CopyFileObject(CScriptObject* container, CScriptObject* file_object,
                              const char* name, CFileOperations& files, int32_t request_time) {
  if (!file_object) throw kErrorObjectNotFound;
  CScriptObject* object = NewFileObject(container, request_time);
  // The time stamp is not among these: the copy keeps the one of its own request.
  for (const char* property : {"FileName", "Type", "SubType"}) {
    object->SetProperty(property, file_object->GetProperty(property));
  }
  AddToContainer(container, object);
  // Writes are staged before copies, so the source may be a file uploaded in the same request. The
  // false asks for a copy, not a move.
  files.QueueCopyFile(name, file_object->GetId(), object->GetId(), false);
  return object;
}

void RemoveFiles(CScriptObject* record, const char* name, CFileOperations& files) {
  // Unlike FilesOf, a null record, a missing list or an entry that is no collection ends quietly
  // here.
  CScriptObject* list = record ? record->GetObject(kFilesName) : nullptr;
  CObjectCollection* collection = list ? GetObjectCollection(list) : nullptr;
  if (!collection) return;
  CObjectEnumerator* members = collection->GetEnumerator();
  while (members->HasNext()) {
    CScriptObject* member = members->Next();
    // The members stay in the collection; just their content is queued to go.
    if (member) files.QueueRemoveFile(name, nullptr, member->GetId(), 0);
  }
}
