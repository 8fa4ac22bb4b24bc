#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TConfig;

// Defaults that depend on the moment of loading.
struct TConfigKeyDefaults
{
    std::string FromTime; // now minus 7 days, "yyyymmddhhnnss"
    double Yesterday = 0; // the day before today, as a day number
};

// Receives the keys of "hoofview.ini" one by one, in the order of the file. Loading and
// saving walk the same table, so every key read is written under the same name.
class TConfigKeyVisitor
{
public:
    virtual ~TConfigKeyVisitor() = default;
    virtual void Section(std::string_view name) = 0;
    virtual void Bool(std::string_view key, bool& field, bool def) = 0;
    virtual void Int(std::string_view key, int32_t& field, int32_t def) = 0;
    virtual void Int64(std::string_view key, int64_t& field, int64_t def) = 0;
    virtual void UInt16(std::string_view key, uint16_t& field, uint16_t def) = 0;
    virtual void UInt8(std::string_view key, uint8_t& field, uint8_t def) = 0;
    virtual void Float(std::string_view key, double& field, double def) = 0;
    virtual void Date(std::string_view key, double& field, double def) = 0;
    // A UTF-8 text.
    virtual void Text(std::string_view key, std::string& field, const std::string& def) = 0;
    // A text held as CP932 bytes.
    virtual void SjisText(std::string_view key, std::string& field, const std::string& def) = 0;
    // Written, never read.
    virtual void WriteOnlyInt(std::string_view key, int32_t value) = 0;
};

// The one ordered table of keys: sections System, CurrentInformation, Latest,
// ColWidths, CustomSetting, Ipat and NAR.
void VisitConfigKeys(TConfig& c, TConfigKeyVisitor& v, const TConfigKeyDefaults& defaults);

// Name of statistics grid g (1 to 43) in its width keys.
std::string_view RaceResultGridName(int g);
// Key part of column col (1 to 14) of every statistics grid.
std::string_view RaceResultGridColumnPart(int col);
int32_t RaceResultGridDefault(int g, int col);
// The keys of a window's place and size ("FormMainWidth", "FormMainMaximize"; not its
// columns' widths).
bool IsWindowGeometryKey(std::string_view key);
