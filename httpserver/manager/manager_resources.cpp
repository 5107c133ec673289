/*
 * Finds a manager string by scanning a small table for its number.
 */
#include "httpserver/manager/manager_resources.h"

#include <iterator>

#include "httpserver/settings/product_text.h"

std::string LoadManagerString(int id) {
  static const struct {
    int id;
    const char* text;
  } kStrings[] = {
      {kIdsAboutBox, "&About.."},
      {kIdsCaption, kProductNameAndVersion},
      {kIdsStatusStop, "Status : Stop"},
      {kIdsStatusRunning, "Status : Running"},
      {kIdsStop, "Stop"},
      {kIdsStart, "Start"},
      {kIdsAlias, "Alias"},
      {kIdsDirectory, "Directory"},
      {kIdsDailyLogFile, "NCyymmdd.log"},
      {kIdsSingleLogFile, "NC.log"},
  };
  // Numbers are compared one by one because they have gaps: 105 is followed by 108, so 106 matches
  // nothing and falls through.
  for (const auto& entry : kStrings) {
    if (entry.id == id) return entry.text;
  }
  return {};
}
