/*
 * Turns staked bet points into fixed-width text lines for the two betting services and wraps the
 * calls into the betting library. MakeTohyoLineList checks a whole run first, then hands each
 * staked point to the JRA or NAR builder, which checks it again and joins race part, bet type,
 * three legs and stake. ExecIpatBet and ExecSokuPatNyukin reach the window layer through one
 * shared set of hooks, so SetIpatHooks belongs before them; an empty hook is skipped, or for the
 * account dialog counts as not confirmed.
 */
#include "betting/UnitIpatUtility.h"

#include <cstdio>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneralCodes.h"
#include "services/WagexService.h"

namespace {

TIpatHooks& Hooks()
{
    // Created at first use, so the hooks can be set from any start-up code regardless of the order
    // in which static objects are built.
    static TIpatHooks hooks;
    return hooks;
}

void Pump()
{
    if (Hooks().ProcessMessages) Hooks().ProcessMessages();
}

std::string Leg(std::uint8_t number, std::size_t width, int highest)
{
    std::string leg(width, '0');
    // Leg(3, 18, 18) gives "001" and fifteen more zeros. In a local leg highest is 16 but width
    // 24, so the last eight characters stay "0".
    if (number >= 1 && number <= highest) leg[number - 1] = '1';
    return leg;
}

bool IsDigits(std::string_view text, std::size_t width)
{
    if (text.size() != width) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The part both lines share up to the bet-type field; empty when a field does not fit.
std::string RacePart(const TTohyoRace& race)
{
    // Exact widths matter because the fields have no separators: one character too many or too few
    // would shift everything behind it. A good head has 1 + 4 + 2 + 2 = 9 characters.
    if (!IsDigits(race.MonthDay, 4) || !IsDigits(race.JyoCD, 2) || race.RaceNum < 0 || race.RaceNum > 99) return {};
    char num[8];
    std::snprintf(num, sizeof(num), "%.2d", race.RaceNum);
    return "0" + race.MonthDay + race.JyoCD + num;
}

std::uint8_t Number(int n)
{
    // Without the range test the cast would wrap, and 257 would mark horse 1.
    return n >= 0 && n <= 255 ? static_cast<std::uint8_t>(n) : 0;
}

std::string StakePart(std::int64_t units)
{
    // Callers limit units to 99,999 first, so the text is exactly five digits: 12 units become
    // "00012".
    char stake[8];
    std::snprintf(stake, sizeof(stake), "%.5d", static_cast<int>(units));
    return stake;
}

const char* NullIfEmpty(const std::string& s)
{
    // The pointer belongs to s and is valid only while s lives unchanged, which covers the library
    // call it is passed to.
    return s.empty() ? nullptr : s.c_str();
}

} // namespace

std::string MakeUmabanFlagJRA(std::uint8_t number)
{
    return Leg(number, 18, 18);
}

std::string MakeUmabanFlagNAR(std::uint8_t number)
{
    return Leg(number, 24, 16);
}

bool TohyoPointFits(int betType, int n1, int n2, int n3, bool local)
{
    // How many numbers each bet type takes, indexed by bet type; slot 0 is a filler.
    static const int needed[9] = {0, 1, 1, 2, 2, 2, 2, 3, 3};
    if (betType < 1 || betType > 8) return false;
    const int n[3] = {n1, n2, n3};
    const int highest = betType == 3 ? 8 : (local ? 16 : 18);
    for (int k = 0; k < 3; ++k) {
        if (k >= needed[betType]) {
            if (n[k] != 0) return false;
        } else if (n[k] < 1 || n[k] > highest) {
            return false;
        }
    }
    // Only a bracket bet may name one frame twice.
    if (betType == 3) return true;
    // For a two-number type the third place is 0 and is not compared. For types 1 and 2 the second
    // place is 0 and the first at least 1, so the test holds by itself.
    return n1 != n2 && (needed[betType] < 3 || (n1 != n3 && n2 != n3));
}

std::string MakeTohyoLineJRA(const TTohyoRace& race, int betType, int n1, int n2, int n3, std::int64_t units)
{
    if (!TohyoPointFits(betType, n1, n2, n3, false) || units < 1 || units > TohyoMaxUnits) return {};
    std::string head = RacePart(race);
    if (head.empty()) return {};
    std::string line;
    line.reserve(TohyoLineLengthJRA);
    // The pieces add up to the line length: 9 for the head, 1 + 1 for "0" and bet type, 3 x 18 for
    // the legs, 5 for the stake and 2 for the end, 72 in all.
    line += head;
    line += '0';
    line += static_cast<char>('0' + betType);
    line += MakeUmabanFlagJRA(Number(n1));
    line += MakeUmabanFlagJRA(Number(n2));
    line += MakeUmabanFlagJRA(Number(n3));
    line += StakePart(units);
    line += "00";
    return line;
}

std::string MakeTohyoLineNAR(const TTohyoRace& race, int betType, int n1, int n2, int n3, std::int64_t units)
{
    if (!TohyoPointFits(betType, n1, n2, n3, true) || units < 1 || units > TohyoMaxUnits) return {};
    std::string head = RacePart(race);
    if (head.empty()) return {};
    std::string narCode;
    BetTypeToNarCode(std::string(1, static_cast<char>('0' + betType)), narCode);
    // The field is one character wide, so a missing or longer code must not reach the line.
    if (narCode.size() != 1) return {};
    std::string line;
    line.reserve(TohyoLineLengthNAR);
    // Here the bet-type code comes before the "0", the reverse of the central line. With legs of
    // 24 the sum is 9 + 2 + 72 + 5 + 2 = 90.
    line += head;
    line += narCode;
    line += '0';
    line += MakeUmabanFlagNAR(Number(n1));
    line += MakeUmabanFlagNAR(Number(n2));
    line += MakeUmabanFlagNAR(Number(n3));
    line += StakePart(units);
    line += "00";
    return line;
}

int MakeTohyoLineList(const TTohyoRace& race, bool local, const std::vector<TTohyoPoint>& points,
                      std::vector<std::string>& lines, std::vector<std::size_t>* unfit)
{
    const std::size_t size = local ? TohyoMaxLinesNAR : TohyoMaxLinesJRA;
    // Filled with empty strings before any check, so on an error return the list still has its
    // full size but holds no line.
    lines.assign(size, std::string());
    if (unfit) unfit->clear();
    // Checked before any line is built: a run is sent whole or not at all.
    std::size_t staked = 0;
    bool fits = true;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TTohyoPoint& p = points[i];
        const std::int64_t units = StakeToUnits(p.Stake);
        // Leaves at once, so this code wins over the others and unfit may then hold only the
        // indexes found so far.
        if (units > TohyoMaxUnits) return -900;
        if (units == 0) continue;
        ++staked;
        if (!TohyoPointFits(p.BetType, p.Num[0], p.Num[1], p.Num[2], local)) {
            fits = false;
            if (unfit) unfit->push_back(i);
        }
    }
    // The count includes unfit points, and it is tested first: a run that is both too long and
    // unfit gives -901.
    if (staked > size) return -901;
    if (!fits) return -902;
    // An unusable race part matters only if something is staked; a run without stakes succeeds
    // with an empty list.
    if (RacePart(race).empty()) return staked > 0 ? -903 : 0;
    std::size_t next = 0;
    for (const TTohyoPoint& p : points) {
        const std::int64_t units = StakeToUnits(p.Stake);
        if (units == 0) continue;
        // next cannot pass the end of the list, since staked was checked against size above and
        // the same points are skipped here.
        lines[next++] = local ? MakeTohyoLineNAR(race, p.BetType, p.Num[0], p.Num[1], p.Num[2], units)
                              : MakeTohyoLineJRA(race, p.BetType, p.Num[0], p.Num[1], p.Num[2], units);
    }
    return 0;
}

void SetIpatHooks(TIpatHooks hooks)
{
    Hooks() = std::move(hooks);
}

const TIpatHooks& GetIpatHooks()
{
    return Hooks();
}

int ExecIpatBet(const std::string& inetId, const std::string& subscriberNo, const std::string& pin,
                const std::string& parsNo, const std::wstring& batch, int option, std::int32_t& out1,
                std::int32_t& out2, std::int32_t& out3, std::int32_t& out4, std::wstring& acceptFlags)
{
    acceptFlags.clear();
    out1 = out2 = out3 = out4 = 0;
    const std::intptr_t owner = Hooks().OwnerWindow ? Hooks().OwnerWindow() : 0;
    const int code = IPATBet(owner, NullIfEmpty(inetId), NullIfEmpty(subscriberNo), NullIfEmpty(pin),
                             NullIfEmpty(parsNo), batch, option, &out1, &out2, &out3, &out4, &acceptFlags);
    Pump();
    return code;
}

int ExecSokuPatNyukin()
{
    if (!Config) return -900;
    if (Config->IpatInetId.empty()) {
        const TIpatHooks& h = Hooks();
        if (!h.ShowAccountDialog || !h.ShowAccountDialog()) return -900;
    }
    // Restores the cursor in its destructor, so the hourglass also ends when a call below throws.
    // It is created after the account dialog, which therefore appears without the hourglass.
    struct TBusy
    {
        TBusy()
        {
            if (Hooks().Busy) Hooks().Busy(true);
        }
        ~TBusy()
        {
            if (Hooks().Busy) Hooks().Busy(false);
        }
    } busy;
    // Lets waiting messages, such as repaints after the dialog closed, run before the library call
    // holds this thread.
    Pump();
    Config->IpatCodeChanged();
    const std::intptr_t owner = Hooks().OwnerWindow ? Hooks().OwnerWindow() : 0;
    const int code = IPATDLLSokuPatNyukin(owner, NullIfEmpty(Config->IpatInetId), NullIfEmpty(Config->IpatSubscriberNo),
                                          NullIfEmpty(Config->IpatPin), NullIfEmpty(Config->IpatParsNo));
    Pump();
    return code;
}
