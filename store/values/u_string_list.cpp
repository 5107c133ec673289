/*
 * Converts the wanted text once, then scans from `start`; one past the end finds nothing.
 */
#include "store/values/u_string_list.h"

int32_t CUStringList::Find(const char* text, int32_t start) const {
  CUString wanted;
  wanted.AssignLocal(text);
  for (int32_t position = start < 0 ? 0 : start; position < list_.GetCount(); ++position) {
    if (list_.GetAt(position)->Compare(wanted) == 0) return position;
  }
  return -1;
}
