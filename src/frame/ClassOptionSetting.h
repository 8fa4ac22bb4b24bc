#pragma once

#include <string>

class TConfig;

// The values of the settings dialog as the user typed them (ASCII text): the number
// of past runs of the entry table and the three thresholds of the running style.
struct TOptionInput
{
    std::string DenmaCellDspCount;
    std::string Kyakusitu1;
    std::string Kyakusitu2;
    std::string Kyakusitu3;
};

// The edit a refused input sends the focus to.
enum class TOptionField
{
    None,
    DenmaCellDspCount,
    Kyakusitu1,
    Kyakusitu2,
    Kyakusitu3
};

struct TOptionValidation
{
    bool Ok = true;
    TOptionField Field = TOptionField::None;
    std::string Message; // UTF-8, empty when Ok
};

inline constexpr const char* OptionCountMessage = "過去成績欄の表示数は1～100の範囲で指定してください";
inline constexpr const char* OptionRangeMessage = "脚質の値は0～1の範囲で指定してください";
inline constexpr const char* OptionOrderMessage = "脚質の値は必ず、① < ② < ③ で設定してください";

// A count as the dialog shows it.
std::string FormatOptionCount(int value);
// A threshold in the general float form, without trailing zeros (0.167, 0.5, 1).
std::string FormatOptionFloat(double value);
// Text read as a number; text that is not one gives 0.
int ParseOptionCount(const std::string& text);
double ParseOptionFloat(const std::string& text);

// The dialog's edits filled from the settings.
TOptionInput OptionInputFromConfig(const TConfig& config);

// Accepts 1 <= count <= 100 and 0 <= a < b < c <= 1, each threshold a number as typed (one
// that is no number fails as out of range); the first failure names its edit and message,
// in the order count, range of a, b, c, then a < b, b < c.
TOptionValidation ValidateOptionInput(const TOptionInput& input);

// Stores every value whose text differs from the text of the current setting;
// true when at least one was stored (so the caller saves the file).
bool ApplyOptionInput(const TOptionInput& input, TConfig& config);
