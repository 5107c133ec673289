/*
 * Keeps zone abbreviations with their minutes east of UTC and finds them by a linear, case-blind
 * search. The standard table is filled through the same call that adds single rows, so the rules
 * on length and zero filling hold for both. Lookup relies on that filling to tell a whole
 * abbreviation from the start of a longer one.
 */
#include "modules/mail/mime/time_zone_table.h"

#include <cstring>

#include "modules/mail/mime/ascii_text.h"

namespace {

struct StandardZone {
  int32_t minutes;
  const char* abbreviation;
};

constexpr StandardZone kStandardZones[] = {
    {-720, "IDL"},  {-720, "IDLW"}, {-660, "NT"},   {-660, "AEDT"}, {-630, "ACDT"},
    {-600, "HST"},  {-600, "BDT"},  {-600, "CAT"},  {-600, "AHST"}, {-570, "ACST"},
    {-540, "YST"},  {-540, "HDT"},  {-540, "AKST"}, {-480, "PST"},  {-480, "YDT"},
    {-420, "MST"},  {-420, "PDT"},  {-360, "CST"},  {-360, "MDT"},  {-300, "EST"},
    {-300, "CDT"},  {-240, "AST"},  {-240, "EDT"},  {-180, "ADT"},  {-120, "AT"},
    {-60, "WAT"},   {0, "GMT"},     {0, "WET"},     {0, "UT"},      {60, "CET"},
    {60, "MET"},    {60, "MEWT"},   {60, "SWT"},    {60, "FWT"},    {120, "EET"},
    {120, "MEST"},  {120, "FST"},   {180, "MSK"},   {210, "IT"},    {240, "ZP4"},
    {300, "ZP5"},   {330, "IST"},   {360, "ZP6"},   {420, "SST"},   {420, "WAST"},
    {450, "JT"},    {480, "CCT"},   {480, "WST"},   {480, "WADT"},  {540, "JST"},
    {540, "KST"},   {570, "CAST"},  {570, "SAST"},  {600, "JDT"},   {600, "EAST"},
    {600, "AEST"},  {630, "CADT"},  {630, "SADT"},  {660, "EADT"},  {720, "NZT"},
    {720, "NZST"},  {720, "IDLE"},  {780, "NZDT"},
};
// A row added or dropped without changing the constant in the header stops the build.
static_assert(std::size(kStandardZones) == CTimeZoneTable::kStandardRows);

}  // namespace

// Each call builds a new table, so rows a caller adds to its copy do not reach others.
CTimeZoneTable CTimeZoneTable::Standard() {
  CTimeZoneTable table;
  table.rows_.reserve(kStandardRows);
  for (const StandardZone& zone : kStandardZones) table.Add(zone.minutes, zone.abbreviation);
  return table;
}

void CTimeZoneTable::Add(int32_t minutes, std::string_view abbreviation) {
  if (abbreviation.empty()) return;
  // The zero fill supplies the terminator: at most 16 of the 17 bytes are copied over it.
  Row row{};
  row.minutes = minutes;
  abbreviation = abbreviation.substr(0, kAbbreviationLength);
  std::memcpy(row.abbreviation, abbreviation.data(), abbreviation.size());
  rows_.push_back(row);
}

int32_t CTimeZoneTable::Lookup(std::string_view abbreviation) const {
  // The length limit also keeps the index below within the row's 17 bytes.
  if (abbreviation.empty() || abbreviation.size() > kAbbreviationLength) return 0;
  for (const Row& row : rows_) {
    size_t i = 0;
    while (i < abbreviation.size() &&
           AsciiLower(row.abbreviation[i]) == AsciiLower(abbreviation[i])) {
      ++i;
    }
    // "JS" runs out while the row "JST" still has a "T", so it is no match.
    if (i == abbreviation.size() && row.abbreviation[i] == '\0') return row.minutes;
  }
  return 0;
}
