#pragma once

#include <array>
#include <string>
#include <string_view>

// The racecourse set of a search: an area and a tick per racecourse (the ten central
// ones and the 23 local ones). The race search (mode 2) and the statistics search
// (mode 3) keep one set each in the settings.

constexpr int FukusuJoCount = 33;

// The groups the courses are shown in: the central group and the eleven local regions.
enum TFukusuJoGroup
{
    fgJRA,
    fgHokkaido,
    fgIwate,
    fgUtsunomiya,
    fgNankan,
    fgKanazawa,
    fgTokai,
    fgHyogo,
    fgFukuyama,
    fgKochi,
    fgKyusyu,
    fgBanei,
    FukusuJoGroupCount
};

struct _FukusuJoCourse
{
    const char* Code;    // two digits
    const char* Caption; // UTF-8
    TFukusuJoGroup Group;
};

// The 33 courses in ascending code order (the order of the settings keys).
const std::array<_FukusuJoCourse, FukusuJoCount>& FukusuJoCourses();
// Position of a course code among the 33, -1 for any other code.
int FukusuJoIndex(std::string_view code);

// The items of the area box, in order (UTF-8); item 0 is the empty area.
enum TFukusuJoArea
{
    faNone,
    faJRA,
    faNAR,
    faHokkaido,
    faIwate,
    faUtsunomiya,
    faNankan,
    faKanazawa,
    faTokai,
    faHyogo,
    faFukuyama,
    faKochi,
    faKyusyu,
    faBanei,
    FukusuJoAreaCount,
    faOther = -1 // a stored text that is none of the items
};
const std::array<const char*, FukusuJoAreaCount>& FukusuJoAreaNames();
// The area item of an area text (CP932), faOther when it is none of them.
TFukusuJoArea FukusuJoAreaOf(std::string_view areaSjis);
// Whether the box of a course belongs to the area (what the choice dialog shows and
// checks): the empty area every course, a region its own courses.
bool IsFukusuJoShownInArea(TFukusuJoArea area, int index);

// Whether an area holds a course (the race search's table; the code read as a number,
// a non-number counting as 99 for "中央" and 0 otherwise); the empty area and any text
// that is not an area hold every course.
bool IsCourseInFukusuJoArea(TFukusuJoArea area, std::string_view code);

class TConfig;

struct TFukusuJoSet
{
    std::string Area; // CP932, as stored
    std::array<bool, FukusuJoCount> Flags{};

    // The set of a mode from the settings: mode 2 or 3; any other mode, or no
    // settings, gives the empty area with every flag as the settings default (on).
    static TFukusuJoSet Load(int mode, const TConfig* config);
    // Writes the set of a mode (2 or 3) into the settings (memory only).
    void Save(int mode, TConfig* config) const;
    // The empty area with every course ticked.
    static TFukusuJoSet AllCourses();

    bool AllChecked() const;
    // The tick of a course; false for a code outside the 33.
    bool IsCourseChecked(std::string_view code) const;
    // IsCourseInFukusuJoArea of the set's area.
    bool IsCourseInArea(std::string_view code) const;
    // Whether the set narrows the search at all: an area, or a course unticked.
    bool IsCondition() const { return !Area.empty() || !AllChecked(); }
};
