#pragma once

#include <string>
#include <vector>

// Steps of the main window's start-up that need no window, so tests run them alone.

// The folders start-up makes below the program folder when they are missing, in
// the order they are made.
const std::vector<std::string>& StartupFolders();
// Makes each missing folder with its parents; throws std::filesystem::filesystem_error
// when one cannot be made.
void MakeStartupFolders();

// Path of the horse-mark captions "Data/UmaSign/UmaSign.dat".
std::string GetUmaSignListPath();

// Reads a text file into lines, as UTF-8: CP932 unless a byte-order mark (UTF-8,
// UTF-16) says otherwise. Lines end at LF or CR LF; a final line break adds no empty
// line. Throws std::runtime_error when the file cannot be read.
std::vector<std::string> LoadTextLines(const std::string& path);

// Fills the list with the horse-mark captions, one per line in file order. Without
// the file the list stays empty and the log gets "馬印ファイルがありません".
void InitSelectUmaSign(std::vector<std::string>& list);
