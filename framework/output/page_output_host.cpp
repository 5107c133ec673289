/*
 * Holds the process-wide host and program pointers, null until set. The setters take no ownership,
 * so clear a pointer before its object goes.
 */
#include "framework/output/page_output_host.h"

namespace {

CPageOutputHost*& Host() {
  static CPageOutputHost* host = nullptr;
  return host;
}

CPageProgram*& Program() {
  static CPageProgram* program = nullptr;
  return program;
}

}  // namespace

CPageOutputHost* GetPageOutputHost() { return Host(); }

void SetPageOutputHost(CPageOutputHost* host) { Host() = host; }

CPageProgram* GetPageProgram() { return Program(); }

void SetPageProgram(CPageProgram* program) { Program() = program; }
