// The request parameter list and the collectors with which modules gather
// repeated parameters.
//
// The list is one process-wide CNameValueList: the query string, then the
// body, then what later steps and templates add, in arrival order. Names
// are kept as received (never decoded) and compared without regard to
// ASCII case; several pairs may share a name.
#ifndef FRAMEWORK_CGI_REQUEST_PARAMETERS_H_
#define FRAMEWORK_CGI_REQUEST_PARAMETERS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CNameValueList;
struct CNameValuePair;

CNameValueList& GetRequestParameters();

// A parameter's value from its text as sent (CValue::Parse): a number, a
// date, else text. The query, the form and tools all parse values so.
void ParseParameterValue(CNameValuePair& pair, std::string_view text);

// Appends the integer of every pair of the name whose value is an integer;
// other pairs are skipped. The array is not cleared first.
void CollectIntParams(const char* name, const CNameValueList& list, std::vector<int32_t>& array);
// Appends the text of every pair of the name; with `text_only`, only of
// the pairs whose value is wide text.
void CollectStringParams(const char* name, const CNameValueList& list,
                         std::vector<std::string>& texts, bool text_only);
// Appends, in list order, the number that names each pair whose name is
// all digits (0-9, at least one) and whose value is not empty.
void CollectNumberedParams(const CNameValueList& list, std::vector<int32_t>& array);

// Index of the first element equal to the key, -1 when there is none.
int32_t FindInDWordArray(const std::vector<int32_t>& array, int32_t key);
int32_t FindInIntArray(const int32_t* values, int32_t count, int32_t key);

#endif  // FRAMEWORK_CGI_REQUEST_PARAMETERS_H_
