// What a browser would send for a form of a page as it stands: the fields
// of the form that holds a given field, read from the page's HTML with
// their shown values, and their urlencoded body. Tests use them to open a
// form, save it unchanged and compare what was stored.
#ifndef TESTS_FORM_FIELDS_H_
#define TESTS_FORM_FIELDS_H_

#include <string>
#include <utility>
#include <vector>

namespace cgitest {

using FormField = std::pair<std::string, std::string>;

// The successful controls of the first <form> holding a control named
// `field` (or, for "name=value", one of that name sending that value):
// those inside it in document order, then those outside whose "form"
// attribute names it; inputs but buttons, submits and files,
// ticked check boxes and radios (value "on" when they have none), text
// areas and each selected option of a select (the first one of a
// single select when none is marked). Disabled controls are left out and
// entities decoded. Empty when no form holds such a control.
std::vector<FormField> FormFields(const std::string& html, const std::string& field);
// The value of the first field of that name, or "" without one.
std::string FieldValue(const std::vector<FormField>& fields, const std::string& name);
// Replaces the value of every field of that name, or adds one field.
void SetField(std::vector<FormField>& fields, const std::string& name, const std::string& value);
// The fields without those of that name: an edit form's "EditStamp" counts
// the record's changes, so it differs after every save.
std::vector<FormField> WithoutField(std::vector<FormField> fields, const std::string& name);
// The fields as an application/x-www-form-urlencoded body, line breaks
// sent as CR LF.
std::string FormBody(const std::vector<FormField>& fields);
// The fields of such a body, decoded.
std::vector<FormField> BodyFields(const std::string& body);

}  // namespace cgitest

#endif  // TESTS_FORM_FIELDS_H_
