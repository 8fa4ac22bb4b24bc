#include "HoofgenPeople.h"

#include <map>
#include <numeric>

#include "HoofgenCareers.h"

namespace Hoofgen {

// Horse symbols: horses bred abroad, bought at a market, drawn by lot, moved from or
// to local racing; most horses carry none.
int SymbolOf(std::uint64_t seed, bool banei)
{
    if (banei) return 0;
    static const int symbols[] = {6, 6, 6, 4, 4, 4, 1, 5, 21, 26, 3, 2};
    const int k = static_cast<int>(seed / 23 % 100);
    return k < static_cast<int>(std::size(symbols)) ? symbols[k] : 0;
}

// Apprentice jockeys: a few in each service, with their weight allowance by the years
// since their licence (3 kg in the first year, then 2, then 1).
int ApprenticeOf(bool local, int jockey)
{
    (void)local;
    return jockey % 11 == 4 ? 1 + jockey / 11 % 3 : 0;
}

// Every owner and every breeder has a name of its own: the central ones and then the
// local ones take places of a shuffled list of names (a multiplier prime to its length
// keeps the places distinct).
Names::TOwnerName DistinctName(int place, int multiplier)
{
    const int count = Names::OwnerNameCount();
    while (std::gcd(multiplier, count) != 1)
        ++multiplier;
    return Names::OwnerNameAt(static_cast<int>(static_cast<long long>(place) * multiplier % count));
}

TPeopleNames::TPeopleNames()
{
    const int sizes[4] = {TCareerBook::PersonCount(TCareerBook::KS), TCareerBook::PersonCount(TCareerBook::CH),
                          TCareerBook::PersonCount(TCareerBook::NK), TCareerBook::PersonCount(TCareerBook::NC)};
    for (int m = 0; m < 4; ++m) {
        const int count = Names::PersonNameCount();
        int step = 37 + 2 * m;
        while (std::gcd(step, count) != 1)
            ++step;
        std::map<std::string, int> families;
        for (int i = 0; i < sizes[m]; ++i) {
            FPeople[m].push_back(
                Names::PersonAt(static_cast<int>((static_cast<long long>(i) * step + 101 * m) % count)));
            ++families[FPeople[m].back().Family];
        }
        for (const Names::TPersonName& p : FPeople[m])
            FShort[m].push_back(families[p.Family] > 1 ? p.Family + p.GivenHead : p.Family);
    }
}

} // namespace Hoofgen
