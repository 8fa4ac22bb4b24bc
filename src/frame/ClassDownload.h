#pragma once

#include <functional>
#include <memory>
#include <string>

#include "store/ClassKijunTime.h"

class QNetworkAccessManager;
class TfrmProgress;

// The maker's data service. The base address comes from "URL.txt" at every start;
// the default stands in when that fails.
inline constexpr const char* DefaultBaseURL = "http://download.hoofline.jp/";
inline constexpr const char* BaseURLFileAddress = "https://www.hoofline.jp/URL.txt";
// Time without any byte moving after which a request is given up.
inline constexpr int DefaultHttpTimeoutMs = 30000;
// Time after which a request is given up however it moves: a server that trickles
// must not hold the program for ever.
inline constexpr int DefaultHttpDeadlineMs = 120000;
// The largest body taken: the service's files are a few hundred kilobytes at most.
inline constexpr long long DefaultHttpMaxBytes = 8LL * 1024 * 1024;

// The limits of one request.
struct THttpLimits
{
    int TimeoutMs = DefaultHttpTimeoutMs;
    int DeadlineMs = DefaultHttpDeadlineMs;
    long long MaxBytes = DefaultHttpMaxBytes;
};

// The answer of one GET, body in memory.
struct THttpAnswer
{
    int Status = 0;         // HTTP status, 0 when no answer came
    std::string Body;       // kept for a 2xx answer only
    bool Failed = false;    // no usable answer: network error or an error status other than 401 and 404
    bool Dropped = false;   // the server dropped the connection in the middle of the answer
    bool Cancelled = false; // the cancel query said so: no failure to log
    std::string Message;    // what failed, for the log
};

// One GET on a connection of its own (TLS for https), its answer read by THttpReader:
// a success counts only when its body ended where its framing says (Content-Length, or
// the chunked coding's last chunk); a body cut short is a dropped connection, a body
// with no framing is refused, since its end cannot be told from a cut. The manager
// keeps the cookies. Redirects are followed, never from https to http. Waits in a local
// event loop (user input is held back until the answer is in). Certificates are
// checked; no byte for the time-out, the deadline passing or a body above the cap ends
// the request as failed. Never throws. The cancel query is asked every 100 ms.
THttpAnswer HttpFetch(QNetworkAccessManager& manager, const std::string& address, const THttpLimits& limits,
                      bool cookies = true, const std::function<bool()>& cancelled = {});

// Outside text as a log may show it: control bytes (and every byte above 0x7F when the
// text is not UTF-8) written as \xNN, cut to maxBytes with "..." after it.
std::string TextForLog(const std::string& text, size_t maxBytes = 120);

// True for an absolute http or https address with a host.
bool IsHttpAddress(const std::string& address);

// The base address from the first line of "URL.txt": trimmed, absolute http(s) with
// a host, no query or fragment, ending in "/" (added when missing). False when the
// line is not such an address.
bool NormalizeBaseURL(const std::string& line, std::string& baseURL);

// The client of the maker's data service. One instance,
// Download, from start-up to shutdown.
class TDownload
{
public:
    static constexpr int MaxAttempts = 3;

    TDownload();
    ~TDownload();
    TDownload(const TDownload&) = delete;
    TDownload& operator=(const TDownload&) = delete;

    // Fetches the address into the local path. 0 when the request completed (a 2xx
    // body that is not empty replaces the file; a 404 saves nothing); 401 when the
    // server refused; -900 when it failed (logged); -901 when the cancel query ended
    // it. A dropped connection is tried again, up to MaxAttempts attempts; each retry
    // is shown to the user. The error box switch is as before when Get returns.
    int Get(const std::string& localPath, const std::string& address);
    // Asked before and during every request; empty: never cancelled.
    void SetCancelQuery(std::function<bool()> cancelled) { FCancelled = std::move(cancelled); }

    void SetTimeout(int ms) { FLimits.TimeoutMs = ms; }
    void SetLimits(const THttpLimits& limits) { FLimits = limits; }
    int RetryCount() const { return FRetryCount; }

private:
    std::unique_ptr<QNetworkAccessManager> htpHTTP;
    int FRetryCount = 0;
    THttpLimits FLimits;
    std::function<bool()> FCancelled;
};

extern TDownload* Download;

// Writes the bytes to the path through a file beside it renamed over it, creating
// the folders first. Throws std::runtime_error or std::filesystem errors.
void SaveFileReplacing(const std::string& path, const std::string& bytes);

// TfrmMain.GetBaseURL: fetches "URL.txt" into "Temp/tempURL.txt" and gives the base
// address it names, or DefaultBaseURL. Never throws and shows nothing.
std::string GetBaseURL(const std::string& urlFileAddress = BaseURLFileAddress, const THttpLimits& limits = {});

// The address of the standard times of one year below the base address.
std::string KijunTimeAddress(const std::string& baseURL, int year);

// TfrmMain.DownloadKijunTime: fetches the standard times of every year from 1986 to
// the year after currentYear (0: this year) into "Temp/KijunTime". An empty base
// address becomes the default. The result is that of the last year, unless an
// earlier year failed: then it is that year's result, so no failure goes unreported.
// The progress dialog offers Cancel: the cancel query ends the run at the request
// under way, with -901.
int DownloadKijunTime(TDownload& download, std::string& baseURL, const TKijunTimeProgress& progress,
                      int currentYear = 0, const std::function<bool()>& cancelled = {});

// The progress members bound to the shared dialog (frmProgress when null); a dialog
// that is missing shows nothing.
TKijunTimeProgress MakeKijunTimeProgress(TfrmProgress* dialog = nullptr);

// TfrmMain.actKijunTimeDownloadExecute without its window: downloads, merges what
// arrived into the store (also after a failed year or a cancel, so nothing fetched is
// left behind) and tells the user the outcome in a message box (none after a cancel,
// which the user asked for). The caller blocks the main window's input around the
// call. Returns the download's result, or -999 when an exception ended it.
int KijunTimeDownloadExecute(TDownload& download, TKijunTimeStore& store, std::string& baseURL,
                             const TKijunTimeProgress& progress, int currentYear = 0,
                             const std::function<bool()>& cancelled = {});

// The progress members bound to the shared dialog, and whether its Cancel was pressed.
bool KijunTimeProgressCanceled(TfrmProgress* dialog = nullptr);
