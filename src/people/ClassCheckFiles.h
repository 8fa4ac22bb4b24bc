#pragma once

#include <string>
#include <string_view>
#include <vector>

// The user's watch list: check types ("Data/Check Horse/CheckType.DAT", one "nnn,name"
// a line) and the horses under them ("Check.DAT", one "nnn,pedigree number" a line).
// Both are CP932 text with CR LF, read and written whole. Every change re-reads its
// file first and rewrites only what the user changed, through a temporary file and a
// rename; a file that cannot be read is never written over. Each write is told to the
// windows that show the files (UserFileNotices).
//
// Names and messages handed in and out are UTF-8; file lines stay CP932 bytes.

// The most horses one type may hold, and the highest type number the file can hold.
inline constexpr int MaxCheckHorsesPerType = 100;
inline constexpr int MaxCheckTypeNumber = 999;
// The most characters of a new type name.
inline constexpr int MaxCheckTypeNameLength = 100;

// One file's lines without their line ends. exists is false for a missing file.
struct TCheckLines
{
    bool exists = false;
    std::vector<std::string> lines;
};

// Reads a whole file: 0 (a missing file gives no lines), or -1 with error set when it
// exists but cannot be read.
int ReadCheckLines(const std::string& path, TCheckLines& out, std::string* error = nullptr);
// Writes the lines, each followed by CR LF (none: an empty file); false with error set.
bool WriteCheckLines(const std::string& path, const std::vector<std::string>& lines, std::string* error = nullptr);

// "nnn," followed by the rest: the number (any digits) and the rest of the line.
// False when the line is shorter than 4 bytes, its 4th byte is no "," or its first
// three are no number.
bool SplitCheckLine(std::string_view line, int& number, std::string_view& rest);
// The type number of a line of either file as "%.3d".
std::string CheckNumberText(int number);
// The line of a checked horse.
std::string MakeCheckHorseLine(int type, std::string_view kettoNum);

// The check-type dialog's list: loaded from CheckType.DAT, edited in memory, saved on
// request. Saving applies the user's own adds, renames and deletes to the file as it
// is then, so lines the dialog does not show (damaged ones) are kept.
class TCheckTypeList
{
public:
    struct TType
    {
        int Number = 0;
        std::string Name; // CP932, as typed (not trimmed)
    };

    // Reads CheckType.DAT: lines sorted as text, those of the form "nnn,name" (number
    // 0 to 999, a name of at least one byte) become types. 0, or -1 (error set) when
    // the file exists but cannot be read; the list is then empty and Save refuses.
    int Load(std::string* error = nullptr);
    const std::vector<TType>& Types() const { return FTypes; }

    // Each gives the warning to show (UTF-8), or empty when done. Add puts the new
    // type's row into row.
    std::string Add(std::string_view utf8Name, int& row);
    std::string Rename(int row, std::string_view utf8Name);
    // Refused while Check.DAT holds a horse of the type.
    std::string Delete(int row);

    // Re-reads CheckType.DAT and writes it with the changes made since Load, when they
    // change its lines. False (error set) when the file cannot be read or written;
    // nothing is then changed.
    bool Save(std::string* error = nullptr);

private:
    enum class TChange
    {
        Add,
        Rename,
        Delete
    };
    struct TEdit
    {
        TChange Change;
        int Number;
        std::string Name;
    };
    bool IsUsedName(std::string_view sjis) const;

    std::vector<TType> FTypes;
    std::vector<TEdit> FEdits;
    bool FLoadFailed = false;
};

// The registration dialog's list: every line of CheckType.DAT in file order (CP932; the
// dialog shows each from its 5th byte on). 0, or -1 (error set) when the file exists
// but cannot be read.
int LoadCheckTypeChoices(std::vector<std::string>& lines, std::string* error = nullptr);

// The outcome of putting a horse under a type.
struct TCheckRegistration
{
    bool Registered = false;
    bool Failed = false;  // a file could not be read or written: an error, not a warning
    bool TypeGone = false; // the type is no longer in CheckType.DAT
    std::string Message;  // UTF-8: the warning, the error, or the information shown on success
};

// Puts the horse (10-digit pedigree number) under the type of typeLine, a line of
// CheckType.DAT as the dialog listed it. Both files are re-read first; a horse already
// under any type, or a type holding MaxCheckHorsesPerType horses, is refused.
TCheckRegistration RegisterCheckHorse(const std::string& typeLine, const std::string& kettoNum);

// Takes the horse's line (type number and pedigree number) out of Check.DAT as it is
// now, every other line kept in its place; the file is removed when no line is left.
// False (error set) when the file cannot be read or written.
bool RemoveCheckHorse(int type, const std::string& kettoNum, std::string* error = nullptr);
