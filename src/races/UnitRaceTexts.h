#pragma once

#include <string>
#include <string_view>

// Texts that every race view shows alike (UTF-8).

// "yyyy年mm月dd日(土)" of a date "yyyymmdd": the day name is Japanese whatever the
// user's locale. Empty for a text that is not a date. (The day name alone is
// JapaneseDayName of foundation/UnitGeneralFormat.h.)
std::string FormatKaisaibi(std::string_view date8);

// The prize line: "本賞金 " and "[n着]" + amount + " " for each place while its prize
// (units of 100 yen) is not 0; below 1000 the yen with thousands separators + "円",
// else the prize / 100 with separators + "万円".
std::string FormatHonsyokin(const int prize[6]);
// Digits grouped by three with ",".
std::string GroupThousands(long long value);

// The address of a local race's video on the archive site: base + "archivemovie/RACEID/"
// + date + the course's 4-digit video code + meeting, day and race as "%.2d". Empty
// when the course has no video code.
std::string NarRaceMovieUrl(std::string_view date8, std::string_view courseCode, int meetingNo, int meetingDay,
                            int raceNo);
// The base address of the local races' video archive.
extern const char* const NarRaceMovieBase;

// The colour class of a jockey's or trainer's affiliation code: 0 plain, 1 blue, 2 red.
// Central race: 1 plain, 2 blue, other red; local race: 3 plain, other red.
int SyozokuColorClass(std::string_view syozokuCode, bool central);
