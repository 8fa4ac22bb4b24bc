#include "frame/ClassDownload.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <QDate>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "foundation/ClassErrorLog.h"
#include "foundation/FormProgress.h"
#include "foundation/UnitGeneral.h"
#include "platform/EventPump.h"
#include "platform/IniFile.h"
#include "foundation/MessageBoxes.h"

TDownload* Download = nullptr;

namespace {

namespace fs = std::filesystem;

const char* const DownloadProcess = "FormTRWData - データダウンロード（TROTWISE）";

// The identification and accepted types every download request carries: the ones the
// service has always been sent by this program, which it may check.
const QByteArray UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
const QByteArray AcceptHeader = "text/html, application/xhtml+xml, application/xml;q=0.9, */*;q=0.8";

QUrl ToUrl(const std::string& address)
{
    return QUrl(QString::fromStdString(address), QUrl::StrictMode);
}

std::string Trim(const std::string& text)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

} // namespace

std::string TextForLog(const std::string& text, size_t maxBytes)
{
    const bool utf8 = IsValidUtf8(text);
    std::string out;
    size_t i = 0;
    for (; i < text.size() && out.size() < maxBytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < text.size()) {
        // Never end inside a character.
        while (utf8 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            out += text[i];
            ++i;
        }
        if (i < text.size()) out += "...";
    }
    return out;
}

bool IsHttpAddress(const std::string& address)
{
    QUrl url = ToUrl(address);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool NormalizeBaseURL(const std::string& line, std::string& baseURL)
{
    std::string text = line;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    text = Trim(text);
    if (!IsHttpAddress(text)) return false;
    QUrl url = ToUrl(text);
    if (url.hasQuery() || url.hasFragment()) return false;
    if (text.back() != '/') text += '/';
    baseURL = text;
    return true;
}

THttpAnswer HttpFetch(QNetworkAccessManager& manager, const std::string& address, const THttpLimits& limits,
                      bool cookies, const std::function<bool()>& cancelled)
{
    THttpAnswer answer;
    if (!IsHttpAddress(address)) {
        answer.Failed = true;
        answer.Message = "不正なアドレスです: " + address;
        return answer;
    }
    QNetworkRequest request(ToUrl(address));
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    request.setRawHeader("Accept", AcceptHeader);
    request.setTransferTimeout(limits.TimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!cookies) {
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    QNetworkReply* reply = manager.get(request);
    std::string limitFailure;
    bool wasCancelled = cancelled && cancelled();
    // The body is counted as it comes, so an oversized answer never fills the memory.
    auto checkSize = [&](qint64 received) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (received > limits.MaxBytes || (length.isValid() && length.toLongLong() > limits.MaxBytes)) {
            if (limitFailure.empty())
                limitFailure = "応答が大きすぎます（上限 " + std::to_string(limits.MaxBytes) + " バイト）";
            reply->abort();
        }
    };
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] { checkSize(0); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                         [&](qint64 received, qint64) { checkSize(received); });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            limitFailure = "応答が期限（" + std::to_string(limits.DeadlineMs / 1000) + " 秒）内に終わりません";
            reply->abort();
        });
        deadline.start(limits.DeadlineMs);
        QTimer cancelPoll;
        if (cancelled) {
            QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
                if (!wasCancelled && cancelled()) {
                    wasCancelled = true;
                    reply->abort();
                }
            });
            cancelPoll.start(100);
        }
        if (wasCancelled)
            reply->abort();
        else if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (wasCancelled) {
        answer.Cancelled = true;
        reply->deleteLater();
        return answer;
    }
    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QNetworkReply::NetworkError error = reply->error();
    if (!limitFailure.empty()) {
        answer.Failed = true;
        answer.Message = limitFailure + ": " + address;
    } else if (answer.Status >= 200 && answer.Status < 300 && error == QNetworkReply::NoError) {
        QByteArray body = reply->readAll();
        // The network layer may end a reply whose connection closed early as finished:
        // a body shorter than the length the server promised is a dropped connection.
        // (A chunked body has no such header: its end is the protocol's own.)
        const QVariant promised = reply->header(QNetworkRequest::ContentLengthHeader);
        if (promised.isValid() && promised.toLongLong() != body.size()) {
            answer.Failed = true;
            answer.Dropped = true;
            answer.Message = "応答が途中で切れました（" + std::to_string(body.size()) + " / " +
                             std::to_string(promised.toLongLong()) + " バイト）: " + address;
        } else {
            answer.Body.assign(body.constData(), static_cast<size_t>(body.size()));
        }
    } else if (answer.Status != 401 && answer.Status != 404) {
        answer.Failed = true;
        answer.Dropped = error == QNetworkReply::RemoteHostClosedError;
        if (answer.Status != 0 && error != QNetworkReply::RemoteHostClosedError)
            answer.Message = "HTTP " + std::to_string(answer.Status) + " " +
                             reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
        else
            answer.Message = reply->errorString().toStdString();
    }
    reply->deleteLater();
    return answer;
}

void SaveFileReplacing(const std::string& path, const std::string& bytes)
{
    std::string error;
    if (!WriteFileAtomically(path, bytes, &error)) throw std::runtime_error(error);
}

TDownload::TDownload() : htpHTTP(std::make_unique<QNetworkAccessManager>()) {}

TDownload::~TDownload() = default;

int TDownload::Get(const std::string& localPath, const std::string& address)
{
    if (FCancelled && FCancelled()) return -901;
    THourGlassCursor cursor;
    ProcessMessages();
    // A failure switches the boxes on so that the retry notice is seen; the switch is
    // as before once the download ends.
    const bool showBefore = ErrorLog && ErrorLog->GetShowMessage();
    int result = 0;
    for (;;) {
        result = 0;
        THttpAnswer answer = HttpFetch(*htpHTTP, address, FLimits, true, FCancelled);
        if (answer.Cancelled) {
            result = -901;
            break;
        }
        if (!answer.Failed) {
            if (answer.Status == 401) {
                result = 401;
            } else if (!answer.Body.empty()) {
                try {
                    SaveFileReplacing(localPath, answer.Body);
                } catch (const std::exception& e) {
                    answer.Failed = true;
                    answer.Message = e.what();
                }
            }
        }
        if (!answer.Failed) break;
        if (ErrorLog) {
            ErrorLog->SetShowMessage(false);
            ErrorLog->WriteError(-999, DownloadProcess, answer.Message, "");
            ErrorLog->SetShowMessage(true);
        }
        result = -900;
        if (!answer.Dropped) break;
        ++FRetryCount;
        if (ErrorLog)
            ErrorLog->WriteError(-999, DownloadProcess, "ダウンロード再試行します",
                                 std::to_string(FRetryCount) + "回目");
        if (FRetryCount >= MaxAttempts) break;
        htpHTTP->clearConnectionCache();
    }
    if (ErrorLog) ErrorLog->SetShowMessage(showBefore);
    FRetryCount = 0;
    ProcessMessages();
    htpHTTP->clearConnectionCache();
    return result;
}

std::string GetBaseURL(const std::string& urlFileAddress, const THttpLimits& limits)
{
    std::string baseURL = DefaultBaseURL;
    try {
        const std::string folder = GetProgramFolder() + "/Temp";
        fs::create_directories(folder);
        const std::string path = folder + "/tempURL.txt";
        {
            std::ofstream created(path, std::ios::binary | std::ios::trunc);
            if (!created) throw std::runtime_error("ファイルを作成できません: " + path);
        }
        {
            // Serves this one request of the run.
            QNetworkAccessManager client;
            THttpAnswer answer = HttpFetch(client, urlFileAddress, limits);
            if (!answer.Failed && answer.Status != 401 && !answer.Body.empty()) {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(answer.Body.data(), static_cast<std::streamsize>(answer.Body.size()));
            }
        }
        std::ifstream in(path, std::ios::binary);
        std::string first;
        if (in && std::getline(in, first)) {
            std::string normalized;
            if (NormalizeBaseURL(first, normalized))
                baseURL = normalized;
            else if (!Trim(first).empty() && ErrorLog)
                ErrorLog->WriteErrorQuiet(-900, "TfrmMain.GetBaseURL", "基準アドレスが不正です", TextForLog(first));
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteLog(ExceptionClassName(e) + ": " + e.what());
    }
    return baseURL;
}

std::string KijunTimeAddress(const std::string& baseURL, int year)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04d.TXT", year);
    return baseURL + "hoofline124" + "/" + name;
}

int DownloadKijunTime(TDownload& download, std::string& baseURL, const TKijunTimeProgress& progress, int currentYear,
                      const std::function<bool()>& cancelled)
{
    ProcessMessages();
    if (baseURL.empty()) baseURL = DefaultBaseURL;
    const int year = currentYear > 0 ? currentYear : QDate::currentDate().year();
    const int firstYear = 1986;
    progress.SetMaxCount(year - 1984);
    progress.SetCount(0);
    progress.Show("基準タイムダウンロード中", true, true, true);
    struct TCloseProgress
    {
        const TKijunTimeProgress& Progress;
        TDownload& Download;
        ~TCloseProgress()
        {
            Download.SetCancelQuery({});
            Progress.Close();
        }
    } closeProgress{progress, download};
    download.SetCancelQuery(cancelled);

    int result = 0;
    int firstFailure = 0;
    std::string failedYears;
    for (int y = firstYear; y <= year + 1; ++y) {
        progress.StepCount(1);
        ProcessMessages();
        char yearText[8];
        std::snprintf(yearText, sizeof yearText, "%04d", y);
        result = download.Get(GetTempKijunTimeDatPath(yearText), KijunTimeAddress(baseURL, y));
        if (result == -901) return result;
        if (result != 0) {
            if (firstFailure == 0) firstFailure = result;
            failedYears += (failedYears.empty() ? "" : ",") + std::string(yearText);
        }
    }
    if (!failedYears.empty() && ErrorLog)
        ErrorLog->WriteErrorQuiet(firstFailure, "TfrmMain.DownloadKijunTime", "基準タイムファイルダウンロードエラー",
                                  "年 = " + failedYears);
    return result != 0 ? result : firstFailure;
}

TKijunTimeProgress MakeKijunTimeProgress(TfrmProgress* dialog)
{
    TKijunTimeProgress progress;
    // Looked up at each call: the dialog may be created or freed meanwhile.
    auto target = [dialog]() -> TfrmProgress* { return dialog ? dialog : frmProgress; };
    progress.show = [target](const std::string& message, bool bar, bool cancel, bool counters) {
        if (TfrmProgress* d = target()) d->ShowProgress(QString::fromStdString(message), bar, cancel, counters);
    };
    progress.setMaxCount = [target](int total) {
        if (TfrmProgress* d = target()) d->SetMaxCount(total);
    };
    progress.setCount = [target](int count) {
        if (TfrmProgress* d = target()) d->SetCount(count);
    };
    progress.stepCount = [target](int step) {
        if (TfrmProgress* d = target()) d->StepCount(step);
    };
    progress.close = [target] {
        if (TfrmProgress* d = target()) d->close();
    };
    return progress;
}

bool KijunTimeProgressCanceled(TfrmProgress* dialog)
{
    TfrmProgress* d = dialog ? dialog : frmProgress;
    return d && d->IsCanceled();
}

int KijunTimeDownloadExecute(TDownload& download, TKijunTimeStore& store, std::string& baseURL,
                             const TKijunTimeProgress& progress, int currentYear,
                             const std::function<bool()>& cancelled)
{
    int result = -999;
    try {
        result = DownloadKijunTime(download, baseURL, progress, currentYear, cancelled);
        store.UpdateKijunTime(progress);
        if (result == -901) {
            if (ErrorLog) ErrorLog->WriteTagged("TfrmMain.DownloadKijunTime", "基準タイムのダウンロードを中止しました");
        } else if (result != 0)
            ShowInformationBox(QStringLiteral("基準タイムファイルダウンロードエラー"));
        else
            ShowInformationBox(QStringLiteral("基準タイムファイルをダウンロードしました"));
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "TfrmMain.actKijunTimeDownloadExecute", e.what(), "");
        ShowInformationBox(QStringLiteral("基準タイムファイルダウンロードエラー"));
        result = -999;
    }
    return result;
}
