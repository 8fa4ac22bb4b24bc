/*
 * Keeps the settings in an ini file and the account values in a key store, with the secret parts
 * of an account in a separate secret store. Loading and saving walk the same key table
 * (VisitConfigKeys) with two different visitors, so both directions share one list of keys.
 * LoadConfig reads the settings first and then picks the flagged account of each kind; SaveConfig
 * reads the file again, lays the fields over it and writes if needed. FUnheldSizes, filled on load
 * and trimmed after a save, remembers which window sizes are only defaults. The comma text and
 * date helpers define the stored form of account values and dates.
 */
#include "foundation/ClassConfig.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "foundation/ClassConfigKeys.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "platform/IniFile.h"
#include "platform/KeyStore.h"
#include "platform/SecretStore.h"

TConfig* Config = nullptr;

namespace {

const char* const kIniFileName = "hoofview.ini";
const char* const kAccountKey = "Software\\HOOFLINE";
const char* const kLoadErrorText = "SYSTEM-ERROR\r\n設定ファイル読込エラー";
const char* const kSaveErrorText = "SYSTEM-ERROR\r\n設定ファイル書込エラー";

// Layout of the two kinds of account value: how many items a usable value has and
// which of them are secrets kept out of the key store.
struct TAccountLayout
{
    const char* Prefix;
    // A value with fewer items than this is passed over when an account is chosen, and its secrets
    // are neither moved nor fetched.
    size_t ItemCount;
    // Zero-based positions in the split value; entry k belongs to entry k of SecretLabel.
    size_t SecretIndex[2];
    // Part of the name a secret is stored under, so changing a label would leave secrets already
    // stored out of reach.
    const char* SecretLabel[2];
};

const TAccountLayout kIpatLayout{"IPATCODE", 6, {4, 5}, {"PIN", "P-ARS"}};
const TAccountLayout kRakutenLayout{"RAKUTENCODE", 5, {3, 4}, {"Password", "PIN"}};

// Tells the kind of account by the start of the value's name, so "IPATCODE3" gives the first
// layout. A name of neither kind gives nullptr, and its items are then handled as plain text
// without secrets.
const TAccountLayout* LayoutOf(const std::string& valueName)
{
    if (valueName.rfind(kIpatLayout.Prefix, 0) == 0) return &kIpatLayout;
    if (valueName.rfind(kRakutenLayout.Prefix, 0) == 0) return &kRakutenLayout;
    return nullptr;
}

// Builds the secret store's name for one secret, for example "IPATCODE1/PIN". Reading, moving and
// writing all go through here and so agree on the name.
std::string SecretName(const std::string& valueName, const char* label)
{
    return valueName + "/" + label;
}

// Holds the one handler shared by all TConfig objects. As a local static it is made on first use,
// and the returned reference lets SetMessageBoxHandler replace it in place.
TConfig::TMessageBoxHandler& BoxHandler()
{
    static TConfig::TMessageBoxHandler handler;
    return handler;
}

// Takes the first outlet there is: the installed handler, then the error log, then the standard
// error stream, so a message still comes out before any window or log exists.
void ShowBox(const std::string& text)
{
    if (BoxHandler()) {
        BoxHandler()(text);
    } else if (ErrorLog) {
        ErrorLog->WriteLog(text);
    } else {
        std::cerr << text << std::endl;
    }
}

void LogLine(const std::string& text)
{
    if (ErrorLog) ErrorLog->WriteLog(text);
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, which puts the leap day last in
    // the shifted year. 1970-01-01 thus becomes year 1969, month 10 counted from March as 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down;
    // yoe then stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 era is 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is 719468, so
    // the result is 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, using the same years that begin in March. For z = 0 it finds era
// 4, doe 135080, yoe 369 and doy 306, which is mp 10 and day 1: January, so the year goes up from
// 1969 to 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// 1970-01-01 as a day number counted from 1899-12-30.
constexpr int64_t kUnixEpochDay = 25569;

// The month must be 1 to 12, since it indexes the table; ParseConfigDate tests that before it
// calls. February has 29 days in 2000 but 28 in 1900.
unsigned DaysInMonth(int64_t y, unsigned m)
{
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

std::tm LocalTime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Gives local time as 14 digits, for example "20240105093000" for 09:30 on 5 January 2024, so the
// texts sort in order of time.
std::string FormatTimeStamp(std::time_t t)
{
    std::tm tm = LocalTime(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

std::string FormatFloat(double value)
{
    return FormatFloatGeneral(value, 15);
}

bool ParseFloat(std::string_view text, double& value)
{
    return ParseDecimal(text, value);
}

// Reads every key of the table from the settings file.
class TLoadVisitor : public TConfigKeyVisitor
{
public:
    // Both arguments are kept as references and must outlive the visitor. The map is the caller's
    // own, so entries made during the walk remain after the visitor is gone.
    TLoadVisitor(const TIniFile& ini, std::map<const int32_t*, int32_t>& unheldSizes)
        : FIni(ini), FUnheldSizes(unheldSizes)
    {
    }

    // The table has to announce a section before its keys, because the key methods look in the
    // section named last.
    void Section(std::string_view name) override { FSection = name; }
    void Bool(std::string_view key, bool& field, bool def) override { field = FIni.ReadBool(FSection, key, def); }
    void Int(std::string_view key, int32_t& field, int32_t def) override
    {
        field = ReadInt32(key, def);
        // A default standing in for a window size missing from the file is noted under the field's
        // address, with its value. HoldsWindowSize can later tell it from a size that was stored
        // or has changed.
        if (IsWindowGeometryKey(key) && !FIni.ValueExists(FSection, key)) FUnheldSizes[&field] = def;
    }
    void Int64(std::string_view key, int64_t& field, int64_t def) override
    {
        field = FIni.ReadInteger(FSection, key, def);
    }
    // The windows keep these in 16 and 8 bits: the value read is cut to that width.
    void UInt16(std::string_view key, uint16_t& field, uint16_t def) override
    {
        // ReadInt32 checks only the 32-bit range, so 70000 becomes 4464 here instead of the
        // default.
        field = static_cast<uint16_t>(ReadInt32(key, def));
    }
    void UInt8(std::string_view key, uint8_t& field, uint8_t def) override
    {
        field = static_cast<uint8_t>(ReadInt32(key, def));
    }
    void Float(std::string_view key, double& field, double def) override
    {
        std::string text;
        // A missing key and a text that is no number both end in the default.
        if (!FIni.ReadValue(FSection, key, text) || !ParseFloat(text, field)) field = def;
    }
    void Date(std::string_view key, double& field, double def) override
    {
        std::string text;
        if (!FIni.ReadValue(FSection, key, text) || !ParseConfigDate(text, field)) field = def;
    }
    void Text(std::string_view key, std::string& field, const std::string& def) override
    {
        if (!FIni.ReadValue(FSection, key, field)) field = def;
    }
    void SjisText(std::string_view key, std::string& field, const std::string& def) override
    {
        std::string text;
        // The file holds UTF-8 and the field Shift-JIS. The default is taken without conversion
        // and so has to be Shift-JIS already.
        field = FIni.ReadValue(FSection, key, text) ? Utf8ToSjis(text) : def;
    }
    // Such a key has no field behind it: saving writes a given value and loading passes over it.
    void WriteOnlyInt(std::string_view, int32_t) override {}

private:
    int32_t ReadInt32(std::string_view key, int32_t def) const
    {
        int64_t v = FIni.ReadInteger(FSection, key, def);
        // A number outside 32 bits gives the default rather than being cut, so 3000000000 in the
        // file does not turn negative.
        return v < INT32_MIN || v > INT32_MAX ? def : static_cast<int32_t>(v);
    }

    const TIniFile& FIni;
    std::map<const int32_t*, int32_t>& FUnheldSizes;
    std::string FSection;
};

// Writes every key of the table, each in the form of its type.
class TSaveVisitor : public TConfigKeyVisitor
{
public:
    explicit TSaveVisitor(TIniFile& ini) : FIni(ini) {}

    void Section(std::string_view name) override { FSection = name; }
    void Bool(std::string_view key, bool& field, bool def) override
    {
        // The default matters here only for window keys: one that still equals it and is missing
        // from the file is left out. Other keys are written even when they equal their default.
        if (!UnheldWindowSize(key, field == def)) FIni.WriteBool(FSection, key, field);
    }
    void Int(std::string_view key, int32_t& field, int32_t def) override
    {
        if (UnheldWindowSize(key, field == def)) return;
        FIni.WriteInteger(FSection, key, field);
        // Only noted at this point. SaveConfig takes these fields out of FUnheldSizes once the
        // save has succeeded, because a failed save leaves them unheld.
        Written.push_back(&field);
    }
    void Int64(std::string_view key, int64_t& field, int64_t) override { FIni.WriteInteger(FSection, key, field); }
    void UInt16(std::string_view key, uint16_t& field, uint16_t) override { FIni.WriteInteger(FSection, key, field); }
    void UInt8(std::string_view key, uint8_t& field, uint8_t) override { FIni.WriteInteger(FSection, key, field); }
    void Float(std::string_view key, double& field, double) override
    {
        FIni.WriteString(FSection, key, FormatFloat(field));
    }
    void Date(std::string_view key, double& field, double) override
    {
        FIni.WriteString(FSection, key, FormatConfigDate(field));
    }
    void Text(std::string_view key, std::string& field, const std::string&) override
    {
        FIni.WriteString(FSection, key, field);
    }
    void SjisText(std::string_view key, std::string& field, const std::string&) override
    {
        FIni.WriteString(FSection, key, SjisToUtf8(field));
    }
    void WriteOnlyInt(std::string_view key, int32_t value) override { FIni.WriteInteger(FSection, key, value); }

    std::vector<const int32_t*> Written; // the whole numbers written

private:
    // A window's size or place that no window had: the default of a key the file does not
    // hold (a program that shows no such window saves the settings too). Written, it would
    // stand for a size the user chose.
    bool UnheldWindowSize(std::string_view key, bool isDefault) const
    {
        return isDefault && IsWindowGeometryKey(key) && !FIni.ValueExists(FSection, key);
    }

    TIniFile& FIni;
    std::string FSection;
};

// Handed to LoadFromFile as its decoder for bytes in Shift-JIS; the rest of the code works with
// the ini text as UTF-8.
std::string DecodeForeignIni(std::string_view bytes)
{
    return SjisToUtf8(bytes);
}

} // namespace

// ---------------------------------------------------------------------------
// Comma text

std::vector<std::string> CommaTextSplit(std::string_view text)
{
    // The text ends at its first zero byte, as the program's other text routines end it
    // (a stored value padded with zeros splits as the text before them).
    if (size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    // Reading past the end gives 0, which the loops below take as the end of the text. That allows
    // looks at p + 1 without a length check, and works because the text was cut at its first zero
    // byte above.
    auto at = [&](size_t i) -> unsigned char { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    auto isBlank = [](unsigned char c) { return c >= 1 && c <= ' '; };

    std::vector<std::string> items;
    size_t p = 0;
    while (isBlank(at(p)))
        ++p;
    while (at(p) != 0) {
        std::string item;
        if (at(p) == '"') {
            ++p;
            while (at(p) != 0) {
                if (at(p) == '"') {
                    // A doubled quote inside quotes stands for one quote and a single one ends the
                    // item, so "b ""c""" in quotes yields b "c". Text without a closing quote runs
                    // to the end.
                    if (at(p + 1) == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += static_cast<char>(at(p));
                ++p;
            }
        } else {
            size_t start = p;
            // A comma at the very start of an item stops this at once and gives an empty item, so
            // a,,b splits into three items with the middle one empty.
            while (at(p) > ' ' && at(p) != ',')
                ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (isBlank(at(p)))
            ++p;
        if (at(p) == ',') {
            // A comma that ends the text still has an empty item after it. An account with both
            // secrets cleared, such as 1,a,b,c,, therefore splits into six items; without this
            // step it would have five and count as unusable.
            if (at(p + 1) == 0) items.emplace_back();
            do {
                ++p;
            } while (isBlank(at(p)));
        }
    }
    return items;
}

// Writes the form CommaTextSplit reads. Items holding blanks, control characters, quotes or commas
// are put in quotes, with inner quotes doubled.
std::string CommaTextJoin(const std::vector<std::string>& items)
{
    // An empty text would split into no items at all, so one empty item is written as a pair of
    // quotes.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& s = items[i];
        bool quote = false;
        for (unsigned char c : s) {
            if (c == 0) break;
            if (c <= ' ' || c == '"' || c == ',') {
                quote = true;
                break;
            }
        }
        if (i > 0) out += ',';
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

// ---------------------------------------------------------------------------
// Dates

double DateTimeFromTime(std::time_t t)
{
    // The day number is built from local calendar fields, so its whole part changes at local
    // midnight. The fraction is the time of day: 06:00 adds 0.25.
    std::tm tm = LocalTime(t);
    int64_t day =
        DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)) +
        kUnixEpochDay;
    return static_cast<double>(day) + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

std::string FormatConfigDate(double date)
{
    // Rounding down keeps the fraction from going negative for day numbers below zero.
    double whole = std::floor(date);
    int64_t y;
    unsigned m, d;
    CivilFromDays(static_cast<int64_t>(whole) - kUnixEpochDay, y, m, d);
    char buf[48];
    long seconds = std::lround((date - whole) * 86400.0);
    // A time of zero seconds is left out, so 25569 gives "1970/01/01" while 25569.5 has 43200
    // seconds and gives "1970/01/01 12:00:00".
    if (seconds <= 0 || seconds >= 86400) {
        std::snprintf(buf, sizeof buf, "%04lld/%02u/%02u", static_cast<long long>(y), m, d);
    } else {
        std::snprintf(buf, sizeof buf, "%04lld/%02u/%02u %02ld:%02ld:%02ld", static_cast<long long>(y), m, d,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return buf;
}

// Accepts year, month and day with "/" or "-" between them, then optionally a time with or without
// seconds, such as "2024/1/5 9:30". The result is set only on success, so the caller's value
// survives a refused text.
bool ParseConfigDate(std::string_view text, double& date)
{
    size_t p = 0;
    auto skipBlanks = [&] {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
    };
    // Reads at most maxDigits digits and fails when there is none. The limit also keeps the sum
    // small enough that it cannot overflow.
    auto number = [&](int maxDigits, long& out) {
        size_t start = p;
        out = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9' && static_cast<int>(p - start) < maxDigits)
            out = out * 10 + (text[p++] - '0');
        return p > start;
    };
    auto separator = [&](const char* allowed) {
        if (p < text.size() && std::strchr(allowed, text[p])) {
            ++p;
            return true;
        }
        return false;
    };

    skipBlanks();
    long y, m, d, hh = 0, nn = 0, ss = 0;
    if (!number(4, y) || !separator("/-") || !number(2, m) || !separator("/-") || !number(2, d)) return false;
    // The month is tested before DaysInMonth is called, as it indexes a table there. "2024/2/30"
    // is refused because that month has 29 days.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > static_cast<long>(DaysInMonth(y, static_cast<unsigned>(m))))
        return false;
    skipBlanks();
    if (p < text.size()) {
        if (!number(2, hh) || !separator(":") || !number(2, nn)) return false;
        // Seconds may be missing, but a second colon must be followed by digits.
        if (separator(":") && !number(2, ss)) return false;
        skipBlanks();
        if (p != text.size() || hh > 23 || nn > 59 || ss > 59) return false;
    }
    date = static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + kUnixEpochDay) +
           (hh * 3600 + nn * 60 + ss) / 86400.0;
    return true;
}

// ---------------------------------------------------------------------------
// TConfig

TConfig::TConfig() : TConfig(std::make_unique<TKeyStore>(), std::make_unique<TMemorySecretStore>()) {}

// A null store is replaced by a default one, so the other methods use both pointers without a
// check. The default secret store keeps its secrets in memory only.
TConfig::TConfig(std::unique_ptr<TKeyStore> keyStore, std::unique_ptr<TSecretStore> secretStore)
    : FKeyStore(keyStore ? std::move(keyStore) : std::make_unique<TKeyStore>()),
      FSecretStore(secretStore ? std::move(secretStore) : std::make_unique<TMemorySecretStore>())
{
    InstallFolder = GetProgramFolder();
    // The IDs are settings of the key store; these are the IDs issued to the program.
    JVLinkSoftwareId = "SA914207/SD583912/Hoofline/Ver.1.7.1";
    NVLinkSoftwareId = "SA540218/SD839450/Ｈｏｏｆｌｉｎｅ/Ver.1.7.1";
    FKeyStore->ReadString(kAccountKey, "JVLinkSoftwareId", JVLinkSoftwareId);
    FKeyStore->ReadString(kAccountKey, "NVLinkSoftwareId", NVLinkSoftwareId);
    BuildGridKeyNames();
}

TConfig::~TConfig() = default;

void TConfig::SetMessageBoxHandler(TMessageBoxHandler handler)
{
    BoxHandler() = std::move(handler);
}

// A clock set in FClock replaces the system time, which makes the dates worked out from it
// repeatable.
std::time_t TConfig::Now() const
{
    return FClock ? FClock() : std::time(nullptr);
}

std::string TConfig::IniFileName() const
{
    return InstallFolder + "/" + kIniFileName;
}

void TConfig::BuildGridKeyNames()
{
    for (int g = 1; g <= RaceResultGridCount; ++g) {
        std::string name(RaceResultGridName(g));
        for (int col = 0; col < RaceResultGridColumns; ++col) {
            // Column 0 carries the grid's own name, so a grid named X gets
            // "FormRaceResultGrdXColXWidth" as its first key. These names are keys in the settings
            // file: changing how they are built loses stored widths.
            std::string part = col == 0 ? name : std::string(RaceResultGridColumnPart(col));
            RaceResultGridKeys[g][col] = "FormRaceResultGrd" + name + "Col" + part + "Width";
        }
    }
}

bool TConfig::LoadConfig()
{
    bool ok = true;
    try {
        TIniFile ini;
        std::string error;
        if (!ini.LoadFromFile(IniFileName(), &error, DecodeForeignIni)) {
            // Every key then takes its default, so the program still starts sensibly.
            LogLine("設定ファイルを読めません: " + error);
            ok = false;
        }
        std::time_t now = Now();
        TConfigKeyDefaults defaults;
        defaults.FromTime = FormatTimeStamp(now - 7 * 24 * 3600);
        defaults.Yesterday = std::floor(DateTimeFromTime(now)) - 1;
        // Cleared before the walk, so a second load does not keep notes about sizes the file holds
        // by now.
        FUnheldSizes.clear();
        TLoadVisitor loader(ini, FUnheldSizes);
        VisitConfigKeys(*this, loader, defaults);

        std::string keyError;
        if (!FKeyStore->Reload(&keyError)) {
            LogLine("口座設定を読めません: " + keyError);
            ok = false;
        }
        // The accounts are loaded even when the settings or the key store gave an error; the error
        // is shown once, at the end.
        LoadIpatCode();
        LoadRakutenCode();
    } catch (const std::exception& e) {
        LogLine(std::string("設定ファイル読込: ") + e.what());
        ok = false;
    }
    if (!ok) ShowBox(kLoadErrorText);
    return ok;
}

bool TConfig::SaveConfig()
{
    bool ok = false;
    try {
        // Start from the file as it is now, so keys written by others (the deletion
        // window's section) stay as they are.
        TIniFile ini;
        std::string error;
        // A file that cannot be read is not overwritten: the save fails and the settings in it
        // stay.
        if (ini.LoadFromFile(IniFileName(), &error, DecodeForeignIni)) {
            TSaveVisitor saver(ini);
            // Blank defaults will do here, because the save visitor uses a default only to
            // recognise window sizes that were never chosen.
            VisitConfigKeys(*this, saver, TConfigKeyDefaults{});
            // Settings equal to the file's are not written again (a durable write
            // costs syncs), unless an earlier save failed: its bytes may stand in the
            // file without ever having reached the disk.
            std::string onDisk;
            const bool read = ReadWholeText(IniFileName(), onDisk) == TReadOutcome::Read;
            const std::string text = ini.SaveToText();
            ok = (read && text == onDisk && !FSaveFailed) || ini.SaveToFile(IniFileName(), &error);
            // Saved, they are sizes the file holds.
            if (ok)
                for (const int32_t* field : saver.Written)
                    FUnheldSizes.erase(field);
        }
        // An error block: it reaches the day file in Log/ at once.
        if (!ok && ErrorLog) ErrorLog->WriteErrorQuiet(-999, "TConfig.SaveConfig", "設定ファイルを書けません", error);
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "TConfig.SaveConfig", "設定ファイル書込", e.what());
        ok = false;
    }
    // Remembered for the next call, which then writes even if the text equals the file's.
    FSaveFailed = !ok;
    if (!ok) ShowBox(kSaveErrorText);
    return ok;
}

// True when at least one of the two is a real size. A field counts as unheld only while it is
// noted in FUnheldSizes and still has the noted value, so a default of 800 changed to 900 counts
// as held.
bool TConfig::HoldsWindowSize(const int32_t& width, const int32_t& height) const
{
    auto unheld = [this](const int32_t& field) {
        const auto it = FUnheldSizes.find(&field);
        return it != FUnheldSizes.end() && it->second == field;
    };
    return !unheld(width) || !unheld(height);
}

// ---------------------------------------------------------------------------
// Accounts

std::vector<std::string> TConfig::ReadAccountItemsFromStores(const std::string& valueName, bool fillSecrets)
{
    std::string text;
    if (!FKeyStore->ReadString(kAccountKey, valueName, text)) return {};
    std::vector<std::string> items = CommaTextSplit(text);
    const TAccountLayout* layout = LayoutOf(valueName);
    // A short or unknown value goes back as it is; the secret positions below may not exist in it.
    if (!layout || items.size() < layout->ItemCount) return items;

    // A secret typed into the key store by hand moves to the keyring, which keeps it
    // from then on; a run-only store cannot keep it, so it stays where it is.
    bool moved[2] = {false, false};
    for (int k = 0; k < 2; ++k) {
        std::string& item = items[layout->SecretIndex[k]];
        std::string name = SecretName(valueName, layout->SecretLabel[k]);
        if (!item.empty()) {
            // The move is tried whether or not the caller wants secrets filled in. The item itself
            // stays in the returned list, so the caller sees the same value before and after the
            // move.
            moved[k] = FSecretStore->IsPersistent() && FSecretStore->WriteSecret(name, item);
        } else if (fillSecrets) {
            FSecretStore->ReadSecret(name, item);
        }
    }
    if (moved[0] || moved[1]) {
        // Only what the keyring took leaves the key store.
        std::vector<std::string> kept = CommaTextSplit(text);
        // Works on a fresh split of the stored text, because items may by now hold secrets fetched
        // from the secret store, which must not be written back. If the write fails, the secret
        // stands in both places and the next read tries again.
        for (int k = 0; k < 2; ++k)
            if (moved[k]) kept[layout->SecretIndex[k]].clear();
        std::string error;
        if (FKeyStore->WriteString(kAccountKey, valueName, CommaTextJoin(kept), &error))
            LogLine("口座 " + valueName + " の暗証情報をキーリングへ移しました");
        else
            LogLine("口座 " + valueName + " を書き換えられません: " + error);
    }
    return items;
}

std::vector<std::string> TConfig::ReadAccountItems(const std::string& valueName)
{
    // Reads the key store again first, so changes made to it since the last load are seen.
    FKeyStore->Reload();
    return ReadAccountItemsFromStores(valueName, true);
}

bool TConfig::WriteIpatCodeItems(int n, const std::vector<std::string>& items)
{
    return WriteIpatCodes({{n, items}});
}

// Stores the rows as a whole or not at all. First the input is checked and the old secrets are
// read, then the changed secrets are written, and last the key store takes all values in one call.
// A failure on the way undoes the secrets already changed.
bool TConfig::WriteIpatCodes(const std::map<int, std::vector<std::string>>& rows, std::string* reason)
{
    auto refused = [reason](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    // A secret as stored before and as it is to be.
    struct TChange
    {
        std::string Name;
        bool Had;
        std::string Old;
        std::string New;
    };
    std::vector<TChange> changes;
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& [n, items] : rows) {
        if (n < 1 || n > 5 || items.size() != kIpatLayout.ItemCount) return refused("口座の番号か項目数が誤っています");
        const std::string valueName = kIpatLayout.Prefix + std::to_string(n);
        std::vector<std::string> kept = items;
        for (int k = 0; k < 2; ++k) {
            std::string& item = kept[kIpatLayout.SecretIndex[k]];
            TChange change{SecretName(valueName, kIpatLayout.SecretLabel[k]), false, {}, item};
            change.Had = FSecretStore->ReadSecret(change.Name, change.Old);
            // A failed read is told apart from a missing secret by LastError. Taken as missing,
            // the old secret would be deleted by putBack instead of restored.
            if (!change.Had && !FSecretStore->LastError().empty()) {
                LogLine("口座 " + valueName + " の暗証情報を読めません");
                return refused(SecretStoreFailure(*FSecretStore));
            }
            // Unchanged secrets are not written again: each write may ask the keyring's prompt.
            if (change.Had ? change.Old != change.New : !change.New.empty()) changes.push_back(std::move(change));
            // The new secret was copied into change above; the key store gets an empty item in its
            // place.
            item.clear();
        }
        values.emplace_back(valueName, CommaTextJoin(kept));
    }
    // Undoes the first count changes, last one first: a secret that existed gets its old text
    // back, a new one is deleted. A failure is logged and the rest is still tried.
    auto putBack = [&](size_t count) {
        for (size_t i = count; i-- > 0;) {
            const TChange& c = changes[i];
            if (!(c.Had ? FSecretStore->WriteSecret(c.Name, c.Old) : FSecretStore->DeleteSecret(c.Name)))
                LogLine("口座の暗証情報 " + c.Name + " を元に戻せません");
        }
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        const TChange& c = changes[i];
        if (c.New.empty() ? FSecretStore->DeleteSecret(c.Name) : FSecretStore->WriteSecret(c.Name, c.New)) continue;
        // The first refusal ends the write: a dismissed prompt is not asked again.
        const std::string why = SecretStoreFailure(*FSecretStore);
        LogLine("口座の暗証情報 " + c.Name + " を保存できません: " + why);
        // Change i itself was refused, so only those before it are undone. The reason was taken
        // earlier, since these calls use the same store and may replace its error.
        putBack(i);
        return refused(why);
    }
    std::string error;
    if (!FKeyStore->WriteStrings(kAccountKey, values, &error)) {
        LogLine("口座を書けません: " + error);
        putBack(changes.size());
        return refused("口座の設定ファイルを書けません（" + error + "）");
    }
    return true;
}

void TConfig::LoadIpatCode()
{
    // The fields are emptied first, so that no old account stays in use when none is flagged or
    // the key is gone.
    IpatInetId.clear();
    IpatSubscriberNo.clear();
    IpatPin.clear();
    IpatParsNo.clear();
    FKeyStore->Reload();
    if (!FKeyStore->KeyExists(kAccountKey)) return;
    // The last value flagged "1" wins; only its secrets are fetched.
    std::string chosen;
    for (int n = 1; n <= 5; ++n) {
        std::string valueName = kIpatLayout.Prefix + std::to_string(n);
        // Secrets are not fetched in this pass, so the store is not asked for accounts that will
        // not be used.
        std::vector<std::string> items = ReadAccountItemsFromStores(valueName, false);
        if (items.size() < kIpatLayout.ItemCount || items[0] != "1") continue;
        chosen = valueName;
    }
    if (chosen.empty()) return;
    std::vector<std::string> items = ReadAccountItemsFromStores(chosen, true);
    // These four fields are kept in Shift-JIS, whereas LoadRakutenCode keeps its texts as they
    // come from the stores.
    IpatInetId = Utf8ToSjis(items[2]);
    IpatSubscriberNo = Utf8ToSjis(items[3]);
    IpatPin = Utf8ToSjis(items[4]);
    IpatParsNo = Utf8ToSjis(items[5]);
}

void TConfig::LoadRakutenCode()
{
    RakutenId.clear();
    RakutenPassword.clear();
    RakutenPin.clear();
    RakutenAccountNo = 0;
    FKeyStore->Reload();
    if (!FKeyStore->KeyExists(kAccountKey)) return;
    // 0 means no account was flagged; the stored values are numbered 1 to 5, and as above the last
    // flagged one wins.
    int chosen = 0;
    for (int n = 1; n <= 5; ++n) {
        std::vector<std::string> items = ReadAccountItemsFromStores(kRakutenLayout.Prefix + std::to_string(n), false);
        if (items.size() < kRakutenLayout.ItemCount || items[0] != "1") continue;
        chosen = n;
    }
    if (chosen == 0) return;
    std::vector<std::string> items = ReadAccountItemsFromStores(kRakutenLayout.Prefix + std::to_string(chosen), true);
    RakutenId = items[2];
    RakutenPassword = items[3];
    RakutenPin = items[4];
    RakutenAccountNo = static_cast<uint8_t>(chosen);
}

void TConfig::UpdateNarBalance(int64_t purchase, int64_t limit, int32_t purchasableCount)
{
    std::time_t now = Now();
    double today = std::floor(DateTimeFromTime(now));
    // Purchases add up within one day and start again on the next. NARLatestKanriDate must still
    // hold the date of the previous update here, which is why it is set only at the end.
    if (today == std::floor(NARLatestKanriDate))
        NARLatestKonyuKingaku += purchase;
    else
        NARLatestKonyuKingaku = purchase;
    NARLatestGendogaku = limit;
    // What was paid back follows from the other amounts: with 10000 at the start, 3000 spent and a
    // limit of 9000 now, it is 9000 - 10000 + 3000 = 2000.
    NARLatestHaraimodoshiKingaku = NARLatestGendogaku - NARLatestKaishiKingaku + NARLatestKonyuKingaku;
    NARLatestKonyuKanouKensu = purchasableCount;
    std::tm tm = LocalTime(now);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m/%d %H:%M", &tm);
    NARLatestUpdateTime = buf;
    NARLatestKanriDate = today;
    // Saved at once, so the day's total survives a restart. A failed save is reported by
    // SaveConfig itself.
    SaveConfig();
}

// Compares with the codes seen by the previous call and remembers the new ones, so a change is
// reported once; a caller that ignores the answer loses it.
bool TConfig::IpatCodeChanged()
{
    std::array<std::string, 4> current{IpatInetId, IpatSubscriberNo, IpatPin, IpatParsNo};
    if (current == IpatCheckedCodes) return false;
    IpatCheckedCodes = current;
    return true;
}

// Compares with the values of the login and records nothing, so it stays true as long as they
// differ. Without a login there is nothing to compare and the answer is false.
bool TConfig::RakutenCodeChanged() const
{
    return RakutenLoggedIn &&
           (RakutenLoginId != RakutenId || RakutenLoginPassword != RakutenPassword || RakutenLoginPin != RakutenPin);
}
