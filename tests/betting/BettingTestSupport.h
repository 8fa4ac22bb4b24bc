#pragma once

#include <algorithm>
#include <string_view>

#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "import/ClassNVImport.h"
#include "services/NVLinkControl.h"
#include "services/SimulatedFeed.h"
#include "services/WagexService.h"
#include "store/StoreTestSupport.h"
#include "support/SecretSearch.h"

// The secrets of the betting tests; none may reach a file, a log or a ledger.
inline const char* const BettingSecrets[] = {"7391", "8264", "Pw0rd-x", "5502"};

// A local time as the clock of a sender.
inline std::time_t LocalMoment(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every regular file below the folder, read whole and joined.
inline std::string AllFileBytes(const std::string& folder)
{
    std::string all;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) all += ReadBytes(it->path().string());
    return all;
}

// The local control with its Rakuten calls answered as a test asks and recorded in
// order ("login:<id>", "logout", "vote:<lines>").
class TScriptedNVLink : public TSimulatedNVLink
{
public:
    int NVRakutenLogin(const std::string& id, const std::string&) override
    {
        Calls.push_back("login:" + id);
        return Next(LoginAnswers);
    }
    int NVRakutenLogout() override
    {
        Calls.push_back("logout");
        return 0;
    }
    int NVRakutenVote(const std::string& pin, const std::string& lines, int, int& amount, int& purchasableCount,
                      int& limitAmount, std::string& flags) override
    {
        const std::size_t count = lines.size() / 90;
        Calls.push_back("vote:" + std::to_string(count));
        Pins.push_back(pin);
        const int answer = Next(VoteAnswers);
        const bool bought = VoteBuys.empty() ? answer == 0 : VoteBuys.front();
        if (!VoteBuys.empty()) VoteBuys.pop_front();
        amount = bought ? static_cast<int>(count) * 100 : 0;
        purchasableCount = 100;
        limitAmount = 50000;
        flags.assign(count, bought ? '1' : '0');
        return answer;
    }

    std::vector<std::string> Calls;
    std::vector<std::string> Pins;
    std::deque<int> LoginAnswers;
    std::deque<int> VoteAnswers;
    std::deque<bool> VoteBuys; // whether each vote bought, when not decided by its answer

private:
    static int Next(std::deque<int>& answers)
    {
        if (answers.empty()) return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

// A program folder with a store, the settings, a quiet error log, the simulator's own
// folder with one IPAT account, and the betting library reset.
class TBettingFixture : public TStoreFixture
{
public:
    TBettingFixture()
    {
        SetSimulatorFolder("");
        WagexService::SetRefusal(0);
        WagexService::SetStartBalance(WagexService::StartBalance);
        Config = &Settings;
        Settings.InstallFolder = Folder.Path();
        SimulatorAccounts::AddIpat("INET0001", "12345678", "7391", "8264");
    }
    ~TBettingFixture()
    {
        WagexService::SetRefusal(0);
        WagexService::SetStartBalance(WagexService::StartBalance);
        Config = nullptr;
    }

    void UseIpatAccount(int accountNo = 2)
    {
        Settings.IpatInetId = "INET0001";
        Settings.IpatSubscriberNo = "12345678";
        Settings.IpatPin = "7391";
        Settings.IpatParsNo = "8264";
        Settings.IpatAccountNo = static_cast<uint8_t>(accountNo);
    }
    void UseRakutenAccount(const std::string& id = "raku0001", int accountNo = 3)
    {
        Settings.RakutenId = id;
        Settings.RakutenPassword = "Pw0rd-x";
        Settings.RakutenPin = "5502";
        Settings.RakutenAccountNo = static_cast<uint8_t>(accountNo);
    }

    // A local gateway's logic over a scripted control.
    TNVImport& NarGateway()
    {
        if (!FNar) {
            auto link = std::make_unique<TScriptedNVLink>();
            NarLink = link.get();
            FNar = std::make_unique<TNVImport>(Rs.get(), std::move(link));
        }
        return *FNar;
    }

    int ErrorCount(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : ErrorLog->Lines())
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    // No secret in the program folder's files (settings, logs, vote logs, ledgers) or
    // in the error log.
    void ExpectNoSecretOutside()
    {
        std::string all = AllFileBytes(Folder.Path());
        for (const std::string& l : ErrorLog->Lines())
            all += l + "\n";
        for (const char* s : BettingSecrets) {
            const std::size_t at = FindSecret(all, s);
            EXPECT_EQ(at, std::string::npos) << "a secret reached a file or the log: ..."
                                             << all.substr(at == std::string::npos ? 0 : (at < 40 ? 0 : at - 40), 80);
        }
    }

    std::string TohyoLog() const { return Folder / "TohyoLog"; }

    TConfig Settings;
    TScriptedNVLink* NarLink = nullptr;

private:
    std::unique_ptr<TNVImport> FNar;
};
