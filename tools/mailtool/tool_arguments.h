// What the mailtool commands share in reading their words.
#ifndef TOOLS_MAILTOOL_TOOL_ARGUMENTS_H_
#define TOOLS_MAILTOOL_TOOL_ARGUMENTS_H_

#include <string>

// A decimal number from `low` to `high`, digits only.
inline bool ReadNumber(const std::string& text, int low, int high, int& out) {
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return false;
  out = value;
  return true;
}

#endif  // TOOLS_MAILTOOL_TOOL_ARGUMENTS_H_
