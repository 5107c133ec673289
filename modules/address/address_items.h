// The user-defined items of the three record kinds (0 company cards, 1
// person cards, 2 the office's user records) and the fixed-field settings
// of cards, which the card operations, the import, the search texts and
// the address search consult.
//
// An item definition is an "Object" in the kind's "Items" list: "Name"
// (never blank), "Type" ("Select", "File" or any other text for a text
// field; compared without regard to case), "Necessary" (never on a file
// item) and, for a choice, the child "Menu" ("Items": one text per
// choice). Its object id is the field number under which cards keep its
// value. A fixed-field setting is the child of the field's name under the
// kind's settings: "Disable", "Necessary" and, on "Sign", "Manual" and
// "Order".
//
// These are the model operations; who may call them is the command
// object's check. The user-list items change only in a request that writes
// the office database; otherwise 502 and nothing changes. Errors: 10201 for a kind outside the range (and, for the
// field settings, a blank field name), 10204 for a blank item name, 501
// for an unknown item id on change.
#ifndef MODULES_ADDRESS_ADDRESS_ITEMS_H_
#define MODULES_ADDRESS_ADDRESS_ITEMS_H_

#include <cstdint>

class CValue;

// Appends a new definition; answers its id. The name is checked before
// anything is made, so a refused name leaves no nameless item behind.
int32_t AddAddressItem(int32_t kind, const char* name, const char* type, int32_t necessary,
                       const CValue& menu);
// Renames the definition, refills its menu (a choice) and sets or removes
// "Necessary" (not a file item); the type stays. Answers 1.
int32_t ModifyAddressItem(int32_t kind, int32_t item_id, const char* name, int32_t necessary,
                          const CValue& menu);
// Removes the definition; nothing when the list has none of that id. For a
// file item, every record of the kind first drops the file object its
// field names from its "Files" and the stored file is queued for removal
// (module "Address" for cards, "Office" for user records). Values of text
// items stay in the records.
void DeleteAddressItem(int32_t kind, int32_t item_id);
// Kind 0 or 1 and a name that is not blank, else 10201. "Disable" and
// "Necessary" by their flags; on "Sign" (any case) "Manual" unless
// `automatic`, and "Order"; the field's record counts the change (10110,
// CheckEditStamp, when it changed after its form was opened). Answers 1.
int32_t SetFixedField(int32_t kind, const char* field, int32_t disable, int32_t necessary,
                      int32_t automatic, int32_t order);

#endif  // MODULES_ADDRESS_ADDRESS_ITEMS_H_
