// Prints the "Login" cookie value a browser holds once the user of that id
// logged in with that password, for benchmarks that request pages as a
// logged-in user:  qrv4_login_cookie ID PASSWORD
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/cookie_scrambler.h"
#include "store/md5_hex.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qrv4_login_cookie ID PASSWORD\n");
    return 2;
  }
  std::string text = std::to_string(std::atoi(argv[1])) + ":";
  if (*argv[2] != '\0') {
    std::string digest;
    GetMD5Hex(digest, argv[2], static_cast<int32_t>(std::strlen(argv[2])));
    text += digest + ":";
  }
  std::string cookie;
  int32_t start = -1;
  ScrambleCookieValue(cookie, text.c_str(), start);
  std::printf("%s\n", cookie.c_str());
  return 0;
}
