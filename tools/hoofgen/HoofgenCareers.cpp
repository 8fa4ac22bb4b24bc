#include "HoofgenCareers.h"

#include <algorithm>

#include "HoofgenCalendar.h"
#include "HoofgenRecord.h"

// The careers of horses and people as the masters carry them.

namespace Hoofgen {

namespace {

// The distance block of a race: to 1600 m, to 2200 m, beyond; turf first, then dirt.
int DistanceBand(const TRaceInfo& r)
{
    const int b = r.Distance <= 1600 ? 0 : r.Distance <= 2200 ? 1 : 2;
    return r.Turf ? b : b + 3;
}

// The track block of a race by its track code: 芝直, 芝右, 芝左, ダ直, ダ右, ダ左, 障害.
int TrackBlock(const TRaceInfo& r)
{
    const int t = r.Track;
    if (t >= 51) return 6;
    if (t == 10) return 0;
    if (t >= 11 && t <= 16) return 2;
    if (t >= 17 && t <= 22) return 1;
    if (t == 29) return 3;
    return t == 23 || t == 25 || t == 27 ? 5 : 4;
}

void Count(std::array<std::uint16_t, 6>& c, int place)
{
    ++c[static_cast<std::size_t>(std::clamp(place, 1, 6) - 1)];
}

} // namespace

int THorseCareer::Runs() const
{
    int runs = 0;
    for (std::uint16_t c : Counts[Total])
        runs += c;
    return runs;
}

int TCareerBook::PersonCount(TMaster m)
{
    static const int counts[Masters] = {KSCount + Withdrawn,
                                        CHCount + Withdrawn,
                                        BNCount,
                                        BRCount,
                                        NKCount + BaneiJockeys + Withdrawn,
                                        NCCount + BaneiTrainers + Withdrawn,
                                        NNCount,
                                        NBCount};
    return counts[m];
}

TCareerBook::TCareerBook(int baseYear, int firstBirth) : FBaseYear(baseYear), FFirstBirth(firstBirth)
{
    const std::size_t years = static_cast<std::size_t>(baseYear - firstBirth + 1);
    FCentral.resize(years * CentralPool);
    FLocal.resize(years * LocalPool);
    FBanei.resize(years * BaneiPool);
    for (int m = 0; m < Masters; ++m)
        FPeople[static_cast<std::size_t>(m)].resize(static_cast<std::size_t>(PersonCount(static_cast<TMaster>(m))));
}

std::int64_t TCareerBook::PlacePrize(const TRaceInfo& r, int place)
{
    static const int share[5] = {100, 40, 25, 15, 10};
    return place >= 1 && place <= 5 ? r.Prize1 * share[place - 1] / 100 : 0;
}

std::int64_t TCareerBook::Earnings(const TRaceInfo& r, int place)
{
    const bool graded = r.Grade == 'A' || r.Grade == 'B' || r.Grade == 'C';
    if (place == 1 || (place == 2 && graded)) return PlacePrize(r, place) / 2;
    return 0;
}

THorseCareer& TCareerBook::CentralOf(const TRunner& h)
{
    return FCentral[static_cast<std::size_t>(h.BirthYear - FFirstBirth) * CentralPool +
                    static_cast<std::size_t>(h.Serial)];
}

TCareerBook::TLocalCareer& TCareerBook::LocalOf(const TRunner& h)
{
    const std::size_t year = static_cast<std::size_t>(h.BirthYear - FFirstBirth);
    return h.Banei ? FBanei[year * BaneiPool + static_cast<std::size_t>(h.Serial - BaneiSerial0)]
                   : FLocal[year * LocalPool + static_cast<std::size_t>(h.Serial)];
}

THorseCareer TCareerBook::Horse(bool local, bool banei, int birthYear, int serial) const
{
    TRunner h;
    h.Local = local;
    h.Banei = banei;
    h.BirthYear = birthYear;
    h.Serial = serial;
    auto* self = const_cast<TCareerBook*>(this);
    if (!local) return self->CentralOf(h);
    const TLocalCareer& l = self->LocalOf(h);
    THorseCareer c;
    c.Counts[THorseCareer::Total] = l.Counts;
    c.Prize = l.Prize;
    c.Earned = l.Earned;
    return c;
}

void TCareerBook::AddPerson(TPersonStats& p, const TPlace& at, bool detail, bool apart)
{
    // The career, and the year of the race when it is one of the record's two.
    for (int b : {2, at.Year}) {
        if (b < 0) continue;
        TStatBlock& s = p.Block[b];
        if (apart) {
            s.Banei.Add(at.Place);
            s.BaneiPrize += at.Prize;
            continue;
        }
        s.All.Add(at.Place);
        s.Prize += at.Prize;
        if (!detail) continue;
        s.Course[static_cast<std::size_t>(at.Course)].Add(at.Place);
        s.Band[static_cast<std::size_t>(at.Band)].Add(at.Place);
    }
}

void TCareerBook::AddRace(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n)
{
    const int track = THorseCareer::ByTrack + TrackBlock(r);
    const int surface = r.Track >= 51 ? 2 : r.Turf ? 0 : 1;
    const int going = THorseCareer::ByGoing + 4 * surface + std::clamp(r.Going, 1, 4) - 1;
    const int distance = THorseCareer::ByDistance + DistanceBand(r);
    const std::size_t local = r.Central ? 0 : 4;
    TPlace at;
    at.Year = r.Date.year() == FBaseYear ? 0 : r.Date.year() == FBaseYear - 1 ? 1 : -1;
    at.Course = r.Central ? r.Course - 1 : LocalCourseSlot(r.Course);
    at.Band = DistanceBand(r);
    for (int i = 0; i < n; ++i) {
        const TRunner& h = run[static_cast<std::size_t>(i)];
        if (h.Abnormal >= 1 && h.Abnormal <= 3) continue; // did not start
        // A stopped runner counts as unplaced.
        const int place = h.Place == 0 ? 6 : h.Place;
        const std::int64_t prize = PlacePrize(r, place);
        if (r.Central) {
            THorseCareer& c = CentralOf(h);
            Count(c.Counts[THorseCareer::Total], place);
            Count(c.Counts[THorseCareer::CentralRuns], place);
            Count(c.Counts[static_cast<std::size_t>(track)], place);
            Count(c.Counts[static_cast<std::size_t>(going)], place);
            if (surface < 2) Count(c.Counts[static_cast<std::size_t>(distance)], place);
            c.Prize += static_cast<std::int32_t>(prize);
            c.Earned += static_cast<std::int32_t>(Earnings(r, place));
        } else {
            TLocalCareer& c = LocalOf(h);
            Count(c.Counts, place);
            c.Prize += static_cast<std::int32_t>(prize);
            c.Earned += static_cast<std::int32_t>(Earnings(r, place));
        }
        at.Place = place;
        at.Prize = prize;
        AddPerson(FPeople[local + KS][static_cast<std::size_t>(h.Jockey)], at, true, false);
        AddPerson(FPeople[local + CH][static_cast<std::size_t>(h.Trainer)], at, true, false);
        // Owners and breeders: their totals only, the Banei results apart.
        AddPerson(FPeople[local + BN][static_cast<std::size_t>(h.Owner)], at, false, r.Banei);
        AddPerson(FPeople[local + BR][static_cast<std::size_t>(h.Breeder)], at, false, r.Banei);
    }
}

void TCareerBook::AddAbroad(const TRunner& h, std::int32_t prize)
{
    THorseCareer& c = CentralOf(h);
    Count(c.Counts[THorseCareer::Total], h.Place == 0 ? 6 : h.Place);
    if (h.Place != 1) return;
    c.Prize += prize;
    c.Earned += prize / 2;
}

// The past its class and prize tell: a win in each class it climbed through and more in
// the open class as far as its prize goes, the places the rest of its prize pays in
// races of its class, and a run every six to seven weeks of its racing, on the tracks,
// going and distances the courses hold; a horse has a surface and a distance it runs
// most. Drawn from the horse alone, so feeds whose careers start on one day agree.
void TCareerBook::AddPast(const TRunner& h, int cls, std::int32_t prize, int weeks)
{
    TRandom rnd(Mix(h.Seed, 83));
    std::array<int, 6> places{};
    std::int64_t left = prize, earned = 0;
    const auto win = [&](int level) {
        const std::int64_t first = TCalendar::ClassPrize(level);
        ++places[0];
        left -= first;
        earned += first / 2;
    };
    for (int level = ClassMaiden; level < cls; ++level)
        win(level);
    for (int more = rnd.Below(3); cls == ClassOpen && more > 0 && left >= TCalendar::ClassPrize(ClassOpen); --more)
        win(ClassOpen);
    // The places: the second to fifth of its class's races, as long as the prize lasts.
    static const int share[4] = {40, 25, 15, 10};
    const std::int64_t classPrize = TCalendar::ClassPrize(cls);
    for (int tries = 0; tries < 40 && left >= classPrize * share[3] / 100; ++tries) {
        const int k = rnd.Below(4);
        const std::int64_t p = classPrize * share[k] / 100;
        if (p > left) continue;
        ++places[static_cast<std::size_t>(k + 1)];
        left -= p;
    }
    const int placed = places[0] + places[1] + places[2] + places[3] + places[4];
    places[5] = std::max(0, std::min(60, weeks * 2 / 13) - placed);

    THorseCareer& c = CentralOf(h);
    c.Prize += prize;
    c.Earned += static_cast<std::int32_t>(earned);
    const int turfShare = 20 + rnd.Below(61), band = rnd.Below(3);
    for (std::size_t k = 0; k < places.size(); ++k)
        for (int i = 0; i < places[k]; ++i) {
            const int place = static_cast<int>(k) + 1;
            const bool turf = rnd.Below(100) < turfShare;
            const bool leftHanded = rnd.Below(10) < 3; // three courses of ten
            const int wet = rnd.Below(100), going = wet < 72 ? 0 : wet < 88 ? 1 : wet < 96 ? 2 : 3;
            const int distance = rnd.Below(10) < 7 ? band : rnd.Below(3);
            Count(c.Counts[THorseCareer::Total], place);
            Count(c.Counts[THorseCareer::CentralRuns], place);
            Count(c.Counts[static_cast<std::size_t>(THorseCareer::ByTrack + (turf ? 1 : 4) + (leftHanded ? 1 : 0))],
                  place);
            Count(c.Counts[static_cast<std::size_t>(THorseCareer::ByGoing + (turf ? 0 : 4) + going)], place);
            Count(c.Counts[static_cast<std::size_t>(THorseCareer::ByDistance + distance + (turf ? 0 : 3))], place);
        }
}

void TCareerBook::PutCounts(TRec& rec, std::size_t at, const TCounts& c)
{
    for (std::size_t k = 0; k < 6; ++k)
        rec.Num(at + 6 * k, 6, c.C[k]);
}

void TCareerBook::PutHorse(TRec& rec, bool local, const THorseCareer& c)
{
    rec.Num(1052, 9, c.Prize);
    if (local) {
        // The local record: prize, earnings and the counts of all runs.
        rec.Num(1070, 9, c.Earned);
        for (std::size_t k = 0; k < 6; ++k)
            rec.Num(1079 + 3 * k, 3, c.Counts[THorseCareer::Total][k]);
        return;
    }
    // 障害本賞金, 平地 and 障害付加賞金, 平地 and 障害収得賞金, then the count blocks.
    rec.Num(1061, 9, 0);
    rec.Num(1070, 9, 0);
    rec.Num(1079, 9, 0);
    rec.Num(1088, 9, c.Earned);
    rec.Num(1097, 9, 0);
    for (std::size_t b = 0; b < THorseCareer::Blocks; ++b)
        for (std::size_t k = 0; k < 6; ++k)
            rec.Num(1106 + 18 * b + 3 * k, 3, c.Counts[b][k]);
}

void TCareerBook::PutPersonBlocks(TRec& rec, TMaster m, int i, const std::size_t at[3]) const
{
    const bool central = m < NK;
    const TPersonStats& p = Person(m, i);
    for (int b = 0; b < 3; ++b) {
        const TStatBlock& s = p.Block[b];
        const std::size_t base = at[b];
        rec.Num(base, 4, b == 0 ? FBaseYear : b == 1 ? FBaseYear - 1 : 0);
        rec.Num(base + 4, 10, s.Prize);
        if (central) {
            rec.Num(base + 14, 30, 0);
            PutCounts(rec, base + 44, s.All);
            PutCounts(rec, base + 80, TCounts{});
            for (std::size_t c = 0; c < 10; ++c) {
                PutCounts(rec, base + 116 + 72 * c, s.Course[c]);
                PutCounts(rec, base + 116 + 72 * c + 36, TCounts{});
            }
            for (std::size_t d = 0; d < 6; ++d)
                PutCounts(rec, base + 836 + 36 * d, s.Band[d]);
        } else {
            rec.Num(base + 14, 10, 0);
            PutCounts(rec, base + 24, s.All);
            for (std::size_t c = 0; c < 33; ++c)
                PutCounts(rec, base + 60 + 36 * c, s.Course[c]);
            for (std::size_t d = 0; d < 6; ++d)
                PutCounts(rec, base + 1248 + 36 * d, s.Band[d]);
        }
    }
}

} // namespace Hoofgen
