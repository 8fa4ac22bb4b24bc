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

// The answer of one GET, body in memory.
struct THttpAnswer
{
    int Status = 0;       // HTTP status, 0 when no answer came
    std::string Body;     // kept for a 2xx answer only
    bool Failed = false;  // no usable answer: network error or an error status other than 401 and 404
    bool Dropped = false; // the server dropped the connection in the middle of the answer
    std::string Message;  // what failed, for the log
};

// One GET through the manager, waiting in a local event loop (user input is held
// back until the answer is in). Certificates are checked; no byte for timeoutMs ends
// the request. Never throws.
THttpAnswer HttpFetch(QNetworkAccessManager& manager, const std::string& address, int timeoutMs, bool cookies = true);

// True for an absolute http or https address with a host.
bool IsHttpAddress(const std::string& address);

// The base address from the first line of "URL.txt": trimmed, absolute http(s) with
// a host, no query or fragment, ending in "/" (added when missing). False when the
// line is not such an address.
bool NormalizeBaseURL(const std::string& line, std::string& baseURL);

// The client of the maker's data service (unit ClassDownload). One instance,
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
    // server refused; -900 when it failed (logged). A dropped connection is tried
    // again, up to MaxAttempts attempts.
    int Get(const std::string& localPath, const std::string& address);

    void SetTimeout(int ms) { FTimeoutMs = ms; }
    int RetryCount() const { return FRetryCount; }

private:
    std::unique_ptr<QNetworkAccessManager> htpHTTP;
    int FRetryCount = 0;
    int FTimeoutMs = DefaultHttpTimeoutMs;
};

extern TDownload* Download;

// Writes the bytes to the path through a file beside it renamed over it, creating
// the folders first. Throws std::runtime_error or std::filesystem errors.
void SaveFileReplacing(const std::string& path, const std::string& bytes);

// TfrmMain.GetBaseURL: fetches "URL.txt" into "Temp/tempURL.txt" and gives the base
// address it names, or DefaultBaseURL. Never throws and shows nothing.
std::string GetBaseURL(const std::string& urlFileAddress = BaseURLFileAddress, int timeoutMs = DefaultHttpTimeoutMs);

// The address of the standard times of one year below the base address.
std::string KijunTimeAddress(const std::string& baseURL, int year);

// TfrmMain.DownloadKijunTime: fetches the standard times of every year from 1986 to
// the year after currentYear (0: this year) into "Temp/KijunTime". An empty base
// address becomes the default. The result is that of the last year, unless an
// earlier year failed: then it is that year's result, so no failure goes unreported.
int DownloadKijunTime(TDownload& download, std::string& baseURL, const TKijunTimeProgress& progress,
                      int currentYear = 0);

// The progress members bound to the shared dialog (frmProgress when null); a dialog
// that is missing shows nothing.
TKijunTimeProgress MakeKijunTimeProgress(TfrmProgress* dialog = nullptr);

// TfrmMain.actKijunTimeDownloadExecute without its window: downloads, merges what
// arrived into the store (also after a failed year, so nothing fetched is left
// behind) and tells the user the outcome in a message box.
// The caller blocks the main window's input around the call. Returns the download's
// result, or -999 when an exception ended it.
int KijunTimeDownloadExecute(TDownload& download, TKijunTimeStore& store, std::string& baseURL,
                             const TKijunTimeProgress& progress, int currentYear = 0);
