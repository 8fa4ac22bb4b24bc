/*
 * Keeps the fixed table of 33 racecourses and the course sets of the two searches. Position i
 * means the same course in kCourses, in both tables of settings members and in Flags, so loading,
 * saving and looking up a tick all go by that index. Load and Save choose the settings table by
 * mode. Area questions are answered in two ways: by course group for the dialog, and by the number
 * in the code for the race search.
 */
#include "races/ClassFukusuJo.h"

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"

namespace {

// The code identifies a course, not the caption: "01" and "58" share one. A new course needs a new
// entry at the same position in both flag tables below.
constexpr std::array<_FukusuJoCourse, FukusuJoCount> kCourses{{
    {"01", "札幌", fgJRA},      {"02", "函館", fgJRA},     {"03", "福島", fgJRA},          {"04", "新潟", fgJRA},
    {"05", "東京", fgJRA},      {"06", "中山", fgJRA},     {"07", "中京", fgJRA},          {"08", "京都", fgJRA},
    {"09", "阪神", fgJRA},      {"10", "小倉", fgJRA},     {"30", "門別", fgHokkaido},     {"34", "旭川", fgHokkaido},
    {"35", "盛岡", fgIwate},    {"36", "水沢", fgIwate},   {"40", "宇都宮", fgUtsunomiya}, {"42", "浦和", fgNankan},
    {"43", "船橋", fgNankan},   {"44", "大井", fgNankan},  {"45", "川崎", fgNankan},       {"46", "金沢", fgKanazawa},
    {"47", "笠松", fgTokai},    {"48", "名古屋", fgTokai}, {"50", "園田", fgHyogo},        {"51", "姫路", fgHyogo},
    {"53", "福山", fgFukuyama}, {"54", "高知", fgKochi},   {"55", "佐賀", fgKyusyu},       {"56", "荒尾", fgKyusyu},
    {"58", "札幌", fgHokkaido}, {"81", "北見ば", fgBanei}, {"82", "岩見沢ば", fgBanei},    {"83", "帯広ば", fgBanei},
    {"84", "旭川ば", fgBanei},
}};

// Indexed by TFukusuJoArea, so the order must follow that enum; FukusuJoAreaOf casts the position
// found here straight to an area.
constexpr std::array<const char*, FukusuJoAreaCount> kAreas{
    "",     "中央", "地方", "北海道", "岩手", "宇都宮", "南関東",
    "金沢", "東海", "兵庫", "福山",   "高知", "九州",   "ばんえい",
};

using TFlagMember = bool TConfig::*;

// Entry i belongs to kCourses[i]; two entries exchanged would load and save one course's tick
// under the other's setting. A list that is too short still compiles and leaves null member
// pointers at its end.
constexpr TFlagMember kMode2Flags[FukusuJoCount] = {
    &TConfig::SearchRaceJokenJo01, &TConfig::SearchRaceJokenJo02, &TConfig::SearchRaceJokenJo03,
    &TConfig::SearchRaceJokenJo04, &TConfig::SearchRaceJokenJo05, &TConfig::SearchRaceJokenJo06,
    &TConfig::SearchRaceJokenJo07, &TConfig::SearchRaceJokenJo08, &TConfig::SearchRaceJokenJo09,
    &TConfig::SearchRaceJokenJo10, &TConfig::SearchRaceJokenJo30, &TConfig::SearchRaceJokenJo34,
    &TConfig::SearchRaceJokenJo35, &TConfig::SearchRaceJokenJo36, &TConfig::SearchRaceJokenJo40,
    &TConfig::SearchRaceJokenJo42, &TConfig::SearchRaceJokenJo43, &TConfig::SearchRaceJokenJo44,
    &TConfig::SearchRaceJokenJo45, &TConfig::SearchRaceJokenJo46, &TConfig::SearchRaceJokenJo47,
    &TConfig::SearchRaceJokenJo48, &TConfig::SearchRaceJokenJo50, &TConfig::SearchRaceJokenJo51,
    &TConfig::SearchRaceJokenJo53, &TConfig::SearchRaceJokenJo54, &TConfig::SearchRaceJokenJo55,
    &TConfig::SearchRaceJokenJo56, &TConfig::SearchRaceJokenJo58, &TConfig::SearchRaceJokenJo81,
    &TConfig::SearchRaceJokenJo82, &TConfig::SearchRaceJokenJo83, &TConfig::SearchRaceJokenJo84,
};
constexpr TFlagMember kMode3Flags[FukusuJoCount] = {
    &TConfig::SearchRaceResultJokenJo01, &TConfig::SearchRaceResultJokenJo02, &TConfig::SearchRaceResultJokenJo03,
    &TConfig::SearchRaceResultJokenJo04, &TConfig::SearchRaceResultJokenJo05, &TConfig::SearchRaceResultJokenJo06,
    &TConfig::SearchRaceResultJokenJo07, &TConfig::SearchRaceResultJokenJo08, &TConfig::SearchRaceResultJokenJo09,
    &TConfig::SearchRaceResultJokenJo10, &TConfig::SearchRaceResultJokenJo30, &TConfig::SearchRaceResultJokenJo34,
    &TConfig::SearchRaceResultJokenJo35, &TConfig::SearchRaceResultJokenJo36, &TConfig::SearchRaceResultJokenJo40,
    &TConfig::SearchRaceResultJokenJo42, &TConfig::SearchRaceResultJokenJo43, &TConfig::SearchRaceResultJokenJo44,
    &TConfig::SearchRaceResultJokenJo45, &TConfig::SearchRaceResultJokenJo46, &TConfig::SearchRaceResultJokenJo47,
    &TConfig::SearchRaceResultJokenJo48, &TConfig::SearchRaceResultJokenJo50, &TConfig::SearchRaceResultJokenJo51,
    &TConfig::SearchRaceResultJokenJo53, &TConfig::SearchRaceResultJokenJo54, &TConfig::SearchRaceResultJokenJo55,
    &TConfig::SearchRaceResultJokenJo56, &TConfig::SearchRaceResultJokenJo58, &TConfig::SearchRaceResultJokenJo81,
    &TConfig::SearchRaceResultJokenJo82, &TConfig::SearchRaceResultJokenJo83, &TConfig::SearchRaceResultJokenJo84,
};

// Null tells Load and Save that the mode keeps no set in the settings.
const TFlagMember* FlagsOfMode(int mode)
{
    return mode == 2 ? kMode2Flags : (mode == 3 ? kMode3Flags : nullptr);
}

// Has no null result: any mode but 2 gets the member of mode 3, so callers test FlagsOfMode first.
std::string TConfig::*AreaOfMode(int mode)
{
    return mode == 2 ? &TConfig::SearchRaceJokenJoArea : &TConfig::SearchRaceResultJokenJoArea;
}

} // namespace

const std::array<_FukusuJoCourse, FukusuJoCount>& FukusuJoCourses()
{
    return kCourses;
}

int FukusuJoIndex(std::string_view code)
{
    // The leading zero is required: "1" gives -1 here, although IsCourseInFukusuJoArea reads it as
    // course 1.
    if (code.size() != 2) return -1;
    for (int i = 0; i < FukusuJoCount; ++i)
        if (code == kCourses[static_cast<size_t>(i)].Code) return i;
    return -1;
}

const std::array<const char*, FukusuJoAreaCount>& FukusuJoAreaNames()
{
    return kAreas;
}

TFukusuJoArea FukusuJoAreaOf(std::string_view areaSjis)
{
    // The names in kAreas are UTF-8, so the stored CP932 text is converted before the comparison.
    const std::string name = SjisToUtf8(areaSjis);
    for (int i = 0; i < FukusuJoAreaCount; ++i)
        if (name == kAreas[static_cast<size_t>(i)]) return static_cast<TFukusuJoArea>(i);
    return faOther;
}

bool IsFukusuJoShownInArea(TFukusuJoArea area, int index)
{
    if (index < 0 || index >= FukusuJoCount) return false;
    const TFukusuJoGroup group = kCourses[static_cast<size_t>(index)].Group;
    switch (area) {
    case faNone:
    case faOther:
        return true;
    case faJRA:
        return group == fgJRA;
    case faNAR:
        return group != fgJRA;
    // Example: faIwate is 4, so 4 - 3 + 1 = 2, which is fgIwate. An area or group inserted in only
    // one of the two enums would shift every region after it.
    default:
        // The regions follow the central group in the same order as the areas.
        return static_cast<int>(group) == static_cast<int>(area) - faHokkaido + fgHokkaido;
    }
}

TFukusuJoSet TFukusuJoSet::AllCourses()
{
    TFukusuJoSet set;
    // A new set starts with every flag off, so the ticks must be filled in explicitly.
    set.Flags.fill(true);
    return set;
}

TFukusuJoSet TFukusuJoSet::Load(int mode, const TConfig* config)
{
    const TFlagMember* flags = FlagsOfMode(mode);
    if (!config || !flags) return AllCourses();
    TFukusuJoSet set;
    // The area text is taken over unchecked, so a text that is no known area survives a load and a
    // save unchanged.
    set.Area = config->*AreaOfMode(mode);
    for (int i = 0; i < FukusuJoCount; ++i)
        set.Flags[static_cast<size_t>(i)] = config->*flags[i];
    return set;
}

void TFukusuJoSet::Save(int mode, TConfig* config) const
{
    const TFlagMember* flags = FlagsOfMode(mode);
    // Without settings, or for another mode, nothing is written.
    if (!config || !flags) return;
    config->*AreaOfMode(mode) = Area;
    for (int i = 0; i < FukusuJoCount; ++i)
        config->*flags[i] = Flags[static_cast<size_t>(i)];
}

bool TFukusuJoSet::AllChecked() const
{
    for (bool f : Flags)
        if (!f) return false;
    return true;
}

bool TFukusuJoSet::IsCourseChecked(std::string_view code) const
{
    const int i = FukusuJoIndex(code);
    // The index is tested first because -1 must not reach Flags.
    return i >= 0 && Flags[static_cast<size_t>(i)];
}

bool TFukusuJoSet::IsCourseInArea(std::string_view code) const
{
    return IsCourseInFukusuJoArea(FukusuJoAreaOf(Area), code);
}

bool IsCourseInFukusuJoArea(TFukusuJoArea area, std::string_view code)
{
    // The default is chosen so that a non-number fails the test of each real area: 99 is above the
    // central limit of 10, and 0 is below 11 and in no region.
    const int n = StrToIntDef(code, area == faJRA ? 99 : 0);
    auto among = [n](std::initializer_list<int> list) {
        for (int c : list)
            if (c == n) return true;
        return false;
    };
    switch (area) {
    case faJRA:
        return n <= 10;
    case faNAR:
        // Goes by number alone, so a code from 11 up that is not among the 33 courses counts as
        // local too.
        return n >= 11;
    case faHokkaido:
        return among({30, 34, 58});
    case faIwate:
        return among({35, 36});
    case faUtsunomiya:
        return n == 40;
    case faNankan:
        return n >= 42 && n <= 45;
    case faKanazawa:
        return n == 46;
    case faTokai:
        return among({47, 48});
    case faHyogo:
        return among({50, 51});
    case faFukuyama:
        return n == 53;
    case faKochi:
        return n == 54;
    case faKyusyu:
        return among({55, 56});
    case faBanei:
        return n >= 81 && n <= 84;
    // Reached by faNone and faOther, so an unknown area text does not narrow the search.
    default:
        return true;
    }
}
