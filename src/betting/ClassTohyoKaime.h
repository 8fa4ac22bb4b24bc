#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class TNVImport;

// The result of one batch of a run.
struct _TohyoKekkaWork
{
    std::int32_t VoteResult = 0;
    std::int32_t OutValue1 = 0; // above 0 when the batch was bought
    std::int32_t OutValue2 = 0;
    std::int32_t OutValue3 = 0;
    std::int32_t OutValue4 = 0;
    std::wstring AcceptFlags; // one character per line, "0" not accepted
};

// Sends the bet list's lines in batches of 50: central races through the betting
// library with the IPAT account in use, local races through the Rakuten calls of the
// local gateway. Accepted lines of every bought batch go to the raw vote logs.
class TTohyoKaime
{
public:
    // The local gateway's logic; null when it cannot be had. The window layer gives the
    // gateway window's; tests give their own.
    using TNarGateway = std::function<TNVImport*()>;
    using TClock = std::function<std::time_t()>;

    std::vector<_TohyoKekkaWork> KekkaWork;

    void InitResult(int count);
    // lines: 2,700 entries, the lines first and empty entries after them; raceDate
    // "yyyymmdd" (see MakeRaceDate).
    void TohyoJRA(const std::vector<std::string>& lines, const std::string& raceDate);
    // lines: 3,000 entries.
    void TohyoNAR(const std::vector<std::string>& lines, const std::string& raceDate);

    // Append the accepted lines of batch b to the raw vote log of this second.
    void WriteLogJRA(int batch, const std::vector<std::string>& lines, const std::string& raceDate);
    void WriteLogNAR(int route, int batch, const std::vector<std::string>& lines, const std::string& raceDate);

    void SetNarGateway(TNarGateway gateway) { FNarGateway = std::move(gateway); }
    void SetClock(TClock clock) { FClock = std::move(clock); }

    // The race date a run logs: the race's year, month and day as "yyyymmdd" when they
    // make a valid date, else today's date.
    static std::string MakeRaceDate(int year, int month, int day, std::time_t now);

    // The gateway every new sender uses until it is given its own.
    static void SetDefaultNarGateway(TNarGateway gateway);

private:
    std::string BatchText(const std::vector<std::string>& lines, int batch) const;
    void WriteLog(bool local, int batch, const std::vector<std::string>& lines, const std::string& raceDate);
    std::time_t Now() const;

    TNarGateway FNarGateway;
    TClock FClock;
};
