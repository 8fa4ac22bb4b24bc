#pragma once

#include <string>
#include <string_view>
#include <vector>

// Conversion between the CP932 bytes of records and store files and the UTF-8 text
// used everywhere else. Bytes that do not convert become U+FFFD (to UTF-8) or "?"
// (to CP932); neither call fails.

// Takes CP932 bytes, gives UTF-8.
std::string SjisToUtf8(std::string_view cp932);
// Takes UTF-8, gives CP932 bytes. The characters Linux input methods type for CP932's own
// (see FoldToSjisForms) become CP932's byte pairs; read back, they are CP932's characters.
std::string Utf8ToSjis(std::string_view utf8);

// Takes UTF-8; gives it with the characters that input methods on Linux type where CP932
// has a character of its own (the wave dash 〜, minus sign −, em dash —, double vertical
// line ‖, cent ¢, pound £ and not sign ¬) replaced by the ones CP932's bytes read back as
// (～ － ― ∥ ￠ ￡ ￢).
std::string FoldToSjisForms(std::string_view utf8);
// Takes typed UTF-8; gives the characters CP932 cannot hold, each once, in the order they
// first stand in the text (empty: the text can be stored). The folded characters above
// count as held.
std::vector<std::string> SjisUnstorable(std::string_view utf8);
// Takes characters (UTF-8) as SjisUnstorable gives them; gives them as a warning names them:
// separated by blanks, a character that shows nothing (a control, a joiner, a variation
// selector, a combining mark) by its code, "U+FE0F".
std::string NameCharacters(const std::vector<std::string>& characters);

// Shift_JIS routines over CP932 byte strings (record fields). Trimming, counting and
// the width converters end the text at its first zero byte.

// Takes CP932 text and a position; true when a double-byte character starts there
// (a lead byte of code page 932 followed by a byte that is not zero).
bool IsSjisLeadByteAt(std::string_view text, size_t pos);
// Takes CP932 bytes; true when they are whole CP932 characters (single bytes, half-width
// katakana, lead and trail byte pairs) with no control character among them.
bool IsCleanSjis(std::string_view text);
// Takes a character code (one byte, or lead << 8 | trail); true for 0x00-0x20, 0x7F
// and the full-width space 0x8140.
bool IsSjisBlank(unsigned code);
// Takes CP932 text and a position; gives the code of the character there and its byte length.
unsigned SjisCharCode(std::string_view text, size_t pos, size_t* length = nullptr);

// Takes CP932 text and a width in bytes; gives its longest beginning of at most that
// many bytes that ends between two characters (never half a double-byte character).
std::string_view SjisLeft(std::string_view text, size_t bytes);

// Takes CP932 text; gives it without half- and full-width blanks at both ends.
std::string TrimSjis(std::string_view text);
// The same as a view into text.
std::string_view TrimSjisView(std::string_view text);
// Takes CP932 text; gives its number of characters (a double-byte character counts once).
int SjisLength(std::string_view text);
// Takes CP932 text; gives it with half-width characters made full width. Kind 1: only
// letters, digits, symbols and the space; 2: only katakana and kana punctuation; else both.
std::string SjisToFullWidth(std::string_view text, unsigned char kind = 3);
// Takes CP932 text; sets out (its buffer reused, so a scan allocates nothing) to the
// form in which every search compares a typed name with a stored one: full width
// (kind 3), full-width capitals, every full-width blank removed.
void NormalizeSjisName(std::string_view text, std::string& out);
// Takes CP932 text and a CP932 part; true when the part occurs in the text starting at
// one of the text's character boundaries (never across a double-byte character).
bool SjisContains(std::string_view text, std::string_view needle);
// Takes CP932 text; gives it with full-width characters made half width (kind as above).
std::string SjisToHalfWidth(std::string_view text, unsigned char kind = 3);
// Takes CP932 text; gives it with the full-width small letters made full-width capitals.
std::string SjisToUpperCase(std::string_view text);

// Takes UTF-8; gives it in full width (ASCII and half-width katakana), at most 256 characters.
std::string ToFullWidth(std::string_view utf8);
// Takes CP932 bytes; gives them without the bytes 0x00-0x20 at both ends, byte by byte.
std::string AnsiTrim(std::string_view text);
// The same as a view into the text (nothing allocated).
std::string_view AnsiTrimView(std::string_view text);
// Takes CP932 bytes; gives them with every occurrence of oldPattern replaced, left to
// right, never searching replaced text again. An empty oldPattern changes nothing.
std::string AnsiReplaceAll(std::string_view text, std::string_view oldPattern, std::string_view newPattern);
