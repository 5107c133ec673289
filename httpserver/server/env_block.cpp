/*
 * Builds one string of NUL-ended texts through Add, closes it with Finish, and lets Pointers walk
 * it up to the first empty text.
 */
#include "httpserver/server/env_block.h"

#include <new>

bool CEnvBlock::Add(std::string_view name_with_equals, std::string_view value) {
  value = value.substr(0, value.find('\0'));
  try {
    // Room for this text's NUL and the closing one, so Finish need not allocate.
    block_.reserve(block_.size() + name_with_equals.size() + value.size() + 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  block_.append(name_with_equals).append(value).push_back('\0');
  return true;
}

const std::string& CEnvBlock::Finish() {
  block_.push_back('\0');
  return block_;
}

std::vector<char*> CEnvBlock::Pointers() {
  std::vector<char*> pointers;
  size_t start = 0;
  while (start < block_.size() && block_[start] != '\0') {
    pointers.push_back(block_.data() + start);
    start = block_.find('\0', start) + 1;
  }
  pointers.push_back(nullptr);
  return pointers;
}
