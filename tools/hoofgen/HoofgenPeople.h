#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "HoofgenCommon.h"
#include "HoofgenRecord.h"

// Who the horses and people of the world are, as every record names them: what a horse's
// seed gives it, the people's codes and names.

namespace Hoofgen {

// Colts and fillies are born alike; one horse in twenty is gelded.
inline int SexOf(std::uint64_t seed)
{
    return seed % 40 < 2 ? 3 : seed % 40 < 21 ? 2 : 1;
}
int SymbolOf(std::uint64_t seed, bool banei);
inline int CoatOf(std::uint64_t seed)
{
    return 1 + static_cast<int>(seed / 3 % 6);
}
// The breed code: thoroughbred, or the heavy breed of the Banei horses (weighed in
// hexadecimal).
inline char BreedOf(bool banei)
{
    return banei ? 'A' : '1';
}
int ApprenticeOf(bool local, int jockey);

inline std::string JockeyCode(bool local, int i)
{
    return Fmt("%05lld", (local ? 31001 : 1001) + i);
}
inline std::string TrainerCode(bool local, int i)
{
    return Fmt("%05lld", (local ? 32001 : 1001) + i);
}
inline std::string OwnerCode(int i)
{
    return Fmt("%06lld", 1 + i);
}
inline std::string BreederCode(int i)
{
    return Fmt("%08lld", 1 + i);
}
Names::TOwnerName DistinctName(int place, int multiplier);
inline Names::TOwnerName Owner(bool local, int i)
{
    return DistinctName(local ? BNCount + i : i, 7919);
}
inline Names::TOwnerName Breeder(bool local, int i)
{
    return DistinctName(local ? BRCount + i : i, 6007);
}
inline std::string OwnerName(bool local, int i)
{
    return Owner(local, i).Name;
}
inline std::string BreederName(bool local, int i)
{
    return Breeder(local, i).Name;
}

// The names of the jockeys and trainers of both services (the masters KS, CH, NK, NC):
// each of a master takes its own place of the name table; the short name is the family
// name, with the given name's first character where two of the master share the family.
class TPeopleNames
{
public:
    enum : int
    {
        KS,
        CH,
        NK,
        NC
    };
    TPeopleNames();
    const Names::TPersonName& Person(int master, int i) const
    {
        return FPeople[static_cast<std::size_t>(master)][static_cast<std::size_t>(i)];
    }
    const std::string& Short(int master, int i) const
    {
        return FShort[static_cast<std::size_t>(master)][static_cast<std::size_t>(i)];
    }
    const std::string& JockeyShort(bool local, int i) const { return Short(local ? NK : KS, i); }
    const std::string& TrainerShort(bool local, int i) const { return Short(local ? NC : CH, i); }

private:
    std::array<std::vector<Names::TPersonName>, 4> FPeople;
    std::array<std::vector<std::string>, 4> FShort;
};

} // namespace Hoofgen
