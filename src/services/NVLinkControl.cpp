/*
 * Simulates the Rakuten betting calls: login, logout, vote and deposit. Login and Vote decide the
 * outcome, and the public calls around them turn it into a receipt for the user. FLoginId ties the
 * calls together: Login sets it, Vote and the deposit book under it, and logout clears it. Money
 * is kept as rows in a ledger, from which each vote works out its balance. Each call first asks
 * FLink.Fault, whose code, if it reports one, ends the call before anything changes.
 */
#include "services/NVLinkControl.h"

#include <algorithm>

namespace {

constexpr const char* Ledger = "RakutenLedger.csv";
// Length in bytes of one bet line; a vote is such lines joined without separators, so 270 bytes
// are 3 lines and 271 are refused.
constexpr std::size_t LineLength = 90;
// Codes of the simulated Rakuten service. A vote error whose five digits have "8" in
// the middle keeps the login, as the service's vote errors do.
constexpr int CodeOverLimit = -10801;
constexpr int CodeBadLines = -10802;
constexpr int CodeNothingAccepted = -10803;
constexpr int CodeAuthentication = -301;

} // namespace

std::string TSimulatedNVLink::RakutenCodeText(int code)
{
    switch (code) {
    case 0:
        return "正常に受け付けました";
    case -2:
        return "ログインが取り消されました";
    case -201:
        return "初期化されていません";
    case CodeAuthentication:
        return "楽天ID・パスワード・暗証番号のいずれかが正しくありません";
    case -115:
        return "投票の指定が正しくありません";
    case CodeOverLimit:
        return "購入限度額（残高）を超えています";
    case CodeBadLines:
        return "投票する買い目がないか、投票データの形式が正しくありません";
    case CodeNothingAccepted:
        return "受け付けられた買い目がありません";
    default:
        return "エラーの内容を特定できません";
    }
}

INVLink::~INVLink() = default;

// Only failures are shown. The Login mark on the receipt makes the result window say that no bet
// was made because the login failed.
int TSimulatedNVLink::NVRakutenLogin(const std::string& id, const std::string& password)
{
    const int code = Login(id, password);
    // A login still open is the caller's to close; every other refusal is told.
    if (code != 0 && code != -202) {
        TBetReceipt receipt;
        receipt.Service = "楽天競馬";
        receipt.Parent = FLink.ParentHWnd();
        receipt.Code = code;
        receipt.Meaning = RakutenCodeText(code);
        receipt.Login = true;
        ShowBetReceipt(receipt);
    }
    return code;
}

int TSimulatedNVLink::Login(const std::string& id, const std::string& password)
{
    int code = 0;
    if (FLink.Fault("Login", code)) return code;
    if (!FLink.IsInitialised()) return -201;
    if (IsLoggedIn()) return -202;
    std::string account = id, secret = password;
    // This pair of values asks for the login dialog instead of naming an account. With no dialog
    // installed the call ends like a cancelled one, with -2.
    if (id == "show" && password == "form") {
        const TFeedDialogs& d = FeedDialogs();
        if (!d.login || !d.login(account, secret)) return -2;
    }
    if (!SimulatorAccounts::CheckRakutenPassword(account, secret)) return CodeAuthentication;
    FLoginId = account;
    return 0;
}

int TSimulatedNVLink::NVRakutenLogout()
{
    int code = 0;
    if (FLink.Fault("Logout", code)) return code;
    FLoginId.clear();
    return 0;
}

int TSimulatedNVLink::NVRakutenVote(const std::string& pin, const std::string& betLines, int option, int& amount,
                                    int& purchasableCount, int& limitAmount, std::string& acceptFlags)
{
    const int code = Vote(pin, betLines, option, amount, purchasableCount, limitAmount, acceptFlags);
    TBetReceipt receipt;
    receipt.Service = "楽天競馬";
    receipt.Parent = FLink.ParentHWnd();
    receipt.Code = code;
    receipt.Meaning = code == 0 ? std::string() : RakutenCodeText(code);
    CountBetLines(betLines, true, receipt.Lines, receipt.Amount);
    receipt.Bought = static_cast<int>(std::count(acceptFlags.begin(), acceptFlags.end(), '1'));
    receipt.BoughtAmount = amount;
    // On an error a limit of 0 may only mean that Vote stopped before reading the ledger, so it is
    // passed on as -1, not known. After a successful vote 0 is a true balance and is kept.
    receipt.Balance = code == 0 || limitAmount > 0 ? limitAmount : -1;
    ShowBetReceipt(receipt);
    return code;
}

int TSimulatedNVLink::Vote(const std::string& pin, const std::string& betLines, int option, int& amount,
                           int& purchasableCount, int& limitAmount, std::string& acceptFlags)
{
    // Every output is reset first, because the caller builds its receipt from them even when the
    // vote is refused early.
    amount = 0;
    purchasableCount = 0;
    limitAmount = 0;
    acceptFlags.clear();
    int code = 0;
    if (FLink.Fault("Vote", code)) return code;
    if (!IsLoggedIn() || !SimulatorAccounts::CheckRakutenPin(FLoginId, pin)) return CodeAuthentication;
    if (option != 0) return -115;

    std::int64_t balance = LedgerBalance(Ledger, FLoginId, StartBalance);
    limitAmount = static_cast<int>(std::max<std::int64_t>(balance, 0));
    purchasableCount = MaxLinesPerDay;
    if (betLines.empty() || betLines.size() % LineLength != 0) return CodeBadLines;

    std::size_t count = betLines.size() / LineLength;
    std::vector<std::int64_t> stakes(count);
    std::int64_t total = 0;
    acceptFlags.assign(count, '0');
    for (std::size_t i = 0; i < count; ++i) {
        // Stakes are in units of 100 yen, so 5 stands for 500 yen; 0 marks a line that is not
        // accepted and adds nothing to the total.
        stakes[i] = CheckBetLine(std::string_view(betLines).substr(i * LineLength, LineLength), true);
        total += stakes[i] * 100;
    }
    // Tested before the first ledger row is written, so a batch is never cut short by the limit.
    // With 1000 yen left, lines of 600 and 500 are both refused, while a total of exactly 1000
    // passes.
    if (total > balance) {
        return CodeOverLimit;
    }
    std::size_t bought = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (stakes[i] == 0) continue;
        // Flags keep the position of their lines: if the second of three lines has no stake, the
        // result is 101.
        acceptFlags[i] = '1';
        ++bought;
        AppendLedger(Ledger, FLoginId, "BET", stakes[i] * 100, betLines.substr(i * LineLength, LineLength));
    }
    amount = static_cast<int>(total);
    limitAmount = static_cast<int>(balance - total);
    purchasableCount = static_cast<int>(MaxLinesPerDay - bought);
    // Some accepted lines are enough for success, and the flags tell which. If no line has a
    // stake, the total of 0 passes the limit test and the vote ends here as refused.
    return bought > 0 ? 0 : CodeNothingAccepted;
}

int TSimulatedNVLink::NVRakutenNyukin()
{
    int code = 0;
    if (FLink.Fault("Nyukin", code)) return code;
    if (!IsLoggedIn()) return CodeAuthentication;
    // The deposit is just another ledger row, so the next vote finds it when it reads the balance.
    AppendLedger(Ledger, FLoginId, "DEPOSIT", DepositAmount, "");
    return 0;
}
