/*
 * Holds the process's parameter list and gathers integers, texts or numeric names from a list the
 * caller passes in. The collectors append in list order, so the results of several calls add up in
 * one array, which the finders then scan linearly.
 */
#include "framework/cgi/request_parameters.h"

#include "store/base/byte_text.h"
#include "store/base/number_text.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"

// The list is built on the first call, and later calls return the same object.
CNameValueList& GetRequestParameters() {
  static CNameValueList parameters;
  return parameters;
}

void ParseParameterValue(CNameValuePair& pair, std::string_view text) {
  pair.value.Parse(text.data(), static_cast<int>(text.size()));
}

void CollectIntParams(const char* name, const CNameValueList& list, std::vector<int32_t>& array) {
  for (const CNameValuePair* pair : list.pairs()) {
    if (!NameEquals(pair->name.c_str(), name) || pair->value.GetType() != CValue::kInt) continue;
    array.push_back(pair->value.AsInt());
  }
}

void CollectStringParams(const char* name, const CNameValueList& list,
                         std::vector<std::string>& texts, bool text_only) {
  for (const CNameValuePair* pair : list.pairs()) {
    if (!NameEquals(pair->name.c_str(), name)) continue;
    if (text_only && pair->value.GetType() != CValue::kUString) continue;
    texts.emplace_back(pair->value.AsText());
  }
}

// The pairs "7=on", "x=1" and "9=" add just 7: the name is collected, not the value.
void CollectNumberedParams(const CNameValueList& list, std::vector<int32_t>& array) {
  for (const CNameValuePair* pair : list.pairs()) {
    if (pair->name.empty() || !IsDigits(pair->name.c_str()) || pair->value.IsEmpty()) continue;
    array.push_back(Atol(pair->name.c_str()));
  }
}

int32_t FindInDWordArray(const std::vector<int32_t>& array, int32_t key) {
  return FindInIntArray(array.data(), static_cast<int32_t>(array.size()), key);
}

// With a count of 0 the values are not read; among duplicates the lowest index wins.
int32_t FindInIntArray(const int32_t* values, int32_t count, int32_t key) {
  for (int32_t i = 0; i < count; ++i) {
    if (values[i] == key) return i;
  }
  return -1;
}
