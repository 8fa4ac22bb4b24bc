/*
 * Sends a bet list in batches and keeps what each batch brought in KekkaWork. A run clears
 * KekkaWork, then joins the next TohyoBatchLines lines into one text, sends it and stores the
 * answer. An OutValue1 of 0 ends the run; otherwise the accepted lines go to a log file. The log
 * step reads the flags back from KekkaWork, so it has to follow the storing of the answer. The
 * accounts and the Rakuten login state are held in the global Config, and without it nothing is
 * sent.
 */
#include "betting/ClassTohyoKaime.h"

#include <cstdio>
#include <stdexcept>

#include "betting/UnitIpatUtility.h"
#include "betting/UnitTohyoLog.h"
#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "import/ClassNVImport.h"

namespace {

// The static lives inside the function, so it is built on first use and setting it does not depend
// on the order in which other files' globals are initialised.
TTohyoKaime::TNarGateway& DefaultNarGateway()
{
    static TTohyoKaime::TNarGateway gateway;
    return gateway;
}

std::tm LocalTm(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string Format(const char* format, const std::tm& tm)
{
    // The text has to fit in 31 characters, as strftime leaves the buffer undefined when it does
    // not; the longest format used here, %y%m%d%H%M%S, makes 12.
    char text[32];
    std::strftime(text, sizeof(text), format, &tm);
    return text;
}

std::wstring Widen(const std::string& s)
{
    // Bet lines are ASCII.
    return std::wstring(s.begin(), s.end());
}

} // namespace

void TTohyoKaime::SetDefaultNarGateway(TNarGateway gateway)
{
    DefaultNarGateway() = std::move(gateway);
}

std::string TTohyoKaime::MakeRaceDate(int year, int month, int day, std::time_t now)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years, 1900 is not: it divides by 100 but not by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is checked before it indexes the table, so month 0 or 13 never reads outside it.
    // 29 February 2024 passes as 28 + 1; in 2023 the same day falls back to today's date.
    const bool valid = year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                       day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
    if (!valid) return Format("%Y%m%d", LocalTm(now));
    char text[16];
    std::snprintf(text, sizeof(text), "%.4d%.2d%.2d", year, month, day);
    return text;
}

std::time_t TTohyoKaime::Now() const
{
    return FClock ? FClock() : std::time(nullptr);
}

void TTohyoKaime::InitResult(int count)
{
    // The whole vector is replaced, so nothing of an earlier run remains; batches that are not
    // reached keep their zeros.
    KekkaWork.assign(count > 0 ? static_cast<std::size_t>(count) : 0, _TohyoKekkaWork{});
}

std::string TTohyoKaime::BatchText(const std::vector<std::string>& lines, int batch) const
{
    std::string text;
    // With 50 lines to a batch, batch 2 covers the indexes 100 to 149. A list that ends earlier
    // gives a shorter or empty text.
    const std::size_t first = static_cast<std::size_t>(batch) * TohyoBatchLines;
    for (std::size_t i = first; i < first + TohyoBatchLines && i < lines.size(); ++i)
        text += lines[i];
    return text;
}

void TTohyoKaime::TohyoJRA(const std::vector<std::string>& lines, const std::string& raceDate)
{
    // The library shows its own windows; ours stay quiet until the run is over.
    TShowMessageSuppressor quiet(ErrorLog);
    InitResult(TohyoBatchCountJRA);
    if (!Config) return;
    for (int b = 0; b < TohyoBatchCountJRA; ++b) {
        const std::string text = BatchText(lines, b);
        // An empty text marks the end of the list only from the second batch on.
        if (b > 0 && text.empty()) break;
        Config->IpatCodeChanged();
        _TohyoKekkaWork& w = KekkaWork[b];
        w.VoteResult = ExecIpatBet(Config->IpatInetId, Config->IpatSubscriberNo, Config->IpatPin, Config->IpatParsNo,
                                   Widen(text), 0, w.OutValue1, w.OutValue2, w.OutValue3, w.OutValue4, w.AcceptFlags);
        // Nothing was bought, so the later batches are not sent and their results stay 0.
        if (w.OutValue1 == 0) {
            if (ErrorLog) ErrorLog->WriteErrorQuiet(w.VoteResult, "dorazeruv - IPAT投票", "", "");
            break;
        }
        WriteLogJRA(b, lines, raceDate);
    }
}

void TTohyoKaime::TohyoNAR(const std::vector<std::string>& lines, const std::string& raceDate)
{
    // The local run only switches the boxes on at its end, whatever way it ends.
    struct TShowOnAtEnd
    {
        ~TShowOnAtEnd()
        {
            if (ErrorLog) ErrorLog->SetShowMessage(true);
        }
    } showOn;
    InitResult(TohyoBatchCountNAR);
    if (!Config) return;
    // A gateway set on this object goes before the shared default.
    const TNarGateway& provider = FNarGateway ? FNarGateway : DefaultNarGateway();
    TNVImport* gateway = provider ? provider() : nullptr;
    if (!gateway) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-900, "dorazeruv - 楽天ログイン", "", "");
        return;
    }
    for (int b = 0; b < TohyoBatchCountNAR; ++b) {
        const std::string text = BatchText(lines, b);
        if (b > 0 && text.empty()) break;
        // Checked before the login of each batch, so a change of codes is followed by a logout and
        // then a new login.
        if (Config->RakutenCodeChanged()) {
            Config->RakutenLoggedIn = false;
            gateway->RakutenLogout();
        }
        const int login = gateway->RakutenLogin();
        if (login != 0) {
            if (ErrorLog) ErrorLog->WriteErrorQuiet(login, "dorazeruv - 楽天ログイン", "", "");
            break;
        }
        _TohyoKekkaWork& w = KekkaWork[b];
        // The call answers in its own types, so the values pass through locals. OutValue3 has no
        // counterpart here and stays 0.
        std::int64_t purchase = 0, limit = 0;
        std::int32_t purchasable = 0;
        std::string flags;
        w.VoteResult = gateway->RakutenVote(text, purchase, purchasable, limit, flags);
        w.OutValue1 = static_cast<std::int32_t>(purchase);
        w.OutValue2 = purchasable;
        w.OutValue4 = static_cast<std::int32_t>(limit);
        w.AcceptFlags = Widen(flags);
        // The codes are noted as those of the live login only when the answer keeps it. This comes
        // before the test of OutValue1, so a batch that bought nothing updates the login state
        // too.
        if (RakutenVoteKeepsLogin(w.VoteResult)) {
            Config->RakutenLoggedIn = true;
            Config->RakutenLoginId = Config->RakutenId;
            Config->RakutenLoginPassword = Config->RakutenPassword;
            Config->RakutenLoginPin = Config->RakutenPin;
        } else {
            Config->RakutenLoggedIn = false;
            gateway->RakutenLogout();
        }
        if (w.OutValue1 == 0) {
            if (ErrorLog) ErrorLog->WriteErrorQuiet(w.VoteResult, "dorazeruv - 楽天投票", "", "");
            break;
        }
        WriteLogNAR(4, b, lines, raceDate);
    }
}

void TTohyoKaime::WriteLogJRA(int batch, const std::vector<std::string>& lines, const std::string& raceDate)
{
    WriteLog(false, batch, lines, raceDate);
}

void TTohyoKaime::WriteLogNAR(int route, int batch, const std::vector<std::string>& lines, const std::string& raceDate)
{
    // Rakuten is the only local route.
    if (route != 4) return;
    WriteLog(true, batch, lines, raceDate);
}

void TTohyoKaime::WriteLog(bool local, int batch, const std::vector<std::string>& lines, const std::string& raceDate)
{
    const char* process = local ? "dorazeruv - 地方投票ログ出力" : "dorazeruv - 中央投票ログ出力";
    try {
        if (batch < 0 || static_cast<std::size_t>(batch) >= KekkaWork.size() || !Config) return;
        const std::tm now = LocalTm(Now());
        const std::string voteDate = Format("%Y%m%d", now);
        const std::string voteTime = Format("%H:%M", now);
        const std::string account = MaskTohyoAccount(local ? Config->RakutenId : Config->IpatInetId);
        const int accountNo = local ? Config->RakutenAccountNo : Config->IpatAccountNo;

        // Flags beyond the batch's real lines name nothing that was sent.
        const std::wstring& flags = KekkaWork[batch].AcceptFlags;
        const std::size_t first = static_cast<std::size_t>(batch) * TohyoBatchLines;
        std::vector<std::string> out;
        for (std::size_t k = 0; k < flags.size() && k < TohyoBatchLines; ++k) {
            if (flags[k] == L'0') continue;
            const std::size_t i = first + k;
            if (i >= lines.size() || lines[i].empty()) break;
            std::string logLine = local
                                      ? MakeTohyoLogLineNAR(lines[i], voteDate, voteTime, raceDate, account, accountNo)
                                      : MakeTohyoLogLineJRA(lines[i], voteDate, voteTime, raceDate, account, accountNo);
            if (!logLine.empty()) out.push_back(std::move(logLine));
        }
        if (out.empty()) return;
        // The name goes down to the second, such as nar240106153000.log, so two batches logged
        // within one second share a file; the lines are appended.
        const std::string path =
            TohyoLogFolder() + "/" + (local ? "nar" : "ipat") + Format("%y%m%d%H%M%S", now) + ".log";
        std::string error;
        if (!AppendTohyoLines(path, out, error)) throw std::runtime_error(error);
    } catch (const std::exception& e) {
        // The exception ends here, so a log that cannot be written does not stop the batches still
        // to be sent.
        if (ErrorLog) ErrorLog->WriteError(-999, process, e.what(), "");
    }
}
