#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QStringList>

#include "foundation/ClassConfig.h"
#include "import/ClassJVImport.h"
#include "services/DataServiceFactory.h"
#include "services/JVLinkControl.h"
#include "services/SimulatedFeed.h"
#include "store/StoreTestSupport.h"

// The sample feed of the generator (one racing week-end before 2024-01-06), made once
// per test program below the system's temporary folder. Empty when the generator is
// not built.
inline const std::string& SampleJVFeed()
{
    // Holds the folder for the run and removes it at the end.
    struct TFeedFolder
    {
        std::string Root, JV;
        TFeedFolder()
        {
            const QString tool = QCoreApplication::applicationDirPath() + "/../tools/hoofgen";
            if (!std::filesystem::exists(tool.toStdString())) return;
            Root = (std::filesystem::temp_directory_path() /
                    ("hoof-jvlink-feed-" + std::to_string(QCoreApplication::applicationPid())))
                       .string();
            std::filesystem::remove_all(Root);
            QProcess p;
            p.start(tool, {"--date", "20240106", "--days", "1", "--out", QString::fromStdString(Root)});
            if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                JV = Root + "/JV";
        }
        ~TFeedFolder()
        {
            std::error_code ec;
            if (!Root.empty()) std::filesystem::remove_all(Root, ec);
        }
    };
    static const TFeedFolder folder;
    return folder.JV;
}

// The simulated JV-Link, recording the calls the program makes.
class TRecordingJVLink : public TSimulatedJVLink
{
public:
    int JVOpen(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
               std::string& lastFileTimeStamp) override
    {
        Calls.push_back("JVOpen " + dataSpec);
        return TSimulatedJVLink::JVOpen(dataSpec, fromTime, option, readCount, downloadCount, lastFileTimeStamp);
    }
    int JVRTOpen(const std::string& dataSpec, const std::string& key) override
    {
        Calls.push_back("JVRTOpen " + dataSpec + " " + key);
        return TSimulatedJVLink::JVRTOpen(dataSpec, key);
    }
    int JVStatus() override
    {
        Calls.push_back("JVStatus");
        return TSimulatedJVLink::JVStatus();
    }
    int JVFukuFile(const std::string& silksText, const std::string& path) override
    {
        Calls.push_back("JVFukuFile " + path);
        return TSimulatedJVLink::JVFukuFile(silksText, path);
    }

    std::vector<std::string> Calls;
};

// A store, a configuration and the central import over the simulated JV-Link serving a
// feed folder; the log lines and boxes of the import are kept.
class TJVLinkFixture : public TStoreFixture
{
public:
    explicit TJVLinkFixture(const std::string& feed = SampleJVFeed())
    {
        Cfg.InstallFolder = Folder.Path();
        Cfg.JVLinkSoftwareId = "SA914207/SD583912/Hoofline/Ver.1.7.1";
        Cfg.JVLinkInstalled = true;
        Config = &Cfg;
        SetSimulatorFolder("");
        DataServiceFactory::Reset();
        TSimulatorSettings s = TSimulatorSettings::Load(TFeedService::JV);
        s.FeedFolder = feed;
        s.DownloadPolls = 2;
        s.Save(TFeedService::JV);
        MakeImport();
    }
    ~TJVLinkFixture()
    {
        Import.reset();
        DataServiceFactory::Reset();
        Config = nullptr;
    }

    // A new window: what the next run knows comes from the files and the settings.
    void MakeImport()
    {
        Import.reset();
        Import = std::make_unique<TJVImport>(Rs.get(), [this] {
            auto link = std::make_unique<TRecordingJVLink>();
            Sim = &link->Link();
            Rec = link.get();
            return link;
        });
        Import->SetPollPauseMs(0);
        Import->SetToday([] { return QDate(2024, 1, 6); });
        Import->Tables().Sokuho().SetPauseMs(0);
        Import->SetLogSink([this](const std::string& line) {
            Lines.push_back(line);
            if (OnLine) OnLine(line);
        });
        TJVImportView v;
        v.Warning = [this](const std::string& text) { Warnings.push_back(text); };
        v.Information = [this](const std::string& text) { Warnings.push_back(text); };
        v.Error = [this](const std::string& text) { Warnings.push_back(text); };
        v.Status = [this](int panel, const std::string& text) { Panels[panel] = text; };
        v.Running = [this](bool running) { Running.push_back(running); };
        Import->SetView(v);
    }

    // An accumulated-difference import of everything from the feed's start.
    void RunSabun(const std::string& from = "19860101000000")
    {
        Import->ShoriKubun = 0;
        Import->LatestDate = from.substr(0, 8);
        Import->LatestTime = from.substr(8);
        Import->ExecDownload();
    }

    bool Logged(const std::string& line) const { return std::find(Lines.begin(), Lines.end(), line) != Lines.end(); }
    bool LoggedPart(const std::string& part) const
    {
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::vector<std::string> LinesFrom(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& l : Lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    // Every file below "Data" with its bytes.
    std::map<std::string, std::string> StoreBytes() const
    {
        std::map<std::string, std::string> files;
        const std::filesystem::path data = Folder / "Data";
        if (!std::filesystem::exists(data)) return files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(data))
            if (e.is_regular_file())
                files[std::filesystem::relative(e.path(), data).string()] = ReadFile(e.path().string());
        return files;
    }

    TConfig Cfg;
    std::unique_ptr<TJVImport> Import;
    TSimulatedLink* Sim = nullptr;
    TRecordingJVLink* Rec = nullptr;
    std::vector<std::string> Lines;
    std::function<void(const std::string&)> OnLine; // sees every log line as it comes
    std::vector<std::string> Warnings;
    std::map<int, std::string> Panels;
    std::vector<bool> Running; // the window's buttons: true disabled for a run, false given back
};

// The records of one kind in the feed (data and realtime folders), CR LF included.
inline std::vector<std::string> FeedRecords(const std::string& feed, const std::string& kind)
{
    std::vector<std::string> recs;
    const std::size_t width = FeedRecordLength(kind);
    for (const auto& e : std::filesystem::recursive_directory_iterator(feed)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.rfind(kind, 0) != 0) continue;
        const std::string bytes = TStoreFixture::ReadFile(e.path().string());
        for (std::size_t at = 0; at + width <= bytes.size(); at += width)
            recs.push_back(bytes.substr(at, width));
    }
    return recs;
}
