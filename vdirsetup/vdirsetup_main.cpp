// vdirsetup NAME PATH: registers PATH with the web server as the virtual
// directory NAME through libvdirsetup.so, as an installer would. Prints a
// failure's code and name on standard error and exits with the code; 1 for
// a wrong argument count.
#include <cstdio>

#include "vdirsetup/vdirsetup.h"
#include "vdirsetup/vdirsetup_error.h"
#include "qrv_version.h"

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "vdirsetup")) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "usage: vdirsetup NAME PATH\n       vdirsetup --version\n");
    return 1;
  }
  const int code = create_iis_virtual_directory(argv[1], argv[2]);
  if (code != 0) std::fprintf(stderr, "vdirsetup: error %d %s\n", code, VdirsetupErrorName(code));
  return code;
}
