/*
 * Fetches files over HTTP or HTTPS on plain Qt sockets, stores them on disk, and builds the yearly
 * 基準タイム download on top of that. HttpFetch drives one Exchange per connection, follows redirects
 * and decides whether the answer counts as a success, failure, drop or cancellation.
 * TDownload::Get turns that verdict into a saved file and a result code, repeating the request
 * when the connection was dropped. DownloadKijunTime calls Get year by year and
 * KijunTimeDownloadExecute then passes control to the store and tells the user. Cookies in the
 * manager's jar, the retry counter and the cancel query are state that lives in TDownload between
 * these calls.
 */
#include "frame/ClassDownload.h"

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <QDate>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "frame/ClassHttpReader.h"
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

// Strict parsing leaves a malformed address invalid instead of repairing it, which is what lets
// IsHttpAddress reject it.
QUrl ToUrl(const std::string& address)
{
    return QUrl(QString::fromStdString(address), QUrl::StrictMode);
}

// Cuts spaces and control characters, including the CR that getline leaves on a CRLF line. The
// cast to unsigned char matters: where char is signed, UTF-8 bytes from 0x80 up would compare as
// negative and be cut too.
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

// Makes text from a server fit for one log line. Control characters become escapes, so "a" plus a
// line feed gives a\x0A. If the text is not valid UTF-8, its bytes from 0x80 up are escaped as
// well. The limit is tested before each byte, so an escape started below maxBytes is still written
// whole and the result can run slightly over.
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
    // Continuation bytes have the form 10xxxxxx. With maxBytes 1 and the character E3 81 82, the
    // loop stops after E3 and the two remaining bytes are added here. The dots appear only if text
    // is still left after that.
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

// Accepts an absolute http or https address with a host. An address without a scheme counts as
// relative and is refused, as is an empty one.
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
    // Drops a UTF-8 byte order mark, which Trim would keep because its bytes are above the space.
    // A line shorter than three bytes simply compares unequal.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    text = Trim(text);
    if (!IsHttpAddress(text)) return false;
    QUrl url = ToUrl(text);
    if (url.hasQuery() || url.hasFragment()) return false;
    if (text.back() != '/') text += '/';
    baseURL = text;
    return true;
}

namespace {

// Enough for a moved service; a loop ends here.
constexpr int MaxRedirects = 10;

// What one request on one connection brought.
struct TExchange
{
    THttpReader Reader;
    std::string Failure;  // the connection or a limit failed
    bool Dropped = false; // the server closed or reset the connection before the answer ended
    bool Cancelled = false;
};

// Whole seconds, rounded down: 1500 ms reads as 1.
std::string Seconds(int ms)
{
    return std::to_string(ms / 1000);
}

// Builds the complete GET request as bytes. The fragment of the URL is left out, and an empty path
// is sent as "/". A null jar means no Cookie line.
QByteArray RequestFor(const QUrl& url, QNetworkCookieJar* jar)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl returns an IPv6 host without its brackets, but the Host line needs them to tell the
    // address from the port.
    if (host.contains(':')) host = "[" + host + "]";
    const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    // The port is named only if it differs from the scheme's default: https on 443 gives just the
    // host, http on 8080 gives host:8080.
    if (url.port(defaultPort) != defaultPort) host += ":" + QByteArray::number(url.port());
    // One request per connection: the connection's end is never taken for the body's.
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " + UserAgent +
                         "\r\nAccept: " + AcceptHeader + "\r\n";
    if (jar) {
        QByteArray cookies;
        for (const QNetworkCookie& c : jar->cookiesForUrl(url))
            cookies += (cookies.isEmpty() ? "" : "; ") + c.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (!cookies.isEmpty()) request += "Cookie: " + cookies + "\r\n";
    }
    return request + "Connection: close\r\n\r\n";
}

// Sends the request and reads the answer as far as it is wanted: a head that is not a
// success ends the exchange, a success is read to its end. Waits in a local event loop
// (user input held back). Never throws.
void Exchange(const QUrl& url, const QByteArray& request, const THttpLimits& limits, const QDeadlineTimer& deadline,
              const std::function<bool()>& cancelled, TExchange& ex)
{
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (tls && !QSslSocket::supportsSsl()) {
        ex.Failure = "TLS を使えません";
        return;
    }
    std::unique_ptr<QTcpSocket> socket(tls ? new QSslSocket : new QTcpSocket);
    socket->setProxy(QNetworkProxy::NoProxy);
    QEventLoop loop;
    // Set with the first verdict. Signals can still arrive after it, and the socket handlers
    // return early on this flag so that they do not overwrite the result.
    bool ended = false;
    auto end = [&] {
        ended = true;
        loop.quit();
    };
    THttpReader& reader = ex.Reader;
    // Moves whatever the socket has buffered into the reader, which keeps track of head and body
    // across pieces of any size.
    auto take = [&] {
        const QByteArray bytes = socket->readAll();
        reader.Feed(bytes.constData(), static_cast<size_t>(bytes.size()));
    };
    // Limits silence, not total time: it is restarted by every arrival, while the timer named
    // limit below bounds the whole fetch.
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        ex.Failure = "応答がありません（" + Seconds(limits.TimeoutMs) + " 秒）";
        end();
    });
    QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, [&] {
        if (ended) return;
        idle.start(limits.TimeoutMs);
        take();
        // For a success, a declared length above the limit ends the exchange as soon as the head
        // is known. The size of the collected body is checked too, because a chunked or unframed
        // answer declares no length.
        const bool success = reader.Status() >= 200 && reader.Status() < 300;
        if (reader.HeadRead() && success &&
            (reader.ContentLength() > limits.MaxBytes ||
             static_cast<long long>(reader.Body().size()) > limits.MaxBytes)) {
            ex.Failure = "応答が大きすぎます（上限 " + std::to_string(limits.MaxBytes) + " バイト）";
            // Neither Head nor Body means the reader has finished or given up, so waiting longer
            // would bring nothing.
            end();
        } else if (reader.State() != THttpReader::TState::Head && reader.State() != THttpReader::TState::Body) {
            end();
        } else if (reader.HeadRead() && !success) {
            end(); // its body is not wanted
        }
    });
    // The last bytes may still sit in the buffer when the close is reported, so they are taken
    // before the reader is told of the end. Dropped is set only if the reader then finds the
    // answer cut; this is the flag that makes Get try again.
    auto closed = [&] {
        if (ended) return;
        take();
        ex.Dropped = reader.Close() == THttpReader::TState::Cut;
        end();
    };
    QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop, closed);
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (ended) return;
        // A reset is reported as a close too: both end the answer wherever it stands.
        if (error == QAbstractSocket::RemoteHostClosedError) return closed();
        ex.Failure = socket->errorString().toStdString();
        end();
    });
    // Restarting the idle timer gives the server the full time to answer, whatever the connection
    // and handshake took.
    auto send = [&] {
        idle.start(limits.TimeoutMs);
        socket->write(request);
    };
    // With TLS the request waits for the end of the handshake, not just for the TCP connection.
    if (tls)
        QObject::connect(static_cast<QSslSocket*>(socket.get()), &QSslSocket::encrypted, &loop, send);
    else
        QObject::connect(socket.get(), &QTcpSocket::connected, &loop, send);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        ex.Failure = "応答が期限（" + Seconds(limits.DeadlineMs) + " 秒）内に終わりません";
        end();
    });
    // The cancel query is a plain function with no signal, so it is asked every 100 ms while the
    // loop runs.
    QTimer cancelPoll;
    if (cancelled) {
        QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
            if (!ended && cancelled()) {
                ex.Cancelled = true;
                end();
            }
        });
        cancelPoll.start(100);
    }
    // The deadline covers the whole chain of redirects. If it is 60 s and earlier hops took 45 s,
    // this one gets 15 s; an expired deadline gives 0 and the timer fires at the first turn of the
    // loop.
    limit.start(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
    idle.start(limits.TimeoutMs);
    // Certificates and the host name are checked (the socket's default); any error ends the handshake.
    if (tls)
        static_cast<QSslSocket*>(socket.get())->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
    else
        socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
    // A handler may already have run during the connect call. Calling quit() before exec() has no
    // effect, so entering the loop then would wait for a timer, whose message would replace the
    // real failure.
    if (!ended) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The handlers are detached first, so that the abort does not signal into them.
    socket->disconnect();
    socket->abort();
}

// Stores the cookies under the URL that sent them, which supplies the domain and path a cookie
// does not name. HttpFetch calls this before following a redirect, so the next request can already
// carry them.
void KeepCookies(QNetworkCookieJar* jar, const QUrl& url, const THttpReader& reader)
{
    for (const std::string& value : reader.Values("Set-Cookie"))
        jar->setCookiesFromUrl(QNetworkCookie::parseCookies(QByteArray::fromStdString(value)), url);
}

} // namespace

// Fetches one address without throwing away the reason for a failure: Message holds it, followed
// by the address first asked for. Body is filled only for a complete 2xx answer. Statuses 401 and
// 404 come back with Failed false and an empty Body, so callers must look at Status as well.
THttpAnswer HttpFetch(QNetworkAccessManager& manager, const std::string& address, const THttpLimits& limits,
                      bool cookies, const std::function<bool()>& cancelled)
{
    THttpAnswer answer;
    if (!IsHttpAddress(address)) {
        answer.Failed = true;
        answer.Message = "不正なアドレスです: " + address;
        return answer;
    }
    if (cancelled && cancelled()) {
        answer.Cancelled = true;
        return answer;
    }
    // The manager only lends its cookie jar here; the requests themselves run over the sockets
    // made in Exchange.
    QNetworkCookieJar* jar = cookies ? manager.cookieJar() : nullptr;
    const QDeadlineTimer deadline(limits.DeadlineMs);
    QUrl url = ToUrl(address);
    for (int redirects = 0;; ++redirects) {
        TExchange ex;
        Exchange(url, RequestFor(url, jar), limits, deadline, cancelled, ex);
        const THttpReader& reader = ex.Reader;
        if (ex.Cancelled) {
            answer.Cancelled = true;
            return answer;
        }
        if (jar && reader.HeadRead()) KeepCookies(jar, url, reader);
        answer.Status = reader.HeadRead() ? reader.Status() : 0;
        const bool success = answer.Status >= 200 && answer.Status < 300;
        // Failure is assumed and cleared only by the branches that accept the answer. Their order
        // matters: a broken connection or limit is judged before the format, and the format before
        // the status.
        answer.Failed = true;
        answer.Dropped = ex.Dropped;
        if (!ex.Failure.empty()) {
            // A status outside 2xx ends the exchange at its head, so a format error counts only
            // for a success or while the head is still unread.
            answer.Message = ex.Failure;
        } else if (reader.State() == THttpReader::TState::Bad && (success || !reader.HeadRead())) {
            answer.Message = "応答の形式が不正です（" + reader.Error() + "）";
        } else if (!reader.HeadRead()) {
            answer.Message = "応答の前に接続が切れました";
        } else if (success && reader.State() == THttpReader::TState::Cut) {
            // The length promised, or the chunked coding's last chunk, never came.
            answer.Message = "応答が途中で切れました（" + std::to_string(reader.Body().size()) + " / " +
                             (reader.ContentLength() >= 0 ? std::to_string(reader.ContentLength()) : "チャンク") +
                             " バイト）";
        } else if (success && reader.State() == THttpReader::TState::Unframed) {
            // Read until the close, a cut body would look whole: it is never saved.
            answer.Message = "応答に長さも終わりの印もないため、全部を受け取れたか確かめられません";
        } else if (success && !reader.Values("Content-Encoding").empty() &&
                   QByteArray::fromStdString(reader.Values("Content-Encoding").front()).toLower() != "identity") {
            answer.Message = "未対応の内容符号化です: " + reader.Values("Content-Encoding").front();
        } else if (success) {
            answer.Failed = false;
            answer.Body = reader.Body();
            return answer;
        } else if (answer.Status >= 300 && answer.Status < 400 && answer.Status != 304 &&
                   !reader.Values("Location").empty()) {
            const QUrl next = url.resolved(QUrl(QString::fromStdString(reader.Values("Location").front())));
            const std::string nextAddress = next.toString(QUrl::FullyEncoded).toStdString();
            // The counter starts at 0, so ten redirects are followed and the eleventh, at
            // redirects = 10, fails.
            if (redirects + 1 > MaxRedirects)
                answer.Message = "転送が多すぎます";
            else if (!IsHttpAddress(nextAddress))
                answer.Message = "転送先が不正です: " + TextForLog(reader.Values("Location").front());
            else if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                     next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
                answer.Message = "暗号化されない転送先は使いません: " + nextAddress;
            else {
                url = next;
                continue;
            }
        } else if (answer.Status == 401 || answer.Status == 404) {
            answer.Failed = false;
            return answer;
        } else {
            answer.Message = "HTTP " + std::to_string(answer.Status) + " " + TextForLog(reader.Reason());
        }
        answer.Message += ": " + address;
        return answer;
    }
}

// Turns the error text into an exception, which Get catches and treats as a failed download.
void SaveFileReplacing(const std::string& path, const std::string& bytes)
{
    std::string error;
    if (!WriteFileAtomically(path, bytes, &error)) throw std::runtime_error(error);
}

// The manager lives as long as this object, so cookies received in one Get are sent with later
// ones.
TDownload::TDownload() : htpHTTP(std::make_unique<QNetworkAccessManager>()) {}

TDownload::~TDownload() = default;

// Returns 0 on success, 401 if the service asks for authorization, -900 on failure and -901 on
// cancellation. A 404 or an empty 2xx body also gives 0, but nothing is written and a file already
// at localPath stays as it was.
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
                    // The save failure joins the path of network failures. Dropped is false for a
                    // complete answer, so it is logged and not retried.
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
        // Only an answer cut off by the server is worth repeating; timeouts, bad statuses and
        // refused connections end here with -900.
        if (!answer.Dropped) break;
        ++FRetryCount;
        if (ErrorLog)
            ErrorLog->WriteError(-999, DownloadProcess, "ダウンロード再試行します",
                                 std::to_string(FRetryCount) + "回目");
        // The counter rises after each dropped request, so MaxAttempts is the total number of
        // requests: with 3, the third drop ends the loop.
        if (FRetryCount >= MaxAttempts) break;
        htpHTTP->clearConnectionCache();
    }
    // Reached after success, failure and a cancellation inside the loop alike. The counter goes
    // back to 0 so that the next file has its full number of attempts.
    if (ErrorLog) ErrorLog->SetShowMessage(showBefore);
    FRetryCount = 0;
    ProcessMessages();
    htpHTTP->clearConnectionCache();
    return result;
}

// Reads the service's base address from the first line of a downloaded file. DefaultBaseURL is
// returned if the fetch fails, the line is blank or unusable, or an exception is caught.
std::string GetBaseURL(const std::string& urlFileAddress, const THttpLimits& limits)
{
    std::string baseURL = DefaultBaseURL;
    try {
        const std::string folder = GetProgramFolder() + "/Temp";
        fs::create_directories(folder);
        const std::string path = folder + "/tempURL.txt";
        {
            // Emptying the file first keeps an address from an earlier run from being read below
            // when this download fails.
            std::ofstream created(path, std::ios::binary | std::ios::trunc);
            if (!created) throw std::runtime_error("ファイルを作成できません: " + path);
        }
        {
            // Serves this one request of the run.
            QNetworkAccessManager client;
            THttpAnswer answer = HttpFetch(client, urlFileAddress, limits);
            if (!answer.Failed && answer.Status != 401 && !answer.Body.empty()) {
                // The stream closes at the end of this block, so its data is written out before
                // the file is opened for reading.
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

// Downloads the files for 1986 through next year. A failed year is noted and the loop goes on,
// while a cancellation returns at once. A currentYear of 0 or less means today's year, and an
// empty baseURL is replaced in the caller's string too.
int DownloadKijunTime(TDownload& download, std::string& baseURL, const TKijunTimeProgress& progress, int currentYear,
                      const std::function<bool()>& cancelled)
{
    ProcessMessages();
    if (baseURL.empty()) baseURL = DefaultBaseURL;
    const int year = currentYear > 0 ? currentYear : QDate::currentDate().year();
    const int firstYear = 1986;
    // The number of files from 1986 to year + 1: for 2024 that is 1986 to 2025, or 40, and 2024 -
    // 1984 = 40.
    progress.SetMaxCount(year - 1984);
    progress.SetCount(0);
    progress.Show("基準タイムダウンロード中", true, true, true);
    // Its destructor runs on return, cancellation and exception alike. It closes the progress
    // display and removes the cancel query, so that later uses of the download do not call a
    // function belonging to this run.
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
    // Next year's file may not exist yet. That does no harm, since Get reports a 404 as 0.
    for (int y = firstYear; y <= year + 1; ++y) {
        progress.StepCount(1);
        ProcessMessages();
        char yearText[8];
        std::snprintf(yearText, sizeof yearText, "%04d", y);
        result = download.Get(GetTempKijunTimeDatPath(yearText), KijunTimeAddress(baseURL, y));
        if (result == -901) return result;
        if (result != 0) {
            // The summary in the log carries the code of the first failed year and lists the years
            // together, as in 1990,1993.
            if (firstFailure == 0) firstFailure = result;
            failedYears += (failedYears.empty() ? "" : ",") + std::string(yearText);
        }
    }
    if (!failedYears.empty() && ErrorLog)
        ErrorLog->WriteErrorQuiet(firstFailure, "TfrmMain.DownloadKijunTime", "基準タイムファイルダウンロードエラー",
                                  "年 = " + failedYears);
    // The last year's code wins if it is not 0, otherwise the first failure is returned. The
    // result is therefore 0 only if no year failed.
    return result != 0 ? result : firstFailure;
}

// Wraps a progress dialog in plain functions, so the download does not depend on the form. A null
// dialog means the global frmProgress, and if that is null too the calls do nothing. A dialog
// passed in is held by pointer and must outlive the returned object.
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

// Uses the same fallback as MakeKijunTimeProgress. With no dialog at all, nothing counts as
// cancelled.
bool KijunTimeProgressCanceled(TfrmProgress* dialog)
{
    TfrmProgress* d = dialog ? dialog : frmProgress;
    return d && d->IsCanceled();
}

// Runs the download, updates the store and reports the outcome to the user. Returns the code from
// DownloadKijunTime, or -999 if a std::exception came from either step.
int KijunTimeDownloadExecute(TDownload& download, TKijunTimeStore& store, std::string& baseURL,
                             const TKijunTimeProgress& progress, int currentYear,
                             const std::function<bool()>& cancelled)
{
    int result = -999;
    try {
        result = DownloadKijunTime(download, baseURL, progress, currentYear, cancelled);
        // Runs after failures and cancellation as well, so the years that did arrive are still
        // taken in. DownloadKijunTime has already closed the progress display by now.
        store.UpdateKijunTime(progress);
        // The user asked for the stop, so it is only logged and no box appears.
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
