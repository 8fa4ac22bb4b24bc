#pragma once

#include <string>

// Logic of the main window's actions that needs no window.

// The version both the splash and the version dialog show.
inline constexpr const char* VersionText = "Ver.1.7.1";

// Pages the actions open in the user's browser.
inline constexpr const char* ManualAddress = "https://www.hoofline.jp/manual/";
inline constexpr const char* IpatAddress = "https://www.ipat.jra.go.jp/";
inline constexpr const char* JVLinkHomeAddress = "https://jra-van.jp/";
inline constexpr const char* UmaConnDownloadAddress = "https://saikyo.k-ba.com/members/chihou/UmaConn.msi";

// The tag of the main window's log lines, and the line an action writes when it
// opens its window ("「環境設定」起動").
inline constexpr const char* MainFormTag = "メインフォーム";
std::string StartedLogText(const std::string& windowCaption);
// Writes that line to the log when the log exists.
void WriteStartedLog(const std::string& windowCaption);

enum class TCacheDeletionResult
{
    Done,     // "data" and "cache" below the save folder were emptied
    NoFolder, // the control named no save folder
    Refused   // the save folder is not one that may be emptied (logged)
};

// Empties the folders "data" and "cache" below a data-service control's save folder,
// keeping the two folders. The save folder comes from the control, so it is checked
// first: it must be absolute, must not be the file system's root, the home folder or
// the program folder (or hold it), and a "data" or "cache" that is a link is left
// alone. Nothing outside the two folders is touched.
TCacheDeletionResult DeleteCacheFolders(const std::string& savePath);

// The first year folder (name of at most four characters) below the store's HD
// folder that holds hill-training day files, in name order; empty when there is none.
std::string FindHanroFolder();

// The major version of NV-Link from its version text: the first character as a
// digit, 0 when it is none.
int NVMajorVersion(const std::string& versionText);
