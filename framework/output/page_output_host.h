// CPageOutputHost: what the page output helpers ask of the request's root
// object, and the process-wide reference to it; CPageProgram: what they ask
// of the program object.
//
// The root object of a request implements this: it knows whether a mail
// address should link to the system's own mail form, and whether a line
// break inside a CSV field leaves as a bare line feed (a CSV download) or
// is written as "&#010;" by the caller. The run publishes its root object
// here before any page output; helpers that find none behave as a root
// object that offers neither.
#ifndef FRAMEWORK_OUTPUT_PAGE_OUTPUT_HOST_H_
#define FRAMEWORK_OUTPUT_PAGE_OUTPUT_HOST_H_

#include <cstdint>
#include <string>

class CPageOutputHost {
 public:
  virtual ~CPageOutputHost() = default;

  // Non-zero with the whole anchor in `out` when the address links to the
  // system's own mail form; 0 when the caller writes a plain "mailto:" link.
  virtual int32_t FormatMailLink(std::string& out, const char* address) = 0;
  // Non-zero when it has written a bare line feed itself; 0 when the caller
  // writes "&#010;" for the line break.
  virtual int32_t WriteCsvLineBreak() = 0;
};

// The request's root object, or null before the run published it.
CPageOutputHost* GetPageOutputHost();
void SetPageOutputHost(CPageOutputHost* host);

// The program as the writers see it: the file name pages link to
// ("qrv4.exe"), so that links to other pages of the system written into a
// text become links again. The program object (CCgiApplication) publishes
// itself here with SetProgramObject; the writers find none, or a null
// name, in the framework's own layers and in tools.
class CPageProgram {
 public:
  virtual ~CPageProgram() = default;

  virtual const char* GetProgramFileName() const = 0;
};

CPageProgram* GetPageProgram();
void SetPageProgram(CPageProgram* program);

#endif  // FRAMEWORK_OUTPUT_PAGE_OUTPUT_HOST_H_
