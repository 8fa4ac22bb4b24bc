#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Code books of the two data services: the texts shown for the codes that records
// carry. Codes come in as the record holds them (bytes of the record, or a number
// the caller has already read); texts go out as UTF-8 unless a routine says it
// hands back record text. Routines that give a text write it into `out`; a code a
// table does not list yields what that table states, and "untouched" means `out`
// keeps what the caller passed in. Nothing here fails or throws: a text that is not
// a number reads as the default stated for it.

// Race class: 701 "新馬", 702 "未出走", 703 "未勝利", 999 "オープン"; other classes are
// named "…万下" up to 2019-05-31 and "1勝クラス" to "3勝クラス" afterwards.
void RaceClassToText(int raceDate, int classCode, std::string& out);
// date8 "yyyymmdd" and class3 as they stand in a record; each character is taken
// as its digit value.
void RaceClassTextFromChars(std::string_view date8, std::string_view class3, std::string& out);
void RaceClassTextFromDate(const std::chrono::year_month_day& raceDate, int classCode, std::string& out);

// Racecourses.
void CourseCodeToName(std::string_view code, std::string& out);
void CourseCodeToChar(std::string_view code, std::string& out);
// Racecourse name (UTF-8) to its two-digit code; "00" for a name not in the book.
std::string CourseNameToCode(std::string_view name);
bool IsJraCourse(std::string_view code);
bool IsNarCourse(std::string_view code);
bool IsBaneiCourse(std::string_view code);
// "42" to "45" become "92" to "95"; every other code comes back unchanged.
std::string MapSouthKantoCourseCode(std::string_view code);
void NarCourseToMovieCode(std::string_view code, std::string& out);

// Tracks.
void TrackCodeToText(int track, std::string& out);
// 1 turf, 2 dirt, 3 jump, 4 the code 90, 0 otherwise.
int TrackCodeToSurfaceKind(int track);
// 1 turf (jump races included), 2 dirt, 0 otherwise.
int TrackCodeToTurfDirt(int track);
void TrackCodeToSurfaceText(int track, std::string& out);
void TrackCodeToSurfaceLetter(int track, std::string& out);
int SelectByTurfDirt(int track, int turfValue, int dirtValue);
// raceDate8 "yyyymmdd", compared as text.
int AdjustTrackCode(std::string_view course, int track, std::string_view raceDate8);
int AdjustTrackCodeMombetsu(std::string_view course, int track);

// Race type, weather, going, weight type.
void RaceShubetsuToText(int code, std::string& out);
void TenkoToText(int code, std::string& out);
void BabaToText(int code, std::string& out);
void JuryoShubetsuToText(std::string_view code, std::string& out);

// Sex.
void SexToChar(int code, std::string& out);
void SexAgeToText(int code, int age, std::string& out);
void SexToText(int code, std::string& out); // untouched for other codes

// Affiliation. Affiliation texts handed between these routines are UTF-8.
void TozaiToText(int code, std::string& out);
void TozaiToTextOrBlank(std::string_view code, std::string& out);
// localName: the record's region name (CP932), shown trimmed for code 3.
void SyozokuToText(std::string_view code, std::string_view localName, std::string& out);
void SyozokuCharToText(char code, std::string& out);
int IsForeignSyozoku(std::string_view syozoku);
bool PreferFirstSyozoku(std::string_view first, std::string_view second);

// Coat colour.
void KeiroToText(int code, std::string& out); // untouched for other codes
void KeiroToShortText(int code, std::string& out);
int KeiroTextToCode(std::string_view name);

// Registration, origin and ability tests.
void MotikomiKubunToText(int code, std::string& out); // untouched for other codes
// deletionDate8 "yyyymmdd"; untouched for other codes when the date is not valid.
void TourokuStatusToText(std::string_view code, std::string_view deletionDate8, std::string& out);
void NosiResultToText(int code, std::string& out);
void NosiReasonToText(int code, std::string& out);
void FlagToSumiText(char flag, std::string& out);
void MinaraiToMark(std::string_view code, std::string& out);

// Horse symbols, margins, grades.
void UmaKigoToText(int code, std::string& out);
void ChakusaToText(std::string_view code, std::string& out);
void GradeToText(std::string_view grade, std::string_view course, std::string& out);
void GradeToShortText(std::string_view grade, std::string& out);

// Race symbols. The position routines choose the central, Banei or local table by
// the course; the nine tables take a one-character code text.
void RaceKigoToText(std::string_view code, std::string_view course, std::string& out);
void RaceKigo1ToText(char code, std::string_view course, std::string& out);
void RaceKigo2ToText(char code, std::string_view course, std::string& out);
void RaceKigo3ToText(char code, std::string_view course, std::string& out);
void JraKigo1ToText(std::string_view code, std::string& out);
void JraKigo2ToText(std::string_view code, std::string& out);
void JraKigo3ToText(std::string_view code, std::string& out);
void NarKigo1ToText(std::string_view code, std::string& out);
void NarKigo2ToText(std::string_view code, std::string& out);
void NarKigo3ToText(std::string_view code, std::string& out);
void BaneiKigo1ToText(std::string_view code, std::string& out);
void BaneiKigo2ToText(std::string_view code, std::string& out);
void BaneiKigo3ToText(std::string_view code, std::string& out);

// Finishing position; the abnormality code decides first.
void FormatChakujun(int position, int ijoCode, std::string& out);
void FormatChakujunLong(int position, int ijoCode, std::string& out);

// Running style from the first corner position that is not 0: 1 up to threshold1,
// 2 up to threshold2, 3 up to threshold3, 4 above; 0 without a position or runners.
int GetKyakusitu(int runners, int corner1, int corner2, int corner3, int corner4, double threshold1, double threshold2,
                 double threshold3);
// The same with the thresholds of the settings (their defaults while none are loaded).
int GetKyakusitu(int runners, int corner1, int corner2, int corner3, int corner4);
void KyakusituToChar(int kyakusitu, std::string& out);
void KyakusituToText(int kyakusitu, std::string& out);

// Bet types 1 to 8.
void BetTypeToText(int betType, std::string& out); // untouched for other values
int CountCombinations(int betType, int runners);

// The local service's bet codes (one-character texts; untouched when not listed).
void BetTypeToNarCode(std::string_view betType, std::string& out);
void NarCodeToBetType(std::string_view narCode, std::string& out);
void NarCodeToBetMethod(std::string_view narMethod, std::string& out);
// The three 18-character legs of a 72-character local selection, in the order the
// program's bet method reads them; record text in, record text out.
void NarSelectionToMasks(std::string_view method, std::string_view selection, std::string& out);
