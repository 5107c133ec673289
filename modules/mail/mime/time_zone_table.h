// CTimeZoneTable: the time-zone abbreviations that Date headers name, with
// their offsets in minutes east of UTC. The standard rows are the mail
// reader's own list, kept as it was also where it differs from today's
// usage (AEDT is -660).
#ifndef MODULES_MAIL_MIME_TIME_ZONE_TABLE_H_
#define MODULES_MAIL_MIME_TIME_ZONE_TABLE_H_

#include <cstdint>
#include <string_view>
#include <vector>

class CTimeZoneTable {
 public:
  static constexpr size_t kAbbreviationLength = 16;
  static constexpr size_t kStandardRows = 63;

  // An empty table.
  CTimeZoneTable() = default;
  // The table of the 63 standard abbreviations.
  static CTimeZoneTable Standard();

  // Adds a row; an empty abbreviation adds nothing, a longer one keeps its
  // first 16 characters.
  void Add(int32_t minutes, std::string_view abbreviation);
  // The offset of the first row whose abbreviation equals the whole text
  // (ignoring case); 0 for an empty or unknown text.
  int32_t Lookup(std::string_view abbreviation) const;

  size_t size() const { return rows_.size(); }

 private:
  struct Row {
    int32_t minutes;
    char abbreviation[kAbbreviationLength + 1];  // zero-filled past the text
  };
  std::vector<Row> rows_;
};

#endif  // MODULES_MAIL_MIME_TIME_ZONE_TABLE_H_
