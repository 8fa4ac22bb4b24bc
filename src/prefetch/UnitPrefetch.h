#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>

class IJVLink;

// The prefetch program: on Saturdays it lets JV-Link fetch the week's stored data of
// five data specifications into its own cache, then ends with an exit code. It has no
// window, settings or log; its start-up (TfrmMain) and its fetch (TfrmInitJVLink) are
// plain classes, in a namespace of their own (the main program has a TfrmMain too).
namespace Prefetch {

// Exit codes of the process.
inline constexpr int ExitDone = 33;
inline constexpr int ExitNoJVLink = 999;

// The identification passed to JVInit (an identifier of the program, not a secret).
inline constexpr const char* SoftwareId = "SA914207/SD583912/Hoofline/Ver.0.9.0";
inline constexpr const char* const DataSpecs[] = {"TOKU", "BLOD", "MING", "SLOP", "YSCH"};
inline constexpr int PollIntervalMs = 500;

// What the program takes from outside, so that tests fix the day and script the control.
struct TPrefetchHooks
{
    // Creates a JV-Link control; raises when it is not installed.
    std::function<std::unique_ptr<IJVLink>()> CreateLink;
    // The local date and time.
    std::function<QDateTime()> Now;
    // Lets pending messages run and waits that long (0: only the messages).
    std::function<void(int ms)> Wait;
};

// The program's own hooks: the control factory, the clock and a real wait.
TPrefetchHooks DefaultPrefetchHooks();

// The prefetch of the five data specifications. Creating it creates its control, which raises
// when the control cannot be created.
class TfrmInitJVLink
{
public:
    explicit TfrmInitJVLink(const TPrefetchHooks& hooks);
    ~TfrmInitJVLink();
    TfrmInitJVLink(const TfrmInitJVLink&) = delete;
    TfrmInitJVLink& operator=(const TfrmInitJVLink&) = delete;

    // Runs the prefetch of every data specification; an exception ends it silently.
    void FormCreate();
    // Opens one data specification and waits for its download: 0, -902 (no data),
    // -905 (a fatal code) or -900.
    int OpenDataSpec(const std::string& dataSpec, const std::string& fromTime, std::uint8_t option);
    // Polls the download status until it is complete (0), fails (its code) or runs
    // past the download count (-900).
    int CheckDownloadStatus();
    void CloseLink();
    static bool IsFatalCode(int code);

    std::string SoftwareID;
    std::string FromTime;
    std::uint8_t Option = 1;
    std::int32_t ReadCount = 0;
    std::int32_t DownloadCount = 0;
    std::string LastFileTimeStamp;
    // The outcome of each data specification done, in order (nothing else looks at it).
    std::vector<int> Outcomes;

private:
    TPrefetchHooks FHooks;
    std::unique_ptr<IJVLink> JVLinkModuleMain;
};

// The program's start: the presence test and, on a Saturday, the
// prefetch. Gives the exit code.
class TfrmMain
{
public:
    explicit TfrmMain(TPrefetchHooks hooks);
    int FormCreate();

private:
    TPrefetchHooks FHooks;
};

// "yyyymmddhhnnss" of the moment.
std::string FormatFromTime(const QDateTime& moment);

} // namespace Prefetch
