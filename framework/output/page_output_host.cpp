#include "framework/output/page_output_host.h"

namespace {

CPageOutputHost*& Host() {
  static CPageOutputHost* host = nullptr;
  return host;
}

}  // namespace

CPageOutputHost* GetPageOutputHost() { return Host(); }

void SetPageOutputHost(CPageOutputHost* host) { Host() = host; }
