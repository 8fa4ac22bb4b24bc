// Runs one import of a feed folder into a program folder without a window, through the
// road of the import windows (simulated control, writers, sort, rebuild, write-back,
// commits, from-times saved in that folder's settings):
//
//   hoofimport --program-folder DIR --feed FEED --service central|local [--setup]
//
// FEED is the generator's output folder (its "JV" or "NV" subfolder is taken when
// there) or the service's feed itself. Prints the records read, the result code and the
// seconds; exits 1 when the run did not save every record or its settings, or when the
// program folder's store is in use (HOOFVIEW, the updater or another import holds its
// lock), 2 on wrong arguments.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <QCoreApplication>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "platform/IniFile.h"
#include "import/ClassGatewayCommon.h"
#include "import/ClassJVImport.h"
#include "import/ClassNVImport.h"
#include "services/JVLinkControl.h"
#include "services/NVLinkControl.h"
#include "services/SimulatedFeed.h"
#include "store/ClassReadStructure.h"
#include "store/ClassStoreCheck.h"
#include "store/StoreLock.h"

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: hoofimport --program-folder DIR --feed FEED --service central|local [--setup]\n");
    return 2;
}

// What the run said about itself: saved in full (or nothing new), and the records read.
struct TOutcome
{
    bool Complete = false;
    bool Failed = false; // a later line says records were not saved (a failed commit)
    long long Records = 0;
};

void Watch(TOutcome& out, const std::string& line)
{
    if (line == "全件ファイルに保存されました" || line == "新規データはありません") out.Complete = true;
    if (line == "ファイルに保存されなかったデータがあります" || line == SettingsNotSavedLine) out.Failed = true;
    if (std::getenv("HOOFIMPORT_VERBOSE")) std::fprintf(stderr, "%s\n", line.c_str());
}

void Count(TOutcome& out, const std::string& text)
{
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        out.Records = std::max(out.Records, std::stoll(text));
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder, feed, service;
    bool setup = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--setup") {
            setup = true;
        } else if (i + 1 < argc && (a == "--program-folder" || a == "--feed" || a == "--service")) {
            (a == "--program-folder" ? folder : a == "--feed" ? feed : service) = argv[++i];
        } else {
            return Usage();
        }
    }
    if (folder.empty() || feed.empty() || (service != "central" && service != "local")) return Usage();
    const bool central = service == "central";
    std::error_code ec;
    const fs::path sub = fs::path(feed) / (central ? "JV" : "NV");
    if (fs::is_directory(sub, ec)) feed = sub.string();
    fs::create_directories(folder, ec);
    folder = fs::absolute(folder).string();
    feed = fs::absolute(feed).string();

    QCoreApplication app(argc, argv);
    // One writer per store, as HOOFVIEW takes it: an open program would go on answering
    // from what it read before the import.
    TStoreLock lock(folder);
    if (lock.TryAcquire() != TLockFile::TResult::Acquired) {
        std::fprintf(stderr, "%s\n", lock.Message().c_str());
        return 1;
    }
    SetProgramFolder(folder);
    TConfig config;
    config.InstallFolder = folder;
    std::string ini;
    ReadWholeText((fs::path(folder) / "hoofview.ini").string(), ini);
    config.LoadConfig();
    // A store that never imported from the service takes everything the feed has
    // (the settings' own default is a week ago).
    if (ini.find("strJvFromTime=") == std::string::npos) config.strJvFromTime = "19860101000000";
    if (ini.find("strNvFromTime=") == std::string::npos) config.strNvFromTime = "19860101000000";
    if (central)
        config.JVLinkInstalled = true;
    else
        config.NVLinkInstalled = true;
    Config = &config;
    TErrorLog log(folder);
    ErrorLog = &log;

    TSimulatorSettings s = TSimulatorSettings::Load(central ? TFeedService::JV : TFeedService::NV);
    s.FeedFolder = feed;
    s.DownloadPolls = 0;
    s.Save(central ? TFeedService::JV : TFeedService::NV);

    auto rs = std::make_unique<TReadStructure>();
    SetReadStructure(rs.get());
    int opened = rs->OpenIndexFiles();
    // What a window would show in a box goes to standard error.
    auto box = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    if (!rs->OpenFailure().empty()) box("データファイルを開けませんでした。\n" + rs->OpenFailure());
    if (!rs->Repairs().empty()) box(TStoreCheck::RepairNotice(rs->Repairs()));
    TOutcome out;
    const auto start = std::chrono::steady_clock::now();
    if (opened == 0) {
        if (central) {
            TJVImport import(rs.get(), [] { return std::make_unique<TSimulatedJVLink>(); });
            import.SetPollPauseMs(0);
            import.Tables().Sokuho().SetPauseMs(0);
            import.SetLogSink([&](const std::string& line) { Watch(out, line); });
            TJVImportView view;
            view.TotalCount = [&](const std::string& text) { Count(out, text); };
            view.Information = box;
            import.SetView(view);
            import.ShoriKubun = setup ? 2 : 0;
            import.ExecDownload();
        } else {
            TNVImport import(rs.get(), std::make_unique<TSimulatedNVLink>());
            import.SetPollPauseMs(0);
            import.Tables().Sokuho().SetPauseMs(0);
            import.SetLogSink([&](const std::string& line) { Watch(out, line); });
            TNVImportView view;
            view.TotalCount = [&](const std::string& text) { Count(out, text); };
            view.Warning = box;
            import.SetView(view);
            // What the window shows when it opens.
            import.ShowLatestTime();
            import.ShowLatestTimeCHAN();
            import.ShoriKubun = setup ? 1 : 0;
            if (setup)
                import.ExecDownloadSetup();
            else
                import.ExecDownloadSabun();
        }
    }
    const int closed = rs->CloseIndexFiles();
    SetReadStructure(nullptr);
    rs.reset();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int result = opened != 0 ? opened : closed != 0 ? closed : out.Complete && !out.Failed ? 0 : -900;
    std::printf("records %lld\nresult %d\nseconds %.3f\n", out.Records, result, seconds);
    ErrorLog = nullptr;
    Config = nullptr;
    return result == 0 ? 0 : 1;
}
