#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Bet lines of the two betting services and the calls into the central betting
// library. A central line has 72 characters, a local one 90; both are sent in batches
// of 50 lines joined without separator.

constexpr int TohyoLineLengthJRA = 72;
constexpr int TohyoLineLengthNAR = 90;
constexpr int TohyoBatchLines = 50;
constexpr int TohyoBatchCountJRA = 54;
constexpr int TohyoBatchCountNAR = 60;
constexpr int TohyoMaxLinesJRA = TohyoBatchLines * TohyoBatchCountJRA; // 2,700
constexpr int TohyoMaxLinesNAR = TohyoBatchLines * TohyoBatchCountNAR; // 3,000
// The stake field holds five digits of 100-yen units.
constexpr std::int64_t TohyoMaxUnits = 99999;

// A leg: "0" everywhere but a "1" at the selected number; 18 characters marking 1 to 18
// (central) or 24 marking only 1 to 16 (local). Other numbers give a leg of "0" only.
std::string MakeUmabanFlagJRA(std::uint8_t number);
std::string MakeUmabanFlagNAR(std::uint8_t number);

// The race part of a bet line.
struct TTohyoRace
{
    std::string MonthDay; // "mmdd"
    std::string JyoCD;    // course code, two digits
    int RaceNum = 0;
};

// One point of the bet list: bet type 1 to 8, up to three numbers (frames for 枠連,
// 0 for a place the type does not have), stake in yen.
struct TTohyoPoint
{
    int BetType = 0;
    int Num[3] = {0, 0, 0};
    std::int64_t Stake = 0;
};

// Whether a point can form a line of the service: bet type 1 to 8, each number its bet
// type needs from 1 to 18 (central) or 16 (local; frames of 枠連 1 to 8), distinct
// except for 枠連, and 0 for the places the bet type does not have.
bool TohyoPointFits(int betType, int n1, int n2, int n3, bool local);

// Builds one line for a stake in 100-yen units (1 to 99,999); empty for a point that
// does not fit (TohyoPointFits), any other stake, or a race part that does not fit its
// width.
std::string MakeTohyoLineJRA(const TTohyoRace& race, int betType, int n1, int n2, int n3, std::int64_t units);
std::string MakeTohyoLineNAR(const TTohyoRace& race, int betType, int n1, int n2, int n3, std::int64_t units);

// Stake units of a stake in yen: the remainder of 100 is dropped.
constexpr std::int64_t StakeToUnits(std::int64_t yen)
{
    return yen > 0 ? yen / 100 : 0;
}

// The line list of one run: exactly 2,700 (central) or 3,000 (local) entries, the
// lines of the points in order first, points below one unit giving no line. No line at
// all, so that no part of such a run is sent: -900 when a stake exceeds 99,999 units;
// -901 when there are more lines than the list holds; -902 when staked points cannot
// form a line (their indexes in unfit, when given); -903 when the race part does not
// fit the line.
int MakeTohyoLineList(const TTohyoRace& race, bool local, const std::vector<TTohyoPoint>& points,
                      std::vector<std::string>& lines, std::vector<std::size_t>* unfit = nullptr);

// What the betting calls need of the program around them; the window layer fills
// these at start, tests as they need. Each may be empty.
struct TIpatHooks
{
    std::function<std::intptr_t()> OwnerWindow; // handle of the main window
    std::function<void()> ProcessMessages;      // lets pending window messages run
    std::function<void(bool busy)> Busy;        // hourglass cursor on or off
    // Shows the IPAT account dialog modally; true when it closed with OK.
    std::function<bool()> ShowAccountDialog;
};
void SetIpatHooks(TIpatHooks hooks);
const TIpatHooks& GetIpatHooks();

// One central batch through the betting library: clears the out values, calls it with
// the main window's handle (empty codes as null), lets messages run, returns its code.
int ExecIpatBet(const std::string& inetId, const std::string& subscriberNo, const std::string& pin,
                const std::string& parsNo, const std::wstring& batch, int option, std::int32_t& out1,
                std::int32_t& out2, std::int32_t& out3, std::int32_t& out4, std::wstring& acceptFlags);

// The instant deposit into the IPAT account in use. Without an account it shows the
// account dialog first and gives -900 unless that closed with OK.
int ExecSokuPatNyukin();
