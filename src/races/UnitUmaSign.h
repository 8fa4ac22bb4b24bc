#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Horse marks: the captions and the day file of marks.
//
// The day file "Data/UmaSign/<yyyy>/<mmdd>.DAT" holds one 94-byte CP932 line per race
// that ever had a mark, sorted, CR LF: course code (2), race number "%.2d" (2), then
// 18 slots of frame "%d" (1), horse number "%.2d" (2) and the mark (one full-width
// character, "　" for none). Slot k belongs to runner slot k + 1. The entry table and
// the odds view write it; the results view and the bet input read it.

inline constexpr int UmaSignSlots = 18;
inline constexpr std::size_t UmaSignLineLength = 94;
inline constexpr int UmaSignCaptionCount = 11;
// The full-width space: no mark (UTF-8).
inline constexpr const char* UmaSignNone = "　";

class QObject;

// Whether two mark texts (UTF-8) say the same: an empty text and "　" both say no mark.
bool SameUmaSign(std::string_view a, std::string_view b);

// The eleven captions of the marks menu (UTF-8): the main window's list where it holds
// a valid caption, the built-in ones elsewhere. A caption that is not exactly one
// full-width character, and lines beyond the eleventh, are left out with a log line.
std::array<std::string, UmaSignCaptionCount> MakeUmaSignCaptions(const std::vector<std::string>& list);

// The day file's lines (CP932, each exactly 94 bytes: a short line is padded with
// blanks), sorted and each once. Empty when the file is missing. Raises on a read error.
std::vector<std::string> ReadUmaSignLines(std::string_view date8);
// The race's line among them, or nullptr.
const std::string* FindUmaSignLine(const std::vector<std::string>& lines, std::string_view courseCode, int raceNo);
// The marks of slots 0 to entryCount - 1 (UTF-8; "　" for none), from the race's line;
// empty when the race has no line. Raises on a read error.
std::vector<std::string> ReadUmaSigns(std::string_view date8, std::string_view courseCode, int raceNo,
                                      int entryCount);

// One slot of a line as the writer takes it from its grid's frame, number and mark
// cells (UTF-8 texts as shown).
struct TUmaSignSlot
{
    std::string Frame;
    std::string Number;
    std::string Mark;
};
// The race's line: slots at or beyond entryCount get "0", "00" and "　".
std::string MakeUmaSignLine(std::string_view courseCode, int raceNo, const std::vector<TUmaSignSlot>& runners,
                            int entryCount);
// The user's change of one runner's mark: slot k (0-based) of the race gets mark (UTF-8,
// empty for none). The day file is read again just before, and only that slot's mark is
// rewritten, so marks another window wrote meanwhile stay; a race without a line gets one
// made of the runners' frames and numbers, "　" for every other mark. A change that changes
// no mark writes nothing. Written through a temporary file, fsync and rename, and told to
// the windows that show the day's marks. False with the error text when it fails (the file
// stays as it was).
bool SaveUmaSign(std::string_view date8, std::string_view courseCode, int raceNo, int slot, const std::string& mark,
                 const std::vector<TUmaSignSlot>& runners, int entryCount, std::string& error);
// Calls refresh whenever a window has written the day file of the race a window shows (date8
// gives its date, empty while it shows none), for as long as receiver lives: marks given in
// one window show at once in every other.
void OnUmaSignsWritten(QObject* receiver, std::function<std::string()> date8, std::function<void()> refresh);
