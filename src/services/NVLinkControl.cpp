#include "services/NVLinkControl.h"

namespace {

constexpr const char* Ledger = "RakutenLedger.csv";
constexpr std::size_t LineLength = 90;
// Codes of the simulated Rakuten service. A vote error whose five digits have "8" in
// the middle keeps the login, as the service's vote errors do.
constexpr int CodeOverLimit = -10801;
constexpr int CodeBadLines = -10802;
constexpr int CodeNothingAccepted = -10803;
constexpr int CodeAuthentication = -301;

} // namespace

INVLink::~INVLink() = default;

int TSimulatedNVLink::NVRakutenLogin(const std::string& id, const std::string& password)
{
    int code = 0;
    if (FLink.Fault("Login", code)) return code;
    if (!FLink.IsInitialised()) return -201;
    if (IsLoggedIn()) return -202;
    std::string account = id, secret = password;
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
        stakes[i] = CheckBetLine(std::string_view(betLines).substr(i * LineLength, LineLength), true);
        total += stakes[i] * 100;
    }
    if (total > balance) {
        return CodeOverLimit;
    }
    std::size_t bought = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (stakes[i] == 0) continue;
        acceptFlags[i] = '1';
        ++bought;
        AppendLedger(Ledger, FLoginId, "BET", stakes[i] * 100, betLines.substr(i * LineLength, LineLength));
    }
    amount = static_cast<int>(total);
    limitAmount = static_cast<int>(balance - total);
    purchasableCount = static_cast<int>(MaxLinesPerDay - bought);
    return bought > 0 ? 0 : CodeNothingAccepted;
}

int TSimulatedNVLink::NVRakutenNyukin()
{
    int code = 0;
    if (FLink.Fault("Nyukin", code)) return code;
    if (!IsLoggedIn()) return CodeAuthentication;
    AppendLedger(Ledger, FLoginId, "DEPOSIT", DepositAmount, "");
    return 0;
}
