/*
 * Builds the texts and colour classes that depend only on the values passed in, keeping no state
 * between calls. The prize line uses GroupThousands for its amounts, and the video address is put
 * together from a course code looked up in the foundation's tables.
 */
#include "races/UnitRaceTexts.h"

#include <cstdio>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"

const char* const NarRaceMovieBase = "https://keiba.rakuten.co.jp/";

std::string FormatKaisaibi(std::string_view date8)
{
    return FormatDateKanjiYoubi(date8);
}

std::string GroupThousands(long long value)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::string FormatHonsyokin(const int prize[6])
{
    std::string text = "本賞金 ";
    // Index 0 is not read, and the first 0 ends the line even if a later place has a prize. 950
    // gives "95,000円" and 15000 gives "150万円".
    for (int place = 1; place <= 5 && prize[place] != 0; ++place) {
        const long long p = prize[place];
        const std::string amount = p < 1000 ? GroupThousands(p * 100) + "円" : GroupThousands(p / 100) + "万円";
        text += "[" + std::to_string(place) + "着]" + amount + " ";
    }
    return text;
}

std::string NarRaceMovieUrl(std::string_view date8, std::string_view courseCode, int meetingNo, int meetingDay,
                            int raceNo)
{
    std::string code;
    NarCourseToMovieCode(courseCode, code);
    if (code.size() != 4 || date8.size() != 8) return {};
    char tail[16];
    std::snprintf(tail, sizeof tail, "%.2d%.2d%.2d", meetingNo % 100, meetingDay % 100, raceNo % 100);
    return std::string(NarRaceMovieBase) + "archivemovie/RACEID/" + std::string(date8) + code + tail;
}

int SyozokuColorClass(std::string_view syozokuCode, bool central)
{
    // A code that is not a number becomes 0 and so falls to red on both sides.
    const int code = StrToIntDef(syozokuCode, 0);
    if (central) return code == 1 ? 0 : code == 2 ? 1 : 2;
    return code == 3 ? 0 : 2;
}
