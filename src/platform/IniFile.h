#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A profile file ("[Section]" lines and "key=value" lines) read and written the way the
// system's profile functions do it: section and key names match without regard to
// ASCII case, the first of duplicate names counts, a key that exists is replaced in
// place, a new key goes to the end of its section and a new section to the end of the
// file. Everything else (comments, unknown sections and keys) is kept as it stands.
// Texts are UTF-8; the file is written in UTF-8 with LF. The encoding is decided per
// line: a line that is not UTF-8 (an older file, a comment edited by hand) is read
// through the decoder and, unless a write replaces it, written back byte for byte.
class TIniFile
{
public:
    // Converts one line that is not UTF-8 to UTF-8.
    using TDecoder = std::function<std::string(std::string_view bytes)>;

    TIniFile() = default;

    // Reads the file; a missing file gives an empty document. False with a message when
    // the file exists but cannot be read (the document is then empty).
    bool LoadFromFile(const std::string& path, std::string* error = nullptr, const TDecoder& decodeForeign = {});
    void LoadFromText(std::string_view text, const TDecoder& decodeForeign = {});
    std::string SaveToText() const;
    // Writes the whole document through a temporary file beside the target; mode as
    // for WriteFileAtomically.
    bool SaveToFile(const std::string& path, std::string* error = nullptr, int mode = -1) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // False when the key is missing; value is then left alone.
    bool ReadValue(std::string_view section, std::string_view key, std::string& value) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal integer, optionally negative, within 64 bits; anything else gives def.
    int64_t ReadInteger(std::string_view section, std::string_view key, int64_t def) const;
    // Read as an integer: any value but 0 is true; a value that is no integer gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Line breaks inside the value are written as blanks, so a value never adds lines.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void DeleteKey(std::string_view section, std::string_view key);
    // Key names of a section, in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;

private:
    struct TLine
    {
        std::string Text; // UTF-8
        std::string Raw;  // the bytes as read when they were not UTF-8; empty otherwise
    };
    struct TSection
    {
        std::string Name;                             // empty for the lines before the first section
        std::vector<TLine> Lines;                     // line 0 of a named section is its header
        std::unordered_map<std::string, size_t> Keys; // lower-case key -> line
    };

    TSection* FindSection(std::string_view section);
    const TSection* FindSection(std::string_view section) const;
    TSection& AddSection(std::string_view section);
    void IndexSection(TSection& s);

    std::vector<TSection> FSections;
    std::unordered_map<std::string, size_t> FSectionIndex;
};

// Whole-text helpers of the ini format.
std::string AsciiLower(std::string_view text);
bool IsValidUtf8(std::string_view bytes);
// Parses a decimal integer with an optional sign and surrounding blanks.
bool ParseInteger(std::string_view text, int64_t& value);

// Reads a whole file into bytes (emptied first).
enum class TReadOutcome
{
    Read,
    NotOpened,
    NotRead
};
TReadOutcome ReadWholeText(const std::string& path, std::string& bytes);
// The same from an open file, read from where it stands to its end (errno tells why
// when NotRead); the descriptor stays open.
TReadOutcome ReadWholeFd(int fd, std::string& bytes);

// Writes bytes to a temporary file beside path, syncs it and renames it over path, so
// an interrupted write leaves the old file whole. mode (such as 0600) sets the file's
// rights exactly; -1 keeps those of the old file, or the usual ones for a new file.
// The process umask is never changed. False with a message on failure.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr, int mode = -1);

// Called after the temporary file is written and before it replaces the target; a test
// returns false to stand for a write cut short there. Null restores normal writing.
void SetAtomicWriteInterruptForTesting(std::function<bool()> hook);
// A test hook: a sync of the temporary file (its path) or of the folder (the folder's
// path) whose name the hook accepts fails with EIO. Null restores normal syncing.
void SetAtomicWriteSyncFailureForTesting(std::function<bool(const std::string& name)> hook);
