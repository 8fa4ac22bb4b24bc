#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TReadStructure;

// One payout range of a statistics run, in yen.
struct _HaitoRange
{
    std::int32_t From = 0;
    std::int32_t To = 0;
    std::uint8_t Active = 0; // 1 when the range restricts anything
};

// The horse, runner and person conditions; names are held normalised (CP932).
struct _KyosobaJoken
{
    std::string Tozai;
    std::string Kisyu;
    std::string Banusi;
    std::uint16_t BirthYearFrom = 0;
    std::uint16_t BirthYearTo = 0;
    std::uint8_t BirthMonthFrom = 0;
    std::uint8_t BirthMonthTo = 0;
    std::string Sex;
    std::string Keiro;
    std::string Chokyosi;
    std::string Seisansya;
    std::uint8_t AgeFrom = 0;
    std::uint8_t AgeTo = 0;
    std::string Father;
    std::string Mother;
    std::string FFather;
    std::string MFather;
};

struct _KensakuJokenRec
{
    _KyosobaJoken Kyosoba;
    std::array<_HaitoRange, 9> Haito{}; // bet types 1 (単勝) to 8 (３連単); 0 unused
};

// The condition set of one statistics run: filled by the setters while the form
// validates its input, asked by the scans for every runner, horse and race. Every
// condition left empty holds a value that passes everything. Texts given to setters
// and testers are CP932; record fields are passed as cut from the record.
class TKensakuJoken
{
public:
    // Shows a warning (UTF-8); the form shows it in a box. Without one nothing shows.
    using TWarning = std::function<void(const std::string& text)>;

    // thisYear: the current year (the default end of the birth years).
    explicit TKensakuJoken(int thisYear);
    // The current calendar year.
    TKensakuJoken();

    void SetWarning(TWarning warning) { FWarning = std::move(warning); }
    // The read layer the payout test looks races up in; the program's by default.
    void SetReadStructure(TReadStructure* rs)
    {
        FStore = rs;
        FStoreSet = true;
    }

    void ClearHaito();

    // Setters, in the order the form calls them: 0, or -900 after a warning.
    int SetTozai(std::string_view code);
    int SetKisyu(std::string_view name);
    int SetBanusi(std::string_view name);
    int SetBirthYear(std::string_view from, std::string_view to, bool range);
    int SetAge(std::string_view from, std::string_view to, bool range);
    int SetBirthMonth(std::string_view from, std::string_view to, bool range);
    int SetSex(std::string_view code);
    int SetKeiro(std::string_view code);
    int SetChokyosi(std::string_view name);
    int SetSeisansya(std::string_view name);
    int SetFather(std::string_view name);
    int SetMother(std::string_view name);
    int SetFFather(std::string_view name);
    int SetMFather(std::string_view name);
    // betType 1 to 8.
    int SetHaitoRange(int betType, std::string_view from, std::string_view to, bool range);

    // Testers over record fields (runner record: SE or SD; horse record: UM or NU).
    bool IsTozai(std::string_view field) const;
    bool IsSex(std::string_view field) const;
    bool IsAge(std::string_view field) const;
    bool IsKisyu(std::string_view field) const;
    bool IsChokyosi(std::string_view field) const;
    bool IsBanusi(std::string_view field) const;
    bool IsBirthYear(std::string_view field) const;
    bool IsBirthMonth(std::string_view field) const;
    bool IsKeiro(std::string_view field) const;
    bool IsSeisansya(std::string_view field) const;
    bool IsFather(std::string_view field) const;
    bool IsMother(std::string_view field) const;
    bool IsFFather(std::string_view field) const;
    bool IsMFather(std::string_view field) const;
    // Whether any paid combination of every active bet type lies in its range; false
    // for a race without a payout record. buffer: the caller's payout record, reused
    // while the race stays the same (one look-up per race); HR.DAT must be open.
    bool IsHaito(std::string_view date, std::string_view jyoCD, std::string_view raceNum, std::string& buffer);
    // The same test on the payout record of the race.
    bool PaysInRange(std::string_view record) const;

    // The form names are compared in (see NormalizeSjisName).
    static std::string NormalizeName(std::string_view text);

    _KensakuJokenRec Joken;
    std::int32_t ThisYear = 0;

private:
    bool Contains(std::string_view field, const std::string& condition) const;
    bool EqualsName(std::string_view field, const std::string& condition) const;
    void Warn(const std::string& text) const;

    TWarning FWarning;
    TReadStructure* FStore = nullptr;
    bool FStoreSet = false;
    mutable std::string FName; // normalised record text, reused
    std::string FKey;
};
