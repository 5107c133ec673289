// The manager's resources: its string table, the numbers of its dialogs,
// icon and system command, and the name of the service it controls.
#ifndef HTTPSERVER_MANAGER_MANAGER_RESOURCES_H_
#define HTTPSERVER_MANAGER_MANAGER_RESOURCES_H_

#include <string>

// Dialog templates.
inline constexpr int kAboutDialogId = 100;
inline constexpr int kLogPageId = 129;
inline constexpr int kVirtualPathDialogId = 131;
inline constexpr int kDirectoryPageId = 133;
inline constexpr int kServerPageId = 135;

inline constexpr int kIconId = 128;
// The system menu's About item; the low four bits are the system's own.
inline constexpr int kAboutCommand = 16;

// Strings.
inline constexpr int kIdsAboutBox = 101;
inline constexpr int kIdsCaption = 102;
inline constexpr int kIdsStatusStop = 103;
inline constexpr int kIdsStatusRunning = 104;
inline constexpr int kIdsStop = 105;
inline constexpr int kIdsStart = 108;
inline constexpr int kIdsAlias = 109;
inline constexpr int kIdsDirectory = 110;
inline constexpr int kIdsDailyLogFile = 111;
inline constexpr int kIdsSingleLogFile = 112;

// The text of string `id`; empty for a number the table lacks.
std::string LoadManagerString(int id);

inline constexpr char kServiceName[] = "VelkarWebServer";

#endif  // HTTPSERVER_MANAGER_MANAGER_RESOURCES_H_
