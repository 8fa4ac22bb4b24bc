/*
 * Turns the settings between numbers and the text of the dialog's edits, and checks typed text
 * before it is stored. Setting to text goes through the Format functions, text to setting through
 * the Parse functions. Validation reads thresholds with the strict reader, which reports failure,
 * while the Parse functions turn failure into 0. So the input has to pass validation before it is
 * applied, because applying checks nothing itself.
 */
#include "frame/ClassOptionSetting.h"

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneralFormat.h"

namespace {

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Both ends are allowed. A NaN would fail both comparisons and so count as out of range.
bool InUnitRange(double v)
{
    return v >= 0.0 && v <= 1.0;
}

bool ReadOptionFloat(const std::string& text, double& value)
{
    value = 0.0;
    const std::string t = Trimmed(text);
    // Plain decimal only: no hexadecimal, infinity or "nan" typed into a threshold.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    if (ParseDecimal(t, value)) return true;
    // A failed read leaves exactly 0, whatever the parser may have put into value.
    value = 0.0;
    return false;
}

} // namespace

std::string FormatOptionCount(int value)
{
    return std::to_string(value);
}

std::string FormatOptionFloat(double value)
{
    // Fifteen significant digits, as the settings file was always written.
    return FormatFloatGeneral(value, 15);
}

int ParseOptionCount(const std::string& text)
{
    // The fallback 0 lies below the smallest accepted count of 1, so text that is no number fails
    // the range check too.
    return StrToIntDef(Trimmed(text), 0);
}

double ParseOptionFloat(const std::string& text)
{
    double v = 0.0;
    ReadOptionFloat(text, v);
    return v;
}

TOptionInput OptionInputFromConfig(const TConfig& config)
{
    return {FormatOptionCount(config.DenmaCellDspCount), FormatOptionFloat(config.SeisekiKyakusitu1),
            FormatOptionFloat(config.SeisekiKyakusitu2), FormatOptionFloat(config.SeisekiKyakusitu3)};
}

TOptionValidation ValidateOptionInput(const TOptionInput& input)
{
    const int n = ParseOptionCount(input.DenmaCellDspCount);
    if (n < 1 || n > 100) return {false, TOptionField::DenmaCellDspCount, OptionCountMessage};
    // A threshold that is no number (left empty, ".", a typing slip) is refused like one out of
    // range: stored, it would read 0 and class every runner anew without a word.
    double a = 0.0, b = 0.0, c = 0.0;
    if (!ReadOptionFloat(input.Kyakusitu1, a) || !InUnitRange(a))
        return {false, TOptionField::Kyakusitu1, OptionRangeMessage};
    if (!ReadOptionFloat(input.Kyakusitu2, b) || !InUnitRange(b))
        return {false, TOptionField::Kyakusitu2, OptionRangeMessage};
    if (!ReadOptionFloat(input.Kyakusitu3, c) || !InUnitRange(c))
        return {false, TOptionField::Kyakusitu3, OptionRangeMessage};
    // Equal values are refused as well, and the focus goes to the upper edit of the pair: 0.3,
    // 0.3, 0.7 names Kyakusitu2.
    if (a >= b) return {false, TOptionField::Kyakusitu2, OptionOrderMessage};
    if (b >= c) return {false, TOptionField::Kyakusitu3, OptionOrderMessage};
    return {};
}

// Texts are compared, not numbers, so an untouched threshold keeps its digits beyond the fifteen
// shown. Retyping 0.5 as 0.50 counts as a change, although the same number is stored.
bool ApplyOptionInput(const TOptionInput& input, TConfig& config)
{
    bool changed = false;
    if (input.DenmaCellDspCount != FormatOptionCount(config.DenmaCellDspCount)) {
        config.DenmaCellDspCount = ParseOptionCount(input.DenmaCellDspCount);
        changed = true;
    }
    double* thresholds[] = {&config.SeisekiKyakusitu1, &config.SeisekiKyakusitu2, &config.SeisekiKyakusitu3};
    const std::string* texts[] = {&input.Kyakusitu1, &input.Kyakusitu2, &input.Kyakusitu3};
    for (int i = 0; i < 3; ++i)
        if (*texts[i] != FormatOptionFloat(*thresholds[i])) {
            *thresholds[i] = ParseOptionFloat(*texts[i]);
            changed = true;
        }
    return changed;
}
