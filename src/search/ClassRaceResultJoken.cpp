/*
 * Turns the boxes of the statistics search into conditions on the horse and the payouts, stopping
 * at the first entry that fails and naming the control to focus. Dates, distance and runner count
 * are checked first, so the condition set is untouched while one of those fails. Its setters then
 * run one by one, and a failure partway leaves the earlier setters already applied.
 */
#include "search/ClassRaceResultJoken.h"

#include "foundation/ClassComboMaster.h"
#include "search/ClassKensakuJoken.h"

namespace {

// Rows follow the bet type counted from 0, and each row holds the "from" edit, then the "to" edit.
constexpr const char* kHaitoEdits[8][2] = {
    {"edtTansyo1", "edtTansyo2"},     {"edtFukusyo1", "edtFukusyo2"}, {"edtWakuRen1", "edtWakuRen2"},
    {"edtUmaRen1", "edtUmaRen2"},     {"edtWide1", "edtWide2"},       {"edtUmaTan1", "edtUmaTan2"},
    {"edt3RenPuku1", "edt3RenPuku2"}, {"edt3RenTan1", "edt3RenTan2"},
};

// Result for a refusing setter: the message stays empty, because the setter has already shown its
// own.
TRaceSearchCheck Focus(const char* name)
{
    return TRaceSearchCheck{-900, std::string(), name};
}

} // namespace

const char* RaceResultHaitoEditName(int betType, int box)
{
    // Any box other than 0 gives the second edit; betType indexes the table directly, so it must
    // be 0 to 7.
    return kHaitoEdits[betType][box == 0 ? 0 : 1];
}

TRaceSearchCheck CheckRaceResultBoxes(const TRaceResultSearchBoxes& b, int thisYear, const TComboMaster* combo,
                                      TKensakuJoken& joken)
{
    TRaceSearchCheck out;
    static const char* const dateNames[6] = {"edtYear1", "edtMonth1", "edtDay1", "edtYear2", "edtMonth2", "edtDay2"};
    if (!CheckSearchDates(b.Year1, b.Month1, b.Day1, b.DateRange, b.Year2, b.Month2, b.Day2, dateNames, thisYear, out))
        return out;
    if (!CheckSearchCounts(b.Distance.From, b.Distance.To, b.Distance.Range, "距離", "edtDistance1", "edtDistance2",
                           out))
        return out;
    if (!CheckSearchCounts(b.HorseNum.From, b.HorseNum.To, b.HorseNum.Range, "出走頭数", "edtHorseNum1", "edtHorseNum2",
                           out))
        return out;

    // Without tables, or with a negative Index, the code stays empty and the setter is still
    // called with that empty text.
    auto code = [combo](const TRaceSearchCombo& box, void (TComboMaster::*get)(int, std::string&) const) {
        std::string result;
        if (combo && box.Index >= 0) (combo->*get)(box.Index, result);
        return result;
    };
    if (joken.SetTozai(code(b.Tozai, &TComboMaster::GetTozaiCode)) != 0) return Focus("cmbTozai");
    if (joken.SetKisyu(b.Kisyu) != 0) return Focus("edtKisyu");
    if (joken.SetBanusi(b.Banusi) != 0) return Focus("cmbBanusi");
    if (joken.SetBirthYear(b.BirthYear.From, b.BirthYear.To, b.BirthYear.Range) != 0) return Focus("edtBirthYear1");
    if (joken.SetAge(b.Age.From, b.Age.To, b.Age.Range) != 0) return Focus("edtAge1");
    if (joken.SetBirthMonth(b.BirthMonth.From, b.BirthMonth.To, b.BirthMonth.Range) != 0)
        return Focus("edtBirthMonth1");
    if (joken.SetSex(code(b.Sex, &TComboMaster::GetSexCode)) != 0) return Focus("cmbSex");
    if (joken.SetKeiro(code(b.Keiro, &TComboMaster::GetKeiroCode)) != 0) return Focus("cmbKeiro");
    if (joken.SetChokyosi(b.Chokyosi) != 0) return Focus("cmbChokyosi");
    if (joken.SetSeisansya(b.Seisansya) != 0) return Focus("cmbSeisansya");
    if (joken.SetFather(b.Father) != 0) return Focus("cmbFatherName");
    if (joken.SetMother(b.Mother) != 0) return Focus("edtMotherName");
    if (joken.SetFFather(b.FFather) != 0) return Focus("cmbFFatherName");
    if (joken.SetMFather(b.MFather) != 0) return Focus("cmbMFatherName");
    for (int t = 0; t < 8; ++t) {
        const TRangeBoxes& h = b.Haito[static_cast<size_t>(t)];
        // The setter counts bet types from 1, the arrays from 0: t = 2 reads Haito[2], passes 3
        // and on failure focuses edtWakuRen1, even if the second box is at fault.
        if (joken.SetHaitoRange(t + 1, h.From, h.To, h.Range) != 0) return Focus(kHaitoEdits[t][0]);
    }
    return out;
}
