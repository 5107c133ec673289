// The largest request body a CGI program takes, as the server must know it
// before it stores a byte of one: "MaxBodyLength" of the "qrv4.ini" beside
// the program (lines "Name = value"; "#" or ";" begin a comment, "[...]"
// lines are ignored, the last line of the name counts, and a value that is
// not a plain decimal number leaves the default), as the program itself
// reads it. Without the file or the line, the program's default of 200 MiB
// holds, for every other program too.
#ifndef HTTPSERVER_SERVER_PROGRAM_BODY_LIMIT_H_
#define HTTPSERVER_SERVER_PROGRAM_BODY_LIMIT_H_

#include <cstdint>
#include <string>
#include <string_view>

constexpr uint64_t kDefaultBodyLimit = uint64_t{200} * 1024 * 1024;
// The program counts a body's offsets in 32 bits.
constexpr uint64_t kLargestBodyLimit = INT32_MAX - 1;

// From the settings file's text.
uint64_t ParseBodyLimit(std::string_view text);
// For the program at `program_path`, from the file in its directory.
uint64_t ProgramBodyLimit(const std::string& program_path);

#endif  // HTTPSERVER_SERVER_PROGRAM_BODY_LIMIT_H_
