// One virtual directory of the server: a URL prefix served from a physical
// directory, with the rights to read its files and to run its programs.
#ifndef HTTPSERVER_SETTINGS_DIR_ALIAS_H_
#define HTTPSERVER_SETTINGS_DIR_ALIAS_H_

#include <string>

struct CDirAlias {
  std::string Dir;    // physical directory
  std::string Alias;  // URL prefix; once added: begins with "/", never ends with "/"
  int Read = 1;       // serve files
  int Exec = 0;       // run programs
};

#endif  // HTTPSERVER_SETTINGS_DIR_ALIAS_H_
