// Test helper: the integer error code a call throws, 0 when it throws none.
// Other exceptions pass through.
#ifndef STORE_BASE_ERROR_OF_H_
#define STORE_BASE_ERROR_OF_H_

#include <functional>

inline int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (int code) {
    return code;
  }
  return 0;
}

#endif  // STORE_BASE_ERROR_OF_H_
