#pragma once

#include <string>
#include <string_view>

// Conversion between the CP932 bytes of records and store files and the UTF-8 text
// used everywhere else. Bytes that do not convert become U+FFFD (to UTF-8) or "?"
// (to CP932); neither call fails.

// Takes CP932 bytes, gives UTF-8.
std::string SjisToUtf8(std::string_view cp932);
// Takes UTF-8, gives CP932 bytes.
std::string Utf8ToSjis(std::string_view utf8);
