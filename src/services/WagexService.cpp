/*
 * Simulates placing bets and depositing money for accounts whose only lasting record is a ledger
 * file. Both entry points first ask whether a refusal is in force, then check the account, and
 * touch the ledger only after that. No balance is stored: it is worked out on each bet from the
 * start balance and the ledger. The refusal and the start balance are process-wide, so a setting
 * made for one account affects the others.
 */
#include "services/WagexService.h"

#include <vector>

#include <QSettings>
#include <QString>

#include "services/SimulatedFeed.h"

namespace {

constexpr const char* Ledger = "IpatLedger.csv";
constexpr std::size_t LineLength = 72;

struct TRefusal
{
    int Code = 0;
    int FromCall = 1;
    int Calls = 0;
};

TRefusal& Refusal()
{
    static TRefusal refusal;
    return refusal;
}

// With a start of 100000, one deposit of 10000 and bets of 800 yen, an account stands at 109200.
std::int64_t& StartBalanceValue()
{
    static std::int64_t yen = WagexService::StartBalance;
    return yen;
}

// Counts the call; the code of a refusal in force, else that of the settings.
int RefusalCode()
{
    TRefusal& r = Refusal();
    // Calls advances only while a code is set, and bets and deposits share the count. After
    // SetRefusal(-1, 3) two calls fall through to the settings, which may still refuse them; the
    // third and later ones get -1.
    if (r.Code != 0 && ++r.Calls >= r.FromCall) return r.Code;
    QSettings ini(QString::fromStdString(SimulatorSettingsPath()), QSettings::IniFormat);
    return ini.value("Wagex/RefuseCode", 0).toInt();
}

std::string Text(const char* s)
{
    return s ? std::string(s) : std::string();
}

void Put(std::int32_t* p, std::int64_t v)
{
    if (p) *p = static_cast<std::int32_t>(v);
}

} // namespace

namespace WagexService {

void SetRefusal(int code, int fromCall)
{
    // Storing a fresh TRefusal puts Calls back to 0, so counting restarts even when the same code
    // is set again.
    Refusal() = TRefusal{code, fromCall < 1 ? 1 : fromCall, 0};
}

void SetStartBalance(std::int64_t yen)
{
    StartBalanceValue() = yen;
}

std::int64_t GetStartBalance()
{
    return StartBalanceValue();
}

} // namespace WagexService

namespace {

// One call of IPATBet without its window.
int Bet(const char* inetId, const char* subscriberNo, const char* pin, const char* parsNo, const std::wstring& batch,
        int option, std::int32_t* out1, std::int32_t* out2, std::int32_t* out3, std::int32_t* out4,
        std::wstring* acceptFlags)
{
    // Results are cleared before the first return, so a refused call never leaves the caller's old
    // values standing.
    Put(out1, 0);
    Put(out2, 0);
    Put(out3, 0);
    Put(out4, 0);
    // Whole lines only: 150 characters give 2 flags, and the remainder of 6 gets the batch refused
    // below.
    std::size_t count = batch.size() / LineLength;
    if (acceptFlags) acceptFlags->assign(count, L'0');

    if (int refuse = RefusalCode(); refuse != 0) return refuse;
    std::string id = Text(inetId);
    if (!SimulatorAccounts::CheckIpat(id, Text(subscriberNo), Text(pin), Text(parsNo)))
        return WagexService::CodeAuthentication;
    std::int64_t balance = LedgerBalance(Ledger, id, StartBalanceValue());
    // Set before the batch is judged, so a malformed or too costly batch still reports the limit.
    Put(out4, balance);
    if (option != 0 || batch.empty() || batch.size() % LineLength != 0) return WagexService::CodeBadBatch;

    // Bet lines are ASCII; anything wider refuses its line.
    std::vector<std::string> lines(count);
    std::vector<std::int64_t> stakes(count);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::string& line = lines[i];
        line.reserve(LineLength);
        for (std::size_t k = 0; k < LineLength; ++k) {
            wchar_t c = batch[i * LineLength + k];
            // One character for one keeps every field of the line at its column.
            line.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        stakes[i] = CheckBetLine(line, false);
        // A refused line has stake 0 and adds nothing: stakes 5, 0 and 3 total 800 yen.
        total += stakes[i] * 100;
    }
    // Tested before the first ledger entry, so an over-limit batch buys nothing; a total equal to
    // the balance passes.
    if (total > balance) return WagexService::CodeOverLimit;
    std::int64_t bought = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Refused lines do not stop the others. If all are refused the call still returns 0, with
        // out1 and out2 at 0.
        if (stakes[i] == 0) continue;
        if (acceptFlags) (*acceptFlags)[i] = L'1';
        ++bought;
        AppendLedger(Ledger, id, "BET", stakes[i] * 100, lines[i]);
    }
    Put(out1, total);
    Put(out2, bought);
    Put(out4, balance - total);
    return 0;
}

std::string AsciiOf(const std::wstring& batch)
{
    std::string text;
    text.reserve(batch.size());
    for (wchar_t c : batch)
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return text;
}

} // namespace

namespace WagexService {

std::string CodeText(int code)
{
    switch (code) {
    case 0:
        return "正常に受け付けました";
    case CodeRefused:
        return "投票を受け付けられませんでした（受付時間外か、サービスが停止しています）";
    case CodeAuthentication:
        return "INET-ID・加入者番号・暗証番号・P-ARS番号のいずれかが正しくありません";
    case CodeOverLimit:
        return "購入限度額（残高）を超えています";
    case CodeBadBatch:
        return "投票する買い目がないか、投票データの形式が正しくありません";
    default:
        return "エラーの内容を特定できません";
    }
}

} // namespace WagexService

int IPATBet(std::intptr_t hwnd, const char* inetId, const char* subscriberNo, const char* pin, const char* parsNo,
            const std::wstring& batch, int option, std::int32_t* out1, std::int32_t* out2, std::int32_t* out3,
            std::int32_t* out4, std::wstring* acceptFlags)
{
    // Local results let the receipt be filled even when the caller passes null out pointers.
    std::int32_t bought = 0, lines = 0, unused = 0, limit = 0;
    const int code =
        Bet(inetId, subscriberNo, pin, parsNo, batch, option, &bought, &lines, &unused, &limit, acceptFlags);
    Put(out1, bought);
    Put(out2, lines);
    Put(out3, unused);
    Put(out4, limit);
    // The service tells the user every outcome in its own window over the caller's.
    TBetReceipt receipt;
    receipt.Service = "IPAT";
    receipt.Parent = hwnd;
    receipt.Code = code;
    receipt.Meaning = code == 0 ? std::string() : WagexService::CodeText(code);
    // Counted from the batch as given, so the receipt shows what was asked for even when nothing
    // was bought.
    CountBetLines(AsciiOf(batch), false, receipt.Lines, receipt.Amount);
    receipt.Bought = code == 0 ? lines : 0;
    receipt.BoughtAmount = code == 0 ? bought : 0;
    // The limit is only known once the account was accepted.
    receipt.Balance = code == 0 || limit > 0 ? limit : -1;
    ShowBetReceipt(receipt);
    return code;
}

int IPATDLLSokuPatNyukin(std::intptr_t hwnd, const char* inetId, const char* subscriberNo, const char* pin,
                         const char* parsNo)
{
    (void)hwnd;
    if (int refuse = RefusalCode(); refuse != 0) return refuse;
    std::string id = Text(inetId);
    if (!SimulatorAccounts::CheckIpat(id, Text(subscriberNo), Text(pin), Text(parsNo)))
        return WagexService::CodeAuthentication;
    AppendLedger(Ledger, id, "DEPOSIT", WagexService::DepositAmount, "");
    return 0;
}
