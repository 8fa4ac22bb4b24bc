#include "HoofgenCommon.h"

#include <cstdio>

namespace Hoofgen {

namespace {

// The distances the races of each course are drawn from, turf and dirt (none: 0): the
// usual ones of those the course holds (CourseHoldsDistance).
struct TCourseDistances
{
    int Course;
    int Turf[10], Dirt[9];
};
constexpr TCourseDistances CourseDistances[] = {
    {1, {1200, 1500, 1800, 2000, 2600}, {1000, 1700, 2400}},
    {2, {1200, 1800, 2000, 2600}, {1000, 1700, 2400}},
    {3, {1200, 1800, 2000, 2600}, {1150, 1700, 2400}},
    {4, {1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400}, {1200, 1800, 2500}},
    {5, {1400, 1600, 1800, 2000, 2300, 2400, 2500, 3400}, {1300, 1400, 1600, 2100}},
    {6, {1200, 1600, 1800, 2000, 2200, 2500, 3600}, {1200, 1800, 2400, 2500}},
    {7, {1200, 1400, 1600, 2000, 2200, 3000}, {1200, 1400, 1800, 1900}},
    {8, {1200, 1400, 1600, 1800, 2000, 2200, 2400, 3000, 3200}, {1200, 1400, 1800, 1900}},
    {9, {1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600, 3000, 3200}, {1200, 1400, 1800, 2000}},
    {10, {1200, 1700, 1800, 2000, 2600}, {1000, 1700, 2400}},
    {30, {}, {1000, 1100, 1200, 1500, 1600, 1700, 1800, 2000}},
    {35, {}, {1000, 1200, 1400, 1600, 1800, 2000}},
    {36, {}, {850, 1300, 1400, 1600, 1800, 2000}},
    {42, {}, {800, 1300, 1400, 1500, 1900, 2000}},
    {43, {}, {1000, 1200, 1500, 1600, 1700, 1800, 2200}},
    {44, {}, {1000, 1200, 1400, 1500, 1600, 1650, 1800, 2000, 2600}},
    {45, {}, {900, 1400, 1500, 1600, 2000, 2100}},
    {46, {}, {900, 1300, 1400, 1500, 1700, 2000, 2100}},
    {47, {}, {800, 1400, 1600, 1800, 1900, 2500}},
    {48, {}, {920, 1500, 1700, 2000, 2100}},
    {50, {}, {820, 1230, 1400, 1700, 1870, 2400}},
    {51, {}, {800, 1400, 1500, 1800, 2000}},
    {54, {}, {800, 1300, 1400, 1600, 1900, 2400}},
    {55, {}, {900, 1300, 1400, 1750, 1800, 1860, 2000, 2500}},
};

} // namespace

int LocalCourseIndex(int course)
{
    for (int k = 0; k < LocalCourseCount; ++k)
        if (LocalCourses[k] == course) return k;
    return 0;
}

// The distances of one course and surface; count: how many.
const int* DistancesOf(int course, bool turf, int& count)
{
    for (const TCourseDistances& c : CourseDistances)
        if (c.Course == course) {
            const int* list = turf ? c.Turf : c.Dirt;
            const int size = turf ? 10 : 9;
            count = 0;
            while (count < size && list[count] != 0)
                ++count;
            return list;
        }
    count = 0;
    return nullptr;
}

// The most runners the generator enters at a course, within CourseFieldLimit: the
// course's own limit.
int FieldLimit(int course, bool banei)
{
    if (banei) return 10;
    switch (course) {
    case 1:
    case 2:
    case 3:
    case 10:
        return 16;
    case 30: // 門別
    case 35: // 盛岡
    case 43: // 船橋
    case 45: // 川崎
        return 14;
    case 44: // 大井
        return 16;
    case 47: // 笠松
        return 10;
    default:
        return course <= 10 ? 18 : 12;
    }
}

// Position of a local course in the local year blocks of NK and NC.
int LocalCourseSlot(int course)
{
    switch (course) {
    case 30:
        return 0;
    case 35:
        return 5;
    case 36:
        return 6;
    case 42:
        return 12;
    case 43:
        return 13;
    case 44:
        return 14;
    case 45:
        return 15;
    case 46:
        return 16;
    case 47:
        return 17;
    case 48:
        return 18;
    case 50:
        return 20;
    case 51:
        return 21;
    case 54:
        return 24;
    case 83:
        return 3;
    default:
        return 25;
    }
}

std::string D8(const QDate& d)
{
    return d.toString("yyyyMMdd").toStdString();
}

std::string Fmt(const char* f, long long a, long long b, long long c, long long d)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), f, a, b, c, d);
    return buf;
}

// Banei horses are numbered from "2100000000" upward, apart from the birth-year numbers
// of the other horses: "21", the birth year and the horse's place in its year's pool.
std::string Ketto(bool local, int birthYear, int serial)
{
    if (local && serial >= BaneiSerial0) return Fmt("21%04lld%04lld", birthYear, serial - BaneiSerial0);
    return Fmt("%04lld%lld%05lld", birthYear, local ? 3 : 1, serial);
}

std::string Breeding(int layer, bool stallion, int index)
{
    return Fmt("1%lld%lld%07lld", layer, stallion ? 1 : 2, index);
}

} // namespace Hoofgen
