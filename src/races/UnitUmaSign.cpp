/*
 * Reads, changes and announces the per-day file of horse marks, and makes the captions the marks
 * are chosen from. The readers go through ReadUmaSignLines, which brings each line to one fixed
 * length, so the rest can reach a slot by byte offset. SaveUmaSign reads the day afresh, replaces
 * two bytes, writes the whole file back and then sends the notice that the callbacks set by
 * OnUmaSignsWritten wait for. Lines stay in CP932 throughout; marks are converted where they enter
 * or leave.
 */
#include "races/UnitUmaSign.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitUserFileNotices.h"
#include "platform/IniFile.h"

namespace
{

const char* const BuiltInCaptions[UmaSignCaptionCount] = {"◎", "○", "▲", "△", "×", "注", "◆", "◇", "？", "", "消"};

// Exactly one full-width character in CP932.
bool IsOneFullWidth(const std::string& utf8)
{
    // Two bytes alone could be two half-width characters, hence the lead byte test. The way back
    // to UTF-8 must give the same text, which rules out a character that the conversion replaced
    // by another.
    const std::string sjis = Utf8ToSjis(utf8);
    return sjis.size() == 2 && IsSjisLeadByteAt(sjis, 0) && SjisToUtf8(sjis) == utf8;
}

void LogLine(const std::string& text)
{
    if (ErrorLog) ErrorLog->WriteTagged("InitSelectUmaSign", text);
}

} // namespace

std::array<std::string, UmaSignCaptionCount> MakeUmaSignCaptions(const std::vector<std::string>& list)
{
    std::array<std::string, UmaSignCaptionCount> captions;
    for (int i = 0; i < UmaSignCaptionCount; ++i)
        captions[static_cast<std::size_t>(i)] = BuiltInCaptions[i];
    // A refused entry leaves the built-in caption at its own index, so the later entries keep
    // their positions; a list shorter than eleven leaves the rest built in.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i >= captions.size()) {
            LogLine("馬印が多すぎます:" + std::to_string(i + 1) + "行目以降は使われません");
            break;
        }
        // A mark typed on Linux for a character of CP932's own is that character.
        if (const std::string mark = FoldToSjisForms(list[i]); IsOneFullWidth(mark))
            captions[i] = mark;
        else
            LogLine("馬印は全角1文字で指定してください:" + std::to_string(i + 1) + "行目 " + list[i]);
    }
    return captions;
}

bool SameUmaSign(std::string_view a, std::string_view b)
{
    auto none = [](std::string_view m) { return m.empty() || m == UmaSignNone; };
    return a == b || (none(a) && none(b));
}

std::vector<std::string> ReadUmaSignLines(std::string_view date8)
{
    std::vector<std::string> lines;
    const std::string path = GetUmaSignDatPath(date8);
    if (path.empty()) return lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // A file that exists but cannot be opened must not pass for an empty day: SaveUmaSign
        // writes back what it read here, and would replace the day's marks with a single line.
        if (std::filesystem::exists(path, ec)) throw std::runtime_error("cannot read " + path);
        return lines;
    }
    // The set sorts the lines and drops exact repeats; two different lines for one race both stay,
    // and the searches take the first.
    std::set<std::string> sorted;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // A hand-edited short line reads as padded with blanks.
        line.resize(UmaSignLineLength, ' ');
        sorted.insert(line);
    }
    // The loop ends alike at the end of the file and on a read error; only bad() tells them apart,
    // and a half-read day must not be written back.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    lines.assign(sorted.begin(), sorted.end());
    return lines;
}

// Needs lines of at least four bytes, as ReadUmaSignLines gives them. The result points into
// lines, so it holds only while that vector lives unchanged. A race number that is not numeric
// reads as -1 and matches no real race.
const std::string* FindUmaSignLine(const std::vector<std::string>& lines, std::string_view courseCode, int raceNo)
{
    for (const std::string& l : lines)
        if (l.compare(0, 2, courseCode.substr(0, 2)) == 0 && StrToIntDef(std::string_view(l).substr(2, 2), -1) == raceNo)
            return &l;
    return nullptr;
}

std::vector<std::string> ReadUmaSigns(std::string_view date8, std::string_view courseCode, int raceNo,
                                      int entryCount)
{
    std::vector<std::string> marks;
    const std::vector<std::string> lines = ReadUmaSignLines(date8);
    const std::string* line = FindUmaSignLine(lines, courseCode, raceNo);
    if (!line) return marks;
    // An entryCount above 18 gives 18 marks, as the line has no further slots.
    for (int k = 0; k < std::min(entryCount, UmaSignSlots); ++k)
        marks.push_back(SjisToUtf8(line->substr(7 + 5 * static_cast<std::size_t>(k), 2)));
    return marks;
}

std::string MakeUmaSignLine(std::string_view courseCode, int raceNo, const std::vector<TUmaSignSlot>& runners,
                            int entryCount)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2d", raceNo % 100);
    std::string line = std::string(courseCode.substr(0, 2)) + buf;
    const std::string none = Utf8ToSjis(UmaSignNone);
    for (int i = 0; i < UmaSignSlots; ++i) {
        const TUmaSignSlot* s = i < static_cast<int>(runners.size()) ? &runners[static_cast<std::size_t>(i)] : nullptr;
        const int frame = s ? StrToIntDef(s->Frame, 0) : 0;
        const int number = s ? StrToIntDef(s->Number, 0) : 0;
        // The clamps keep the slot's width fixed: frame 3 and number 5 give "305", and a text that
        // is not a number counts as 0. One digit more would shift each later slot and break the 94
        // bytes (4 for the race, 18 times 5).
        std::snprintf(buf, sizeof buf, "%d%.2d", std::clamp(frame, 0, 9), std::clamp(number, 0, 99));
        line += buf;
        std::string mark = s && i < entryCount && !s->Mark.empty() ? Utf8ToSjis(s->Mark) : none;
        if (mark.size() != 2) mark = none; // a slot holds exactly one full-width character
        line += mark;
    }
    return line;
}

bool SaveUmaSign(std::string_view date8, std::string_view courseCode, int raceNo, int slot, const std::string& mark,
                 const std::vector<TUmaSignSlot>& runners, int entryCount, std::string& error)
{
    try {
        const std::string path = GetUmaSignDatPath(date8);
        if (path.empty()) throw std::invalid_argument("the race date is not eight digits");
        // Thrown only to reach the catch below, which turns it into the error text and false.
        if (slot < 0 || slot >= std::min(entryCount, UmaSignSlots)) throw std::invalid_argument("no runner slot");
        const std::string none = Utf8ToSjis(UmaSignNone);
        std::string sjis = mark.empty() ? none : Utf8ToSjis(mark);
        if (sjis.size() != 2) sjis = none; // a slot holds exactly one full-width character
        // Read again now: another window may have written marks of this day meanwhile.
        std::vector<std::string> lines = ReadUmaSignLines(date8);
        // The same match as in FindUmaSignLine, repeated because the line found is changed in
        // place.
        auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.compare(0, 2, courseCode.substr(0, 2)) == 0 &&
                   StrToIntDef(std::string_view(l).substr(2, 2), -1) == raceNo;
        });
        // The mark follows the four race bytes, the earlier slots and three digits of its own:
        // slot 2 starts at 4 + 10 + 3 = 17.
        const std::size_t at = 7 + 5 * static_cast<std::size_t>(slot);
        // A change that changes no mark (Delete on a runner without one, a mark given again)
        // leaves the day file as it is, however another program wrote it.
        if (it == lines.end() ? sjis == none : it->compare(at, 2, sjis) == 0) return true;
        if (it == lines.end()) {
            // The new line takes frames and numbers from the grid but not its marks, so the file
            // gains only the one the user has just set.
            std::vector<TUmaSignSlot> unmarked = runners;
            for (TUmaSignSlot& s : unmarked)
                s.Mark.clear();
            lines.push_back(MakeUmaSignLine(courseCode, raceNo, unmarked, entryCount));
            // Taken anew, since push_back may have moved the lines and made the old iterator
            // invalid.
            it = lines.end() - 1;
        }
        // Two bytes replace two, so the length holds. This has to come before the sort, after
        // which the iterator may stand on another race's line.
        it->replace(at, 2, sjis);
        std::sort(lines.begin(), lines.end());
        std::string bytes;
        for (const std::string& l : lines)
            bytes += l + "\r\n";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!WriteFileAtomically(path, bytes, &error)) return false;
        // Told only after the write succeeded, so a window that reads again on the notice finds
        // the new marks.
        UserFileNotices().Written(path);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

void OnUmaSignsWritten(QObject* receiver, std::function<std::string()> date8, std::function<void()> refresh)
{
    QObject::connect(&UserFileNotices(), &TUserFileNotices::FileWritten, receiver,
                     [date8 = std::move(date8), refresh = std::move(refresh)](const QString& path) {
                         // The date is asked at each notice, not once at connecting, so a window
                         // that has moved on to another day follows that day's file. Both sides
                         // build the path with GetUmaSignDatPath, which lets plain text comparison
                         // work.
                         const std::string date = date8();
                         if (!date.empty() && path.toStdString() == GetUmaSignDatPath(date)) refresh();
                     });
}
