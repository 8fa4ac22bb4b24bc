#include "HoofgenFeed.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <QDate>

#include "HoofgenGenerator.h"

namespace fs = std::filesystem;

namespace Hoofgen {

TGenerator::TGenerator(const TGenOptions& o, const std::string& root)
    : FRoot(root), FJV(root + "/JV", TFeedService::JV), FNV(root + "/NV", TFeedService::NV)
{
    FBase = QDate::fromString(QString::fromStdString(o.Base), "yyyyMMdd");
    FStart = o.Days > 0 ? FBase.addDays(-o.Days) : o.Years > 0 ? FBase.addYears(-o.Years) : FBase.addDays(-56);
    FEnd = FBase.addDays(3);
    // The world is simulated from a Monday two years before the first week: a horse
    // runs at most once in a week, so the runners of a day follow from that week alone,
    // and what a run shows of the horse's earlier runs (its weight then) follows from
    // the two years before, so feeds of different lengths agree on the days they share.
    // Nothing is written of the races before the first day.
    FSimStart = FStart.addDays(1 - FStart.dayOfWeek() - 7 * WarmUpWeeks);
    // The central careers are followed from a fixed day, so that a feed of any length
    // finds each horse in the class its wins give it and feeds agree on the days they
    // share; a feed reaching back further follows them from its own first week.
    FCareerStart = std::min(FSimStart, CareerEpoch());
    FJV.SetNow(TRaceRecords::Now(FBase, true));
    FNV.SetNow(TRaceRecords::Now(FBase, false));
    FWorld = std::make_unique<TWorld>(FBase, FStart, FSimStart, FCareerStart, FEnd);
    FBook = std::make_unique<TCareerBook>(FBase.year(), FWorld->FirstBirth());
    // The central horses that raced before the careers' first day carry the past their
    // class and earnings tell.
    const std::vector<THorseStats>& central = FWorld->Stats(false, false);
    for (std::size_t slot = 0; slot < central.size(); ++slot) {
        const THorseStats& hs = central[slot];
        if (hs.Class == ClassUnraced) continue;
        TRunner h;
        h.BirthYear = FWorld->FirstBirth() + static_cast<int>(slot / CentralPool);
        h.Serial = static_cast<int>(slot % CentralPool);
        h.Seed = Mix(1, h.BirthYear, h.Serial);
        FBook->AddPast(h, hs.Class, hs.Earned, static_cast<int>((FCareerStart.toJulianDay() - hs.Ready) / 7));
    }
    FRaceRecords = std::make_unique<TRaceRecords>(FJV, FNV, FModel, FWorld->Names(), FBase, FRoot);
    FMasterRecords = std::make_unique<TMasterRecords>(FJV, FNV, *FWorld, *FBook, FBase, FStart);
}

bool TGenerator::Run(TGenResult& result)
{
    Schedules();
    // The careers from their first day: the races of these years count for the masters
    // only (runs abroad included), the local ones run for their places and prizes alone.
    for (QDate d = FCareerStart; d < FSimStart; d = d.addDays(1)) {
        if (d.dayOfWeek() >= 6) CentralDay(d);
        LocalDay(d);
        BaneiDay(d);
        if (IsOverseasDay(d)) OverseasRace(d);
    }
    FWorld->FreshLocals();
    for (QDate d = FSimStart; d <= FEnd; d = d.addDays(1)) {
        if (d.dayOfWeek() >= 6) CentralDay(d);
        LocalDay(d);
        BaneiDay(d);
        if (IsOverseasDay(d) && d < FBase) OverseasRace(d);
        FJV.CloseAll();
        FNV.CloseAll();
    }
    FMasterRecords->AbilityTests();
    FMasterRecords->HillTraining();
    FMasterRecords->Masters();
    FRaceRecords->CourseRecords();
    FMasterRecords->BaneiHorses();
    FMasterRecords->Pedigrees();
    FMasterRecords->CodeChanges();
    FJV.CloseAll();
    FNV.CloseAll();
    if (!FRaceRecords->Finish()) return false;
    result.Races = FRaces;
    result.Runners = FRunnerCount;
    result.Bytes = FJV.Bytes() + FNV.Bytes();
    return !FJV.Failed() && !FNV.Failed();
}

} // namespace Hoofgen

using Hoofgen::TGenerator;

bool GenerateFeed(const TGenOptions& options, TGenResult& result, std::string& error)
{
    QDate base = QDate::fromString(QString::fromStdString(options.Base), "yyyyMMdd");
    if (!base.isValid()) {
        error = "the base date is not a valid date yyyymmdd: " + options.Base;
        return false;
    }
    if (options.Years < 0 || options.Years > 30 || options.Days < 0 || options.Days > 3660) {
        error = "the number of years must lie between 0 and 30, of days between 0 and 3660";
        return false;
    }
    // The target is replaced whole, so it may hold nothing but an earlier feed.
    std::error_code ec;
    fs::path target(options.Out), partial = target;
    if (fs::exists(fs::symlink_status(target, ec))) {
        bool feedOnly = fs::is_directory(fs::symlink_status(target, ec));
        for (fs::directory_iterator it(target, ec), end; feedOnly && !ec && it != end; it.increment(ec))
            feedOnly =
                it->path().filename() == "JV" || it->path().filename() == "NV" || it->path().filename() == "KijunTime";
        if (!feedOnly || ec) {
            error = target.string() + " holds more than a feed (JV, NV, KijunTime); give an empty or a new folder";
            return false;
        }
    }
    Names::Init();
    // Written beside the target and renamed at the end, so that a stopped run never
    // leaves a half feed where the controls look.
    partial += ".partial";
    fs::remove_all(partial, ec);
    fs::create_directories(partial, ec);
    if (ec) {
        error = "cannot create " + partial.string() + ": " + ec.message();
        return false;
    }
    {
        auto gen = std::make_unique<TGenerator>(options, partial.string());
        if (!gen->Run(result)) {
            error = gen->LateStamp().empty() ? "writing the feed failed (disk full or no access?)"
                                             : "a file is stamped after the feed's time: " + gen->LateStamp();
            return false;
        }
    }
    fs::remove_all(target, ec);
    fs::rename(partial, target, ec);
    if (ec) {
        error = "cannot rename " + partial.string() + " to " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}
