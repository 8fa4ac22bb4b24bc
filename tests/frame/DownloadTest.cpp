/*
 * Runs downloads against a local HTTP server and checks four things after each: the result code,
 * the file on disk, the lines in the error log and the boxes raised. A test first scripts the
 * server's answer for a path, then calls Get or a routine built on it, then compares. Result 0
 * means the request was settled, not that a file was written; -900 is a failure, -901 a cancel,
 * and 401 comes through as it is. The log and the server's request counts grow during a test, so
 * table tests compare with counts taken beforehand or give each case its own path. The later tests
 * carry this on to the base address and to the standard times, which go from the server through
 * Temp into the files under Data.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QSslConfiguration>

#include "frame/ClassDownload.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "store/ClassKijunTime.h"
#include "support/LocalHttpServer.h"
#include "support/FileBytes.h"
#include "support/ScopedErrorLog.h"
#include "support/TempProgramFolder.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can plant a file deep in the fresh program folder
// before any code has made those folders.
void WriteAll(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    WriteFileBytes(path, bytes);
}

// Looks for the text inside each line, so a caller can give just the part of a line it cares
// about.
bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// A program folder with its own error log whose boxes are recorded, not shown.
class DownloadTest : public ::testing::Test
{
protected:
    // The handler is set on the class, not on one log, and it captures this fixture, so it must
    // not outlive the test; TearDown takes it away again.
    void SetUp() override
    {
        TErrorLog::SetMessageBoxHandler([this](const std::string& t) { boxes.push_back(t); });
        download.SetTimeout(5000);
    }
    // Without this the handler would still write to the boxes of a fixture that is already
    // destroyed.
    void TearDown() override { TErrorLog::SetMessageBoxHandler(nullptr); }

    // Members are built in this order and destroyed in reverse: the folder is there before the log
    // and outlasts it, and the download goes before the server it talks to.
    TTempProgramFolder folder;
    TScopedErrorLog log;
    std::vector<std::string> boxes;
    TLocalHttpServer server;
    TDownload download;
};

} // namespace

// Result and saved are separate columns because they do not follow each other: an empty 200 and a
// 404 both give 0 with no file. A 401 is handed back as its own number without a log entry, while
// a 500 becomes -900 and is logged.
TEST_F(DownloadTest, GetSavesOnlyTwoHundredBodiesAndReportsEachAnswer)
{
    struct TCase
    {
        const char* name;
        int status;
        const char* body;
        int result;
        bool saved;
        bool logged;
    } cases[] = {
        {"ok.txt", 200, "body", 0, true, false},
        {"empty.txt", 200, "", 0, false, false},
        {"missing.txt", 404, "<html>not found</html>", 0, false, false},
        {"refused.txt", 401, "denied", 401, false, false},
        {"broken.txt", 500, "oops", -900, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetAnswer(c.name, c.status, c.body);
        const std::string local = folder / (std::string("out/") + c.name);
        // The log is shared by all the cases, so only growth during this one download counts.
        const size_t linesBefore = log->Lines().size();
        EXPECT_EQ(download.Get(local, server.Address(c.name)), c.result);
        EXPECT_EQ(fs::exists(local), c.saved);
        if (c.saved) EXPECT_EQ(ReadFileBytes(local), c.body);
        EXPECT_EQ(log->Lines().size() > linesBefore, c.logged);
        EXPECT_EQ(download.RetryCount(), 0);
    }
}

// An empty 200 counts as success, yet it must not truncate a file that is already there. Both
// calls aim at the same local path, so the final check covers the empty answer and the failed one
// together.
TEST_F(DownloadTest, EmptyBodyLeavesExistingFileAndErrorReplacesNothing)
{
    const std::string local = folder / "keep.txt";
    WriteAll(local, "old");
    server.SetAnswer("empty", 200, "");
    server.SetAnswer("bad", 500, "x");
    EXPECT_EQ(download.Get(local, server.Address("empty")), 0);
    EXPECT_EQ(download.Get(local, server.Address("bad")), -900);
    EXPECT_EQ(ReadFileBytes(local), "old");
}

// A dropped connection is tried again, three tries in all: each dropped try is logged
// with a failure block and a numbered retry block, and only a whole body is saved.
TEST_F(DownloadTest, DroppedConnectionIsTriedAgainUpToThreeTimes)
{
    // With one drop the second try gets the body: result 0 after 2 requests. A hundred drops is
    // far more than the tries allowed, so the download gives up with -900 after the third request.
    const struct
    {
        const char* name;
        int drops; // connections the server drops before it answers whole
        int result;
        int tries;
    } cases[] = {
        {"once", 1, 0, 2},
        {"always", 100, -900, 3},
    };
    // This heading opens both the failure block and the retry block, which is why its count grows
    // by two for each dropped try.
    const std::string block = "処理 : FormTRWData - データダウンロード（TROTWISE）";
    auto numbered = [&](int n) { return "詳細 : " + std::to_string(n) + "回目"; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = folder / (std::string(c.name) + ".txt");
        server.SetAnswer(c.name, 200, "body");
        server.DropConnection(c.name, c.drops);
        // Taken before the download, because the second case runs with the first case's blocks
        // still in the log.
        const int blocks = log.Count(block), retries = log.Count("ダウンロード再試行します");
        std::vector<int> tries;
        // Goes one past the three tries, so that a fourth numbered retry would be noticed.
        for (int n = 1; n <= 4; ++n)
            tries.push_back(log.Count(numbered(n)));

        EXPECT_EQ(download.Get(local, server.Address(c.name)), c.result);
        EXPECT_EQ(server.CountRequests(c.name), c.tries);
        if (c.result == 0)
            EXPECT_EQ(ReadFileBytes(local), "body");
        else
            EXPECT_FALSE(fs::exists(local));
        // Every try of a download that fails is dropped, but the last try of one that succeeds is
        // not: min(1, 2) = 1 for "once" and min(100, 3) = 3 for "always".
        const int dropped = std::min(c.drops, c.tries);
        EXPECT_EQ(log.Count("ダウンロード再試行します") - retries, dropped);
        // For "always" the counts for 1, 2 and 3 each grow by one and the count for 4 stays; for
        // "once" only the first grows.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(log.Count(numbered(n)) - tries[n - 1], n <= dropped ? 1 : 0) << numbered(n);
        EXPECT_EQ(log.Count(block) - blocks, 2 * dropped) << "a failure block and a retry block a dropped try";
        EXPECT_EQ(download.RetryCount(), 0);
    }
}

// A body shorter than the server promised (1,000 bytes, then the connection closes
// after 7) is a dropped connection however the network layer ends the reply: tried
// again, and never saved over a good file. Many downloads, so that no way of ending
// such a reply slips through.
TEST_F(DownloadTest, ACutBodyIsTriedAgainAndNeverSaved)
{
    const std::string local = folder / "Temp/KijunTime/2024.DAT";
    WriteAll(local, "good file");
    server.SetAnswer("cut", 200, "whole");
    constexpr int Downloads = 20;
    // Exactly as many drops as the loop uses up, 3 tries for each of 20 downloads, or 60. The
    // download after the loop therefore meets a whole answer at its first try.
    server.DropConnection("cut", 3 * Downloads);
    int saved = 0;
    // The comparison is made before the addition, so this adds 1 for each download that ends with
    // anything but -900.
    for (int i = 0; i < Downloads; ++i)
        saved += download.Get(local, server.Address("cut")) != -900;
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadFileBytes(local), "good file");
    // Shows that all 60 drops were spent; a download that gave up early would leave some over for
    // the final one.
    EXPECT_EQ(server.CountRequests("cut"), 3 * Downloads);
    // Whole, it is saved.
    EXPECT_EQ(download.Get(local, server.Address("cut")), 0);
    EXPECT_EQ(ReadFileBytes(local), "whole");
}

namespace {

// Announces no length, so the end of the body is known only from the chunk of size 0 and the empty
// line after it. The cases append their own chunks, whole or cut.
const QByteArray ChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

} // namespace

// However an answer ends, a body is saved only when its framing says it ended: a cut is
// tried again, an answer that cannot be read or whose end cannot be known is not, and
// neither replaces the good file. An answer whose framing ended needs no close.
TEST_F(DownloadTest, OnlyABodyWhoseFramingEndedIsSaved)
{
    // Chunk sizes are hexadecimal and may carry an extension: "6" and "5;x=y" give 6 + 5 = 11
    // bytes, "hello world". In the cut mid-chunk case the second chunk promises hex 40, which is
    // 64 bytes, but only 5 come; with the 5 of the first chunk the log reports 10 bytes. The 404
    // needs no framing, since its body is not kept.
    struct TCase
    {
        const char* name;
        QByteArray raw;
        // The server holds the connection open after its answer, so a reader that waited for the
        // close to find the end would not finish normally.
        bool keepOpen;
        int result;
        // 3 means the answer was taken for a cut and tried again, 1 that it was final at once,
        // good or bad.
        int requests;
        const char* saved; // the file afterwards
        // Part of the expected log text; null means that the log must not grow at all.
        const char* logged;
    } cases[] = {
        {"chunked", ChunkedHead + "6\r\nhello \r\n5;x=y\r\nworld\r\n0\r\n\r\n", false, 0, 1, "hello world", nullptr},
        {"chunked, left open", ChunkedHead + "5\r\nhello\r\n0\r\n\r\n", true, 0, 1, "hello", nullptr},
        {"length, left open", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nopen", true, 0, 1, "open", nullptr},
        {"chunked cut mid-chunk", ChunkedHead + "5\r\nhello\r\n40\r\nworld", false, -900, 3, "good file",
         "応答が途中で切れました（10 / チャンク バイト）"},
        {"chunked cut before the last chunk", ChunkedHead + "5\r\nhello\r\n", false, -900, 3, "good file",
         "途中で切れました"},
        {"chunked cut after the last chunk's size", ChunkedHead + "5\r\nhello\r\n0\r\n", false, -900, 3, "good file",
         "途中で切れました"},
        {"length short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello", false, -900, 3, "good file",
         "（5 / 100 バイト）"},
        {"cut before any answer", "", false, -900, 3, "good file", "応答の前に接続が切れました"},
        {"chunk size not hex", ChunkedHead + "5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n", false, -900, 1, "good file",
         "チャンクの大きさが不正です"},
        {"chunk longer than its size", ChunkedHead + "3\r\nhello\r\n0\r\n\r\n", false, -900, 1, "good file",
         "チャンクの終わりが不正です"},
        {"no framing", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it?", false, -900, 1, "good file",
         "確かめられません"},
        {"HTTP/1.0 without length", "HTTP/1.0 200 OK\r\n\r\nall of it?", false, -900, 1, "good file",
         "確かめられません"},
        {"compressed", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", false, -900, 1,
         "good file", "未対応の内容符号化です"},
        {"not HTTP", "<html>hello</html>\r\n", false, -900, 1, "good file", "応答の状態行が不正です"},
        {"404 without framing", "HTTP/1.1 404 Not Found\r\n\r\n<html>", false, 0, 1, "good file", nullptr},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each case keeps the request counts apart; the case names hold
        // spaces and commas and serve only for the trace.
        const std::string path = "case" + std::to_string(++n);
        const std::string local = folder / "Temp/KijunTime/2024.DAT";
        // Planted anew each time, because the cases that succeed overwrite it.
        WriteAll(local, "good file");
        server.SetRawAnswer(path, c.raw, c.keepOpen);
        const size_t linesBefore = log->Lines().size();
        EXPECT_EQ(download.Get(local, server.Address(path)), c.result);
        EXPECT_EQ(server.CountRequests(path), c.requests);
        EXPECT_EQ(ReadFileBytes(local), c.saved);
        EXPECT_EQ(log->Lines().size() > linesBefore, c.logged != nullptr);
        if (c.logged) EXPECT_TRUE(log.Logged(c.logged)) << c.logged;
    }
}

// One download object makes all the requests, since the cookie from the login has to be remembered
// for the later ones. The redirects cover a good target, an address that leads back to itself and
// a target that is not http.
TEST_F(DownloadTest, RequestsCarryTheServiceHeadersCookiesAndFollowRedirects)
{
    server.SetRawAnswer("login", "HTTP/1.1 200 OK\r\nSet-Cookie: sid=42; Path=/\r\nContent-Length: 2\r\n\r\nin");
    server.SetRawAnswer("moved", "HTTP/1.1 302 Found\r\nLocation: /data/file.txt\r\nContent-Length: 0\r\n\r\n");
    server.SetAnswer("data/file.txt", 200, "moved body");
    server.SetRawAnswer("loop", "HTTP/1.1 301 Moved\r\nLocation: loop\r\nContent-Length: 0\r\n\r\n");
    server.SetRawAnswer("nowhere", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");

    EXPECT_EQ(download.Get(folder / "login.txt", server.Address("login")), 0);
    EXPECT_EQ(download.Get(folder / "moved.txt", server.Address("moved")), 0);
    EXPECT_EQ(ReadFileBytes(folder / "moved.txt"), "moved body");
    // Two downloads but three requests: the login, the moved address and the place it points to.
    ASSERT_EQ(server.RequestHeads().size(), 3u);
    for (const QByteArray& head : server.RequestHeads()) {
        EXPECT_TRUE(head.contains("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n")) << head.constData();
        EXPECT_TRUE(head.contains("\r\nHost: 127.0.0.1:")) << head.constData();
    }
    EXPECT_TRUE(server.RequestHeads()[0].startsWith("GET /login HTTP/1.1\r\n"));
    // Nothing has set a cookie before the first request, so it must carry none.
    EXPECT_FALSE(server.RequestHeads()[0].contains("Cookie:"));
    // The cookie the service set goes with the next requests, the redirected one too.
    EXPECT_TRUE(server.RequestHeads()[1].contains("\r\nCookie: sid=42\r\n"));
    EXPECT_TRUE(server.RequestHeads()[2].startsWith("GET /data/file.txt HTTP/1.1\r\n"));
    EXPECT_TRUE(server.RequestHeads()[2].contains("\r\nCookie: sid=42\r\n"));

    // The loop has to end by a limit on the number of redirects, not by the time-out; the log text
    // tells the two apart.
    EXPECT_EQ(download.Get(folder / "loop.txt", server.Address("loop")), -900);
    EXPECT_TRUE(log.Logged("転送が多すぎます"));
    EXPECT_EQ(download.Get(folder / "nowhere.txt", server.Address("nowhere")), -900);
    EXPECT_TRUE(log.Logged("転送先が不正です"));
    EXPECT_FALSE(fs::exists(folder / "loop.txt"));
    EXPECT_FALSE(fs::exists(folder / "nowhere.txt"));
}

// https goes through the same reader: a cut is a cut there too. The certificate is
// checked: the test server's own is refused until it is trusted.
TEST_F(DownloadTest, HttpsIsReadStrictlyAndItsCertificateChecked)
{
    // A second server that speaks TLS, beside the fixture's plain one, so that a redirect from
    // https to http has a real target.
    TLocalHttpServer secure(true);
    secure.SetAnswer("ok", 200, "secret");
    secure.SetRawAnswer("cut", ChunkedHead + "5\r\nhello\r\n");
    // Points at the plain server's "ok", which would answer 200 with "plain" if the redirect were
    // followed.
    secure.SetRawAnswer("down", "HTTP/1.1 302 Found\r\nLocation: " + QByteArray::fromStdString(server.Address("ok")) +
                                    "\r\nContent-Length: 0\r\n\r\n");
    server.SetAnswer("ok", 200, "plain");
    const std::string local = folder / "tls.txt";
    EXPECT_EQ(download.Get(local, secure.Address("ok")), -900);
    EXPECT_FALSE(fs::exists(local));

    // The default configuration belongs to the whole process. It is kept here and put back at the
    // end, or later tests would trust the test certificate too. The checks in between are EXPECTs,
    // which do not leave the function, so a failed one still reaches the restore.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(TLocalHttpServer::TestCertificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    EXPECT_EQ(download.Get(local, secure.Address("ok")), 0);
    EXPECT_EQ(ReadFileBytes(local), "secret");
    EXPECT_EQ(download.Get(local, secure.Address("cut")), -900);
    EXPECT_EQ(secure.CountRequests("cut"), 3);
    // Never from https down to http.
    EXPECT_EQ(download.Get(local, secure.Address("down")), -900);
    EXPECT_TRUE(log.Logged("暗号化されない転送先は使いません"));
    // The redirect is turned down before any connection is made: the plain server has seen no
    // request.
    EXPECT_EQ(server.CountRequests("ok"), 0);
    EXPECT_EQ(ReadFileBytes(local), "secret");
    QSslConfiguration::setDefaultConfiguration(before);
}

// Run with the switch off and on, because a download that simply left it at a fixed value would
// pass with one of the two.
TEST_F(DownloadTest, RetryIsShownAndTheBoxSwitchIsRestoredAfterADownload)
{
    server.SetAnswer("drop", 200, "x");
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        boxes.clear();
        log->SetShowMessage(before);
        // One drop, then a whole answer: the download succeeds and exactly one retry notice is
        // due.
        server.DropConnection("drop", 1);
        EXPECT_EQ(download.Get(folder / "d.txt", server.Address("drop")), 0);
        EXPECT_EQ(log->GetShowMessage(), before);
        // The failure itself never shows a box; the retry notice always does.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("ダウンロード再試行します"), std::string::npos);
    }
}

// The limits are, in order, a time-out, a deadline for the whole request and the largest body in
// bytes. At 4096 a body of 5000 fails, while one of exactly 4096 is still accepted.
TEST_F(DownloadTest, OversizedLateAndCancelledAnswersSaveNothing)
{
    const std::string local = folder / "big.txt";
    server.SetAnswer("big", 200, QByteArray(5000, 'x'));
    download.SetLimits(THttpLimits{5000, 5000, 4096});
    EXPECT_EQ(download.Get(local, server.Address("big")), -900);
    EXPECT_TRUE(log.Logged("応答が大きすぎます"));
    server.SetAnswer("fits", 200, QByteArray(4096, 'y'));
    EXPECT_EQ(download.Get(local, server.Address("fits")), 0);
    EXPECT_EQ(ReadFileBytes(local).size(), 4096u);

    // The deadline holds however the time-out is set.
    download.SetLimits(THttpLimits{60000, 300, 4096});
    server.Stall("late");
    EXPECT_EQ(download.Get(folder / "late.txt", server.Address("late")), -900);
    EXPECT_TRUE(log.Logged("期限"));
    EXPECT_FALSE(fs::exists(folder / "late.txt"));

    // A cancel ends the request under way and is no failure.
    const size_t linesBefore = log->Lines().size();
    // The query says no twice and yes from the third time on, so the first download below is
    // stopped while it waits for the stalled server. The 300 deadline still applies; reaching it
    // first would give -900 instead of -901. For the second download the query already says yes,
    // so even an address that would answer is not fetched.
    int asked = 0;
    download.SetCancelQuery([&] { return ++asked > 2; });
    EXPECT_EQ(download.Get(folder / "late.txt", server.Address("late")), -901);
    EXPECT_EQ(download.Get(folder / "late.txt", server.Address("fits")), -901); // asked before it starts
    // Neither cancel may add a line to the log, unlike every -900 above.
    EXPECT_EQ(log->Lines().size(), linesBefore);
    EXPECT_FALSE(fs::exists(folder / "late.txt"));
}

TEST_F(DownloadTest, StalledServerAndBadAddressesFailWithoutHanging)
{
    // Replaces the fixture's 5000, so that the stalled server costs the test only a short wait.
    download.SetTimeout(300);
    server.Stall("slow");
    EXPECT_EQ(download.Get(folder / "s.txt", server.Address("slow")), -900);
    // In turn: no address, two schemes that are not http, no scheme, and a scheme without a host.
    // All give the ordinary failure code.
    for (const char* address : {"", "ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1/x", "http:///nohost"})
        EXPECT_EQ(download.Get(folder / "s.txt", address), -900) << address;
    EXPECT_FALSE(fs::exists(folder / "s.txt"));
}

// Surrounding blanks, a carriage return and a UTF-8 byte order mark are dropped, and a missing
// final slash is added, so that a path can be appended directly. An address with a query or a
// fragment is refused, as nothing could be appended to it sensibly.
TEST(BaseURL, NormalizeAcceptsOnlyAbsoluteHttpAddresses)
{
    struct TCase
    {
        const char* line;
        bool ok;
        const char* expected;
    } cases[] = {
        {"http://data.example.jp/", true, "http://data.example.jp/"},
        {"  https://data.example.jp/files/ \r", true, "https://data.example.jp/files/"},
        {"\xEF\xBB\xBFhttp://data.example.jp/a", true, "http://data.example.jp/a/"},
        {"", false, ""},
        {"   ", false, ""},
        {"data.example.jp/", false, ""},
        {"/relative/", false, ""},
        {"file:///tmp/", false, ""},
        {"javascript:alert(1)", false, ""},
        {"http://data.example.jp/?q=1", false, ""},
        {"http://data.example.jp/#top", false, ""},
        {"http://bad host/", false, ""},
    };
    for (const TCase& c : cases) {
        // A marker value: a refused line must leave the output alone, not empty it.
        std::string out = "unchanged";
        EXPECT_EQ(NormalizeBaseURL(c.line, out), c.ok) << c.line;
        if (c.ok)
            EXPECT_EQ(out, c.expected);
        else
            EXPECT_EQ(out, "unchanged");
    }
}

// Only the first line counts. When it is blank or no address, the default is used even if the
// second line would be valid, and a body that comes with an error status is not looked at.
TEST_F(DownloadTest, GetBaseURLTakesTheValidatedFirstLineOrTheDefault)
{
    struct TCase
    {
        int status;
        const char* body;
        std::string expected;
    } cases[] = {
        {200, "http://mirror.example.jp/data/\r\nhttp://second.example.jp/\r\n", "http://mirror.example.jp/data/"},
        {200, "\r\nhttp://second.example.jp/\r\n", DefaultBaseURL},
        {200, "not an address\r\n", DefaultBaseURL},
        {404, "", DefaultBaseURL},
        {500, "http://evil.example.jp/", DefaultBaseURL},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.body);
        // The same path each time: the new answer replaces the one from the case before.
        server.SetAnswer("URL.txt", c.status, c.body);
        EXPECT_EQ(GetBaseURL(server.Address("URL.txt"), THttpLimits{5000}), c.expected);
        // Written anew each time: a failed request leaves it empty.
        EXPECT_EQ(ReadFileBytes(folder / "Temp/tempURL.txt"), c.status == 200 ? c.body : "");
    }
    // A connection that fails altogether ends in the default as well, so the caller gets a usable
    // address in any case.
    EXPECT_EQ(GetBaseURL("http://127.0.0.1:1/URL.txt", THttpLimits{2000}), DefaultBaseURL);
}

// The body comes from outside and ends up in the log, so control characters must appear there as
// visible escapes and over a thousand bytes must be cut down.
TEST_F(DownloadTest, ABaseAddressFileWithoutAnAddressIsLoggedShortAndPlain)
{
    server.SetAnswer("URL.txt", 200, QByteArray("\x1B[2Jnot\tan address ") + QByteArray(1000, 'a'));
    EXPECT_EQ(GetBaseURL(server.Address("URL.txt"), THttpLimits{5000}), DefaultBaseURL);
    EXPECT_TRUE(log.Logged("基準アドレスが不正です"));
    EXPECT_TRUE(log.Logged("\\x1B[2Jnot\\x09an address aaa"));
    // Goes through every line, not only the one about the address, in case the raw text reached
    // the log by another way.
    for (const std::string& line : log->Lines()) {
        EXPECT_EQ(line.find('\x1B'), std::string::npos);
        EXPECT_LT(line.size(), 300u);
    }
}

// The limit applies to the text that is kept, not to the result: of "abcdef" three letters stay
// and three dots follow. The dots appear only when something was left out.
TEST(TextForLog, EscapesAndCuts)
{
    EXPECT_EQ(TextForLog("plain"), "plain");
    EXPECT_EQ(TextForLog("a\r\nb\x7F"), "a\\x0D\\x0Ab\\x7F");
    EXPECT_EQ(TextForLog("\x82\xA0x"), "\\x82\\xA0x"); // not UTF-8: every high byte
    EXPECT_EQ(TextForLog("日本", 4), "日本");          // cut after a whole character
    EXPECT_EQ(TextForLog("abcdef", 3), "abc...");
}

// The two parts are joined without a separator, so the base must already end in a slash, as
// NormalizeBaseURL leaves it.
TEST(KijunTimeAddress, IsBaseFollowedByFolderAndYear)
{
    EXPECT_EQ(KijunTimeAddress("http://h.example/", 1986), "http://h.example/hoofline124/1986.TXT");
}

namespace {

// A line as the server sends it: a 12-character race key, a 4-digit time and CRLF, 18 bytes in
// all.
std::string TempLine(const std::string& key, const std::string& time)
{
    return key + time + "\r\n";
}

// A line as the store keeps it, the same with one flag character in front, 19 bytes. In the merge
// below a time flagged '1' is kept, while one flagged '0' gives way to the downloaded time.
std::string StoreLine(char flag, const std::string& key, const std::string& time)
{
    return std::string(1, flag) + key + time + "\r\n";
}

// Answers each message box with OK and keeps its text. The lambda holds this object's address, so
// a recorder must stay where it was made. The interceptor is declared after the texts and so is
// destroyed before them.
struct MessageRecorder
{
    std::vector<QString> texts;
    TScopedMessageBoxInterceptor interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        texts.push_back(text);
        return QMessageBox::Ok;
    }};
};

} // namespace

TEST_F(DownloadTest, StandardTimeDownloadAsksEveryYearInOrderAndMerges)
{
    // The user typed a time for one race; an earlier download gave another.
    WriteAll(folder / "Data/KijunTime/2024.DAT",
             StoreLine('1', "202401060601", "1111") + StoreLine('0', "202401060602", "1222"));
    // One line for each way a merge can go: 0601 was typed by the user and stays 1111, 0602
    // changes from 1222 to 1350, and 0603 is new and is added.
    server.SetAnswer("hoofline124/2024.TXT", 200,
                     QByteArray::fromStdString(TempLine("202401060601", "1345") + TempLine("202401060602", "1350") +
                                               TempLine("202401060603", "2001")));
    server.SetAnswer("hoofline124/1990.TXT", 200, QByteArray::fromStdString(TempLine("199001010101", "1400")));
    // The last year is not there yet, and a 404 is no failure, so the whole run still returns 0.
    server.SetAnswer("hoofline124/2027.TXT", 404, "no such file");

    TKijunTimeStore store;
    std::string baseURL = server.BaseAddress();
    std::vector<std::string> progress;
    // The hooks write down each call as text, so that order and arguments can be compared. They
    // refer to the local list, which must therefore outlive the run.
    TKijunTimeProgress hooks;
    hooks.show = [&](const std::string& m, bool bar, bool cancel, bool counters) {
        progress.push_back("show " + m + (bar ? " bar" : "") + (cancel ? " cancel" : "") +
                           (counters ? " counters" : ""));
    };
    hooks.setMaxCount = [&](int n) { progress.push_back("max " + std::to_string(n)); };
    hooks.close = [&] { progress.push_back("close"); };
    MessageRecorder messages;

    // The years asked for run from 1986 to one past the year given here: 2027 - 1986 + 1 = 42, the
    // number the progress display is told first.
    EXPECT_EQ(KijunTimeDownloadExecute(download, store, baseURL, hooks, 2026), 0);

    std::vector<std::string> expected;
    for (int y = 1986; y <= 2027; ++y)
        expected.push_back("hoofline124/" + std::to_string(y) + ".TXT");
    // Comparing the whole list proves the order and also that no year is skipped or asked for
    // twice.
    EXPECT_EQ(server.Requests(), expected);
    EXPECT_EQ(progress.front(), "max 42");
    EXPECT_TRUE(Contains(progress, "show 基準タイムダウンロード中 bar cancel counters"));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], QStringLiteral("基準タイムファイルをダウンロードしました"));

    EXPECT_EQ(ReadFileBytes(folder / "Data/KijunTime/2024.DAT"), StoreLine('1', "202401060601", "1111") +
                                                                     StoreLine('0', "202401060602", "1350") +
                                                                     StoreLine('0', "202401060603", "2001"));
    EXPECT_EQ(ReadFileBytes(folder / "Data/KijunTime/1990.DAT"), StoreLine('0', "199001010101", "1400"));
    // The downloaded files are removed once merged, but their folder stays.
    EXPECT_TRUE(fs::is_empty(folder / "Temp/KijunTime"));
}

// The total result must remember a failure in the middle. If only the last year's result were
// returned, the empty but successful 2027 would hide the error of 2000.
TEST_F(DownloadTest, FailedEarlierYearIsReportedAlthoughTheLastYearSucceeds)
{
    server.SetAnswer("hoofline124/2000.TXT", 500, "");
    server.SetAnswer("hoofline124/2001.TXT", 200, QByteArray::fromStdString(TempLine("200101010101", "1400")));
    server.SetAnswer("hoofline124/2027.TXT", 200, "");
    TKijunTimeStore store;
    std::string baseURL = server.BaseAddress();
    MessageRecorder messages;

    // Empty hooks are allowed: the run works without a progress display.
    EXPECT_EQ(KijunTimeDownloadExecute(download, store, baseURL, {}, 2026), -900);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], QStringLiteral("基準タイムファイルダウンロードエラー"));
    EXPECT_TRUE(log.Logged("年 = 2000"));
    // What did arrive is merged all the same, and nothing is left behind.
    EXPECT_EQ(ReadFileBytes(folder / "Data/KijunTime/2001.DAT"), StoreLine('0', "200101010101", "1400"));
    EXPECT_TRUE(fs::is_empty(folder / "Temp/KijunTime"));
}

// Calls the download step alone, without the merge. A refusal in the last year is returned as 401
// rather than as -900, and all 42 years are still asked for.
TEST_F(DownloadTest, RefusedLastYearIsTheResultAndSavesNothing)
{
    server.SetAnswer("hoofline124/2027.TXT", 401, "denied");
    std::string baseURL = server.BaseAddress();
    EXPECT_EQ(DownloadKijunTime(download, baseURL, {}, 2026), 401);
    EXPECT_EQ(server.Requests().size(), 42u);
    EXPECT_FALSE(fs::exists(folder / "Temp/KijunTime/2027.DAT"));
    // The address is handed over as a variable, and it must come back unchanged after the refusal.
    EXPECT_EQ(baseURL, server.BaseAddress());
}
