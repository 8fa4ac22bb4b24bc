/*
 * Keeps the check types and the horses filed under them in two text files, tied together by a
 * three-digit number at the start of each line. ReadCheckLines and WriteCheckLines move whole
 * files; the other functions work on the lines in between. TCheckTypeList holds a parsed copy plus
 * a log of edits, which Save replays on a fresh read of the file. Registration and removal keep no
 * state and read, change and write within one call.
 */
#include "people/ClassCheckFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitUserFileNotices.h"
#include "platform/IniFile.h"

namespace
{

// Compares against '0' to '9' directly, so CP932 lead bytes and signs fail whatever the locale; an
// empty text is no number.
bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string UnreadableMessage(const std::string& path)
{
    return "ファイルを読み込めません: " + path;
}

// The first line of CheckType.DAT with that type number, from its 5th byte on.
std::string TypeNameOf(const std::vector<std::string>& typeLines, std::string_view numberText)
{
    // A line of exactly four bytes passes the length test, and its name is then empty, since
    // substr(4) is still in range there.
    for (const std::string& line : typeLines)
        if (line.size() >= 4 && std::string_view(line).substr(0, 3) == numberText) return line.substr(4);
    return {};
}

} // namespace

int ReadCheckLines(const std::string& path, TCheckLines& out, std::string* error)
{
    out = {};
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before ec, because a missing path may set ec as well; a missing folder on the way
    // counts as a missing file.
    if (status.type() == std::filesystem::file_type::not_found) return 0;
    std::ifstream in;
    // A directory or other special path is not opened and so ends in the error below instead of
    // reading as an empty file.
    if (!ec && std::filesystem::is_regular_file(status)) in.open(path, std::ios::binary);
    if (!in.is_open() || !in) {
        if (error) *error = UnreadableMessage(path);
        return -1;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) {
        if (error) *error = UnreadableMessage(path);
        return -1;
    }
    out.exists = true;
    // Lines end in CR LF; a lone LF (a file edited elsewhere) ends one too.
    size_t start = 0;
    // "001,A\r\n002,B" gives "001,A" (LF at 6, CR at 5 dropped) and "002,B", which runs to the end
    // of the bytes. A final line end adds no empty line, while a blank line in the middle is kept
    // as one.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) end = bytes.size();
        if (end > start && bytes[end - 1] == '\r') --end;
        out.lines.emplace_back(bytes, start, end - start);
        start = next;
    }
    return 0;
}

bool WriteCheckLines(const std::string& path, const std::vector<std::string>& lines, std::string* error)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes.append(line).append("\r\n");
    // The result is not looked at here: if the folder could not be made, the write that follows
    // fails and sets the error.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!WriteFileAtomically(path, bytes, error)) return false;
    // Told only after the write has succeeded, so that a window which reloads on the notice finds
    // the new content.
    UserFileNotices().Written(path);
    return true;
}

bool SplitCheckLine(std::string_view line, int& number, std::string_view& rest)
{
    // The length test must come first, as line[3] is read right after it. "001," is accepted with
    // an empty rest. On false, number and rest keep their old values; on true, rest points into
    // line and must not outlive it.
    if (line.size() < 4 || line[3] != ',' || !AllDigits(line.substr(0, 3))) return false;
    number = StrToIntDef(line.substr(0, 3), -1);
    rest = line.substr(4);
    return true;
}

std::string CheckNumberText(int number)
{
    char text[16];
    // Pads with zeros, 7 becoming "007". A number above 999 would take four digits and push the
    // comma off the fourth byte, where SplitCheckLine expects it.
    std::snprintf(text, sizeof text, "%.3d", number);
    return text;
}

std::string MakeCheckHorseLine(int type, std::string_view kettoNum)
{
    return CheckNumberText(type) + "," + std::string(kettoNum);
}

// --- The check-type dialog's list --------------------------------------------------

int TCheckTypeList::Load(std::string* error)
{
    // Edits not yet saved are dropped too, even when the read below fails. A missing file is no
    // failure: the list is empty and Save may create the file.
    FTypes.clear();
    FEdits.clear();
    FLoadFailed = false;
    TCheckLines file;
    if (ReadCheckLines(GetCheckTypeDatPath(), file, error) != 0) {
        FLoadFailed = true;
        return -1;
    }
    // Only this copy is sorted; Save works on the lines in the file's own order.
    std::vector<std::string> lines = file.lines;
    std::sort(lines.begin(), lines.end()); // by number: the numbers are three digits
    for (const std::string& line : lines) {
        int number = 0;
        std::string_view name;
        if (line.size() > 4 && SplitCheckLine(line, number, name)) FTypes.push_back({number, std::string(name)});
    }
    return 0;
}

bool TCheckTypeList::IsUsedName(std::string_view sjis) const
{
    return std::any_of(FTypes.begin(), FTypes.end(), [&](const TType& t) { return t.Name == sjis; });
}

namespace
{

// The name in CP932, or a warning naming the characters CP932 cannot hold.
bool ToSjisName(std::string_view utf8, std::string& sjis, std::string& warning)
{
    // CR and LF exist in CP932 but would break the name into two file lines, so they are added to
    // the refused characters.
    std::vector<std::string> lacking = SjisUnstorable(utf8);
    for (const char* end : {"\r", "\n"})
        if (utf8.find(end) != std::string_view::npos) lacking.push_back(end);
    if (lacking.empty()) {
        sjis = Utf8ToSjis(utf8);
        return true;
    }
    warning = "チェックタイプ名に登録できない文字が含まれています：" + NameCharacters(lacking);
    return false;
}

} // namespace

// Every check comes before the first change, so a warning leaves the list, the edit log and row as
// they were.
std::string TCheckTypeList::Add(std::string_view utf8Name, int& row)
{
    std::string name, warning;
    if (!ToSjisName(utf8Name, name, warning)) return warning;
    const std::string trimmed = TrimSjis(name);
    if (trimmed.empty()) return "チェックタイプ名を入力してください";
    if (IsUsedName(trimmed)) return "同じチェックタイプ名が既に登録されています";
    if (SjisLength(name) > MaxCheckTypeNameLength) return "チェックタイプ名は100文字以内で登録してください";
    // Takes the lowest free number from 1 up: with 1, 2 and 4 in use the new type gets 3. The
    // number of a type deleted earlier is free again.
    int number = 1;
    while (std::any_of(FTypes.begin(), FTypes.end(), [&](const TType& t) { return t.Number == number; }))
        ++number;
    // The file keeps three digits: a thousandth type has no number to take.
    if (number > MaxCheckTypeNumber) return "チェックタイプは999件までしか登録できません";
    FTypes.push_back({number, name});
    FEdits.push_back({TChange::Add, number, name});
    // The new type stands last, whatever its number, until the next Load sorts the list.
    row = static_cast<int>(FTypes.size()) - 1;
    return {};
}

// The number stays the same, so the horse lines in Check.DAT, which hold only the number, need no
// change.
std::string TCheckTypeList::Rename(int row, std::string_view utf8Name)
{
    if (row < 0 || row >= static_cast<int>(FTypes.size())) return "変更対象行が選択されていません";
    std::string name, warning;
    if (!ToSjisName(utf8Name, name, warning)) return warning;
    const std::string trimmed = TrimSjis(name);
    if (trimmed.empty()) return "チェックタイプ名を入力してください";
    if (IsUsedName(trimmed)) return "そのチェックタイプ名はすでに使われています";
    TType& type = FTypes[static_cast<size_t>(row)];
    type.Name = name;
    FEdits.push_back({TChange::Rename, type.Number, name});
    return {};
}

// Looks at Check.DAT as it is at this moment, not when Save runs; a missing file holds no horses
// and lets the type go.
std::string TCheckTypeList::Delete(int row)
{
    if (row < 0 || row >= static_cast<int>(FTypes.size())) return "削除対象がありません";
    const int number = FTypes[static_cast<size_t>(row)].Number;
    TCheckLines horses;
    std::string error;
    if (ReadCheckLines(GetCheckDatPath(), horses, &error) != 0) return error;
    // Compares numbers without asking for a comma, so even a damaged line with this number blocks
    // the removal. The default -1 matches no type, as listed numbers run from 0 to 999.
    for (const std::string& line : horses.lines)
        if (line.size() >= 3 && StrToIntDef(std::string_view(line).substr(0, 3), -1) == number)
            return "そのチェックタイプ名は使われているので削除できません";
    // The rows behind the erased one move up by one, so row numbers held by a caller are out of
    // date.
    FTypes.erase(FTypes.begin() + row);
    FEdits.push_back({TChange::Delete, number, {}});
    return {};
}

bool TCheckTypeList::Save(std::string* error)
{
    // After a failed Load the empty list says nothing about the file.
    if (FLoadFailed) {
        if (error) *error = UnreadableMessage(GetCheckTypeDatPath());
        return false;
    }
    TCheckLines file;
    if (ReadCheckLines(GetCheckTypeDatPath(), file, error) != 0) return false;
    std::vector<std::string> lines = file.lines;
    // Damaged lines give -1, which no edit carries, so neither a rename nor a delete touches them.
    auto numberOf = [](const std::string& line) {
        int number = -1;
        std::string_view rest;
        return SplitCheckLine(line, number, rest) ? number : -1;
    };
    // Replayed in the order they were made: deleting type 3 and then adding a new 3 removes the
    // old line and appends the new one, while the reverse order would lose both.
    for (const TEdit& edit : FEdits) {
        const std::string head = CheckNumberText(edit.Number) + ",";
        switch (edit.Change) {
        case TChange::Add:
            lines.push_back(head + edit.Name);
            break;
        case TChange::Rename:
            // A type whose line has meanwhile left the file is not brought back by a rename.
            for (std::string& line : lines)
                if (numberOf(line) == edit.Number) line = head + edit.Name;
            break;
        case TChange::Delete:
            std::erase_if(lines, [&](const std::string& line) { return numberOf(line) == edit.Number; });
            break;
        }
    }
    // Edits that leave the lines as they are (none, or a type added and deleted again) leave
    // the file alone: its line ends as they are, a missing file missing.
    if (lines != file.lines && !WriteCheckLines(GetCheckTypeDatPath(), lines, error)) return false;
    // Cleared only after success: a failed Save can be tried again with the same edits, and a
    // second Save does not add a type twice.
    FEdits.clear();
    return true;
}

// --- Registration and removal of horses ---------------------------------------------

int LoadCheckTypeChoices(std::vector<std::string>& lines, std::string* error)
{
    // Emptied first, so a failed read leaves no choices from an earlier call.
    lines.clear();
    TCheckLines file;
    if (ReadCheckLines(GetCheckTypeDatPath(), file, error) != 0) return -1;
    lines = std::move(file.lines);
    return 0;
}

TCheckRegistration RegisterCheckHorse(const std::string& typeLine, const std::string& kettoNum)
{
    TCheckRegistration result;
    // Marks file trouble as an error; the refusals below set only Message and leave Failed false.
    auto fail = [&](std::string message) {
        result.Failed = true;
        result.Message = std::move(message);
        return result;
    };
    int number = 0;
    std::string_view listedName;
    TCheckLines types, horses;
    std::string error;
    if (ReadCheckLines(GetCheckTypeDatPath(), types, &error) != 0) return fail(error);
    // The type as it stands in the file now; one renamed meanwhile keeps its number.
    const std::string numberText = typeLine.substr(0, 3);
    // The format test runs first and stops short or damaged lines. Number 000 is refused although
    // the list can show it. Only the "nnn," part is looked up, not the name.
    if (!SplitCheckLine(typeLine, number, listedName) || number < 1 || number > MaxCheckTypeNumber ||
        std::none_of(types.lines.begin(), types.lines.end(),
                     [&](const std::string& l) { return l.size() >= 4 && l.compare(0, 4, numberText + ",") == 0; })) {
        result.Message = "チェックタイプが選択されていません";
        result.TypeGone = true;
        return result;
    }
    if (ReadCheckLines(GetCheckDatPath(), horses, &error) != 0) return fail(error);

    // One pass both searches for the horse under every type and counts the lines of the chosen
    // type; whichever limit is met first decides the message.
    int count = 0;
    for (const std::string& line : horses.lines) {
        const std::string_view head = std::string_view(line).substr(0, 3);
        const std::string_view rest = line.size() > 4 ? std::string_view(line).substr(4) : std::string_view();
        if (rest == kettoNum) {
            result.Message = head == numberText ? "同じチェックタイプで既に登録済みです"
                                                : "チェックタイプ「" + SjisToUtf8(TypeNameOf(types.lines, head)) +
                                                      "」で既に登録済みです";
            return result;
        }
        // The 100th line found already refuses, as the new horse would be the 101st; with 99 lines
        // it goes in as the 100th.
        if (head == numberText && ++count >= MaxCheckHorsesPerType) {
            result.Message = "そのチェックタイプで既に100件登録済みです";
            return result;
        }
    }
    horses.lines.push_back(MakeCheckHorseLine(number, kettoNum));
    if (!WriteCheckLines(GetCheckDatPath(), horses.lines, &error)) return fail(error);
    result.Registered = true;
    result.Message = "カテゴリ名「" + SjisToUtf8(TypeNameOf(types.lines, numberText)) + "」で登録しました";
    return result;
}

bool RemoveCheckHorse(int type, const std::string& kettoNum, std::string* error)
{
    TCheckLines horses;
    if (ReadCheckLines(GetCheckDatPath(), horses, error) != 0) return false;
    // The whole line must match, so the same horse under another type stays, and of several equal
    // lines only the first goes.
    const std::string line = MakeCheckHorseLine(type, kettoNum);
    auto it = std::find(horses.lines.begin(), horses.lines.end(), line);
    if (it == horses.lines.end()) return true; // gone already
    horses.lines.erase(it);
    if (!horses.lines.empty()) return WriteCheckLines(GetCheckDatPath(), horses.lines, error);
    std::error_code ec;
    // remove gives false without an error code when the file is already missing, which is the
    // wanted result too.
    if (std::filesystem::remove(GetCheckDatPath(), ec) || !ec) {
        UserFileNotices().Written(GetCheckDatPath());
        return true;
    }
    if (error) *error = "ファイルを削除できません: " + GetCheckDatPath() + " (" + ec.message() + ")";
    return false;
}
