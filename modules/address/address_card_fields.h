// How a card's fields are filled from a field list (the request's
// parameters, or one CSV row) and its uploaded files: the fixed fields
// against their settings, the user-defined items, the picture and the files
// of file items, and the files a new card copies from another.
//
// A field list is searched by name without regard to case; the first
// entry of a name counts and a missing one reads as null. A card's stored
// files are file objects ("Object": "TimeStamp", "FileName") in its
// "Files" list; their content is the stored file of the module "Address"
// under the file object's id. Writes, copies and removals of stored files
// go into the request's general file queue in the order they are made, so
// they run after the commit and a file copied and then replaced in one
// request is copied before it is removed. A request that fails leaves every
// stored file as it was.
#ifndef MODULES_ADDRESS_ADDRESS_CARD_FIELDS_H_
#define MODULES_ADDRESS_ADDRESS_CARD_FIELDS_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;
class CUploadedFiles;
class CValue;
struct CUploadedFile;

// Stores the value under the property unless the settings' child of that
// name has a non-zero "Disable"; a blank value of a field whose child has a
// non-zero "Necessary" is 10204. A null or empty value removes the property.
void SetCardField(CScriptObject* card, const char* name, const CValue& value,
                  CScriptObject* settings);
// The numbered field of the item: 10204 for a blank value of a necessary
// item; an empty value removes the field.
void SetCardItem(CScriptObject* card, CScriptObject* item, const CValue& value);
// Nothing without a file; otherwise the file held so far under the item
// goes and the new one takes its place.
void SetCardFileItem(CScriptObject* card, CScriptObject* item, const CUploadedFile* file);
// The file becomes the card's file under the property (the picture
// "Image"); a file held there before goes.
void AttachCardFile(CScriptObject* card, const char* property, const CUploadedFile* file);
// For every "Remove" entry: "Image" takes the picture off the card, an item
// id the field of that item. A stored file goes only when it belongs to the
// card's own "Files" and, for an item, when the item is a file item of the
// card's kind, so that no text that looks like an id takes a file with it.
void RemoveCardFiles(CScriptObject* card, const CNameValueList& fields);
// Kind 0 company, 1 person: the source's picture (a person's, unless the
// picture is switched off) and the files of the kind's file items become
// copies held by the new card.
void CopyCardFiles(CScriptObject* card, CScriptObject* source, int32_t kind);

// The company's fields in their fixed order; the checks are those of the
// fields (10201, 10204) and items. `uploads` may be null.
void SetCompanyFields(CScriptObject* card, const CNameValueList& fields,
                      const CUploadedFiles* uploads);
// The person's fields: the readings are checked first (15213, 15214,
// 15215) and become the name parts; then the checks of the fields, the
// picture (14002) and the items.
void SetPersonFields(CScriptObject* card, const CNameValueList& fields,
                     const CUploadedFiles* uploads);

#endif  // MODULES_ADDRESS_ADDRESS_CARD_FIELDS_H_
