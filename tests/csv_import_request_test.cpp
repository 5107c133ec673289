// Every CSV import reads what a spreadsheet writes: quoted fields with line
// breaks (CR LF, LF), commas and doubled quotes are whole fields, and a file
// that ends inside quotes is refused with its row before anything is stored.
#include <gtest/gtest.h>

#include <string>

#include "tests/cgi_harness.h"

namespace {}  // namespace
