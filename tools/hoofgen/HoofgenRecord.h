#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/SimulatedFeed.h"

// Building blocks of the sample-feed generator: a reusable fixed-width record buffer,
// buffered feed files, a deterministic random source and the CP932 name tables.

// One record being built: blanks, the kind, data kubun and creation date in front, CR LF
// at the end. Positions count from 0.
class TRec
{
public:
    TRec() { FBuf.reserve(110000); }
    void Begin(std::string_view kind, char kubun, std::string_view makeDate);
    // Bytes at a position, cut or padded with blanks to the width.
    void Put(std::size_t pos, std::string_view bytes, std::size_t width);
    void Put(std::size_t pos, std::string_view bytes) { Put(pos, bytes, bytes.size()); }
    // A number as zero-padded digits; a value too wide for the field gives all nines.
    void Num(std::size_t pos, std::size_t width, long long value);
    void Char(std::size_t pos, char c) { FBuf[pos] = c; }
    std::string_view View() const { return FBuf; }
    std::size_t Length() const { return FBuf.size(); }

private:
    std::string FBuf;
};

// Files of one feed folder; records are kept in memory per file and written in large
// blocks. Day files are closed with CloseAll after each day, so few files stay open.
class TFeedWriter
{
public:
    TFeedWriter(std::string root, TFeedService service) : FRoot(std::move(root)), FService(service) {}
    ~TFeedWriter() { CloseAll(); }
    // folder: the data specification ("RACE") or "RT/0B30/<key>".
    void Add(const std::string& folder, std::string_view dataDate, std::string_view stamp, const TRec& rec);
    void CloseAll();
    // The feed's own time: a file of stored data stamped later would be delivered after
    // the feed was taken, so adding one is a fault of the generator (see LateStamp).
    void SetNow(std::string now) { FNow = std::move(now); }
    const std::string& LateStamp() const { return FLateStamp; }
    bool Failed() const { return FFailed; }
    std::int64_t Bytes() const { return FBytes; }

private:
    struct TOut
    {
        std::string Path;
        std::string Buffer;
        std::FILE* File = nullptr;
    };
    void Flush(TOut& out);

    std::string FRoot;
    TFeedService FService;
    std::string FNow = "99999999999999", FLateStamp;
    static constexpr std::size_t BufferSize = 1 << 20;
    std::map<std::string, TOut> FOpen;
    std::vector<std::string> FSpare; // empty buffers of closed files
    std::set<std::string> FCreated;
    bool FFailed = false;
    std::int64_t FBytes = 0;
};

// splitmix64: the same seed gives the same numbers on every machine.
class TRandom
{
public:
    explicit TRandom(std::uint64_t seed) : FState(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    int Range(int lo, int hi) { return lo + Below(hi - lo + 1); }
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t FState;
};

inline std::uint64_t Mix(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0)
{
    TRandom r(a * 0x100000001B3ull ^ (b + 0x9E3779B97F4A7C15ull) * 31 ^ (c << 17) ^ c);
    r.Next();
    return r.Next();
}

// Names and texts in CP932, converted once from UTF-8.
namespace Names {
void Init();
// A katakana horse name of 2 to 9 characters.
std::string Horse(std::uint64_t seed);
// Family and given name in kanji; the short name is the family name, 4 characters wide.
std::string Person(std::uint64_t seed);
std::string PersonShort(std::uint64_t seed);
std::string PersonKana(std::uint64_t seed);
std::string PersonRoman(std::uint64_t seed); // "Daisuke Sato"
// People of a master by their place in the table of family and given names, so that
// each of them has a name of their own: the full name, the reading, the roman form, the
// family name and the first character of the given name (for a short name that tells
// apart two people of one family).
struct TPersonName
{
    std::string Full, Kana, Roman, Family, GivenHead;
};
int PersonNameCount();
TPersonName PersonAt(int n); // 0 <= n < PersonNameCount()
// Owners and breeders: a list of distinct names, companies first, then people, each
// with its reading in half-width katakana and its roman form.
struct TOwnerName
{
    std::string Name, Kana, Roman;
    bool Company = false;
};
int OwnerNameCount();
TOwnerName OwnerNameAt(int n); // 0 <= n < OwnerNameCount()
std::string Silks(std::uint64_t seed);
std::string Place(std::uint64_t seed); // birthplace
std::string Market(std::uint64_t seed, std::string& host);
std::string CourseName(int course);
std::string Sjis(std::string_view utf8);
} // namespace Names
