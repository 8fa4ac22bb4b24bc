#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "betting/UnitTohyoLog.h"
#include "platform/LargeMemory.h"
#include "platform/RunHooks.h"

class TReadStructure;

// The texts a search's result points into: the judged lines of its day files (their
// bytes as written back), in blocks that never move, and the fields of lines that
// needed unquoting. Kept while any of its rows is shown.
class TShushiTexts
{
public:
    // A copy of the bytes, kept where it stands.
    std::string_view Keep(std::string_view bytes);
    // Takes over the blocks of another (what it kept stays where it stands).
    void Adopt(TShushiTexts& other);

    TShushiTexts() = default;
    ~TShushiTexts();
    TShushiTexts(const TShushiTexts&) = delete;
    TShushiTexts& operator=(const TShushiTexts&) = delete;

private:
    struct TBlock
    {
        char* Bytes;
        std::size_t Size;
    };
    std::vector<TBlock> FBlocks;
    std::size_t FUsed = 0; // of the last block
};

// One race of the history's search result; its texts are the search's (TShushiTexts).
struct _RaceBetInfo
{
    std::string_view KaisaiDate;
    std::string_view JyoCode;
    int RaceNo = 0;
    bool Tekichu = false;
    bool Hantei = false;
    std::int32_t TohyoCount = 0;
    std::int64_t Tensu = 0;
    std::int64_t KonyuKingaku = 0;
    std::int64_t HenkanKingaku = 0;
    std::int64_t HaraimodoshiKingaku = 0;
};

// One history line of the search result; its texts are the search's (TShushiTexts).
struct _DetailBetInfo
{
    std::string_view KaisaiDate;
    std::string_view JyoCode;
    std::string_view UkeNo;
    std::string_view TohyoTime;
    std::string_view Hoho;
    std::string_view Legs; // the three legs of 18
    int RaceNo = 0;
    int BetType = 0;
    int Multi = 0;
    int Hantei = 0;
    std::int64_t Tanka = 0;
    std::int64_t Tensu = 0;
    std::int64_t KonyuKingaku = 0;
    std::int64_t HaraimodoshiKingaku = 0;
    std::int64_t HenkanKingaku = 0;

    // Leg i (0 to 2): up to 18 characters.
    std::string_view Kaime(int i) const;
    // Date, course and "%.2d" race number: the order of the races.
    std::string RaceKey() const;
};

// A date of the search range, "yyyymmdd".
struct TKensakuDateInput
{
    std::string YY1, MM1, DD1;
    bool Range = false;
    std::string YY2, MM2, DD2;
};

// Which date edit a refused date names: 0 start year, 1 start month, 2 start day,
// 3 end year, 4 end month, 5 end day.
struct TKensakuDateError
{
    std::string Message;
    int Edit = 0;
};

// The conditions of a "詳細" search; ignored with "日付".
struct TShushiFilter
{
    bool Detail = false;
    std::string Area;      // "", "中央" or "地方"
    std::string JomeiCode; // empty: any course
    int BetType = 0;       // 0: any
};

// The history of stakes and returns: the judgement of history lines against the
// payout store, the loading of the history files of a date range and the totals.
// The window "投票履歴" (TfrmShushiKanri) shows what this holds.
class TShushiKanri
{
public:
    explicit TShushiKanri(TReadStructure* readStructure);
    // Waits for the write-back.
    ~TShushiKanri();
    TShushiKanri(const TShushiKanri&) = delete;
    TShushiKanri& operator=(const TShushiKanri&) = delete;

    // --- Judgement --------------------------------------------------------------------
    void ClearCache();
    // The line as it should now stand: combinations and amount always, hits, payout
    // and refunds once the race's payout record is stored.
    std::string JudgeLine(const std::string& line);
    // The same into judged; false (judged left as it may be) when the line stays as it is.
    bool JudgeLine(std::string_view line, std::string& judged);
    void ExpandKaime(int betType, std::string_view method, int multi, std::string_view leg1, std::string_view leg2,
                     std::string_view leg3);
    // Marked entries whose first index is 1 to 18.
    int CountKaime() const;

    std::uint8_t KaimeMatrix[19][19][19] = {};

    // --- Search -----------------------------------------------------------------------
    // Reads the date edits; 0 with DateFrom and DateTo set, or -900 with the error.
    int CheckKensakuDate(const TKensakuDateInput& input, TKensakuDateError& error);
    // Empties the result, the totals and the payout-lookup cache.
    void ClearResult();
    // The history files of the range, central then local per month; lines judged, and
    // the day files whose lines changed kept for WriteBack.
    void LoadMonth(int year, int month, int kind);
    void LoadDayFile(const std::string& date, int kind);
    // A day file of the search: its date and kind (0 central, 1 local).
    struct TDayFile
    {
        std::string Date;
        int Kind = 0;
    };
    // The day files of a month in the range, in date order, added to days.
    void ListMonth(int year, int month, int kind, std::vector<TDayFile>& days);
    // Loads the day files as LoadDayFile does one after the other, spread over threads
    // where the store allows it; the result and the log are as in that order.
    void LoadDayFiles(const std::vector<TDayFile>& days);
    // Starts writing the judged day files back, all together, on a thread of its own
    // (TTohyoWriteBack); the search's result is ready meanwhile.
    void WriteBack();
    // Waits for the write-back: 0 (RewrittenFiles counts the files), or -999 with
    // WriteBackError set (logged) when they could not be made durable, each file then
    // holding its old bytes or its new ones whole, or when a file changed otherwise than
    // by appended lines after it was loaded and was left as it is (each named in the
    // log); the lines loaded stand as judged.
    // Done at the next search, ClearResult and the end of the object at the latest.
    int WaitWriteBack();
    // Whether a write-back started has ended and waits to be reported by WaitWriteBack.
    bool WriteBackEnded() const;
    // Called on the write-back's thread when it has ended (the window reports it then).
    void SetWriteBackEnded(std::function<void()> ended) { FWriteBackEnded = std::move(ended); }
    // 0, -902 (no line passed) or -999.
    int LoadDetailWork(const TShushiFilter& filter);
    void SumRaces();
    // Search of the range into the work arrays and totals: 0; -903 without a payout
    // store; -902 when nothing was found; -999 after an error (logged).
    int Search(const TShushiFilter& filter);

    std::string DateFrom = "19860101";
    std::string DateTo = "20991231";
    std::vector<_DetailBetInfo, LargeMemory::TAllocator<_DetailBetInfo>> DetailWork;
    std::vector<_RaceBetInfo, LargeMemory::TAllocator<_RaceBetInfo>> RaceWork;
    std::int64_t RaceCount = 0;
    std::int64_t NetRaceCount = 0;
    std::int64_t TekichuRaceCount = 0;
    std::int64_t KonyuTotal = 0;
    std::int64_t HaraimodoshiTotal = 0;
    std::int64_t HenkanTotal = 0;

    // How many day files a search wrote back, once waited for (benchmarks and tests).
    int RewrittenFiles = 0;
    // Why the last search could not write its judged day files back; empty when it did.
    std::string WriteBackError;

    void SetRunHooks(TRunHooks hooks) { FHooks = std::move(hooks); }
    // What the rows of the last search point into.
    std::shared_ptr<const TShushiTexts> Texts() const { return FTexts; }

private:
    // The fields of one history line: cut where they stand when the line is plain (no
    // quote, blank or control character), through the comma-text codec otherwise.
    class TLineFields
    {
    public:
        void Split(std::string_view line);
        // Whether the fields are views of the line (else of the codec's copies).
        bool Plain() const { return FPlain; }
        std::size_t Size() const { return FViews.size(); }
        std::string_view operator[](std::size_t i) const { return FViews[i]; }
        // Appends "0" fields up to n.
        void PadTo(std::size_t n);
        // Field i (below 24) := the value's decimal text.
        void SetNumber(std::size_t i, std::int64_t value);
        // The fields as comma text; true when that differs from the line.
        bool Join(std::string_view line, std::string& out) const;

    private:
        bool FPlain = true;
        std::vector<std::string_view> FViews;
        std::vector<std::string> FItems; // a line that is not plain, split by the codec
        char FNumbers[24][24] = {};
    };

    std::int64_t FindPayoutRow(std::string_view date, std::string_view jyo, std::string_view race);
    // The log of a helper thread's loading waits to be written in the order of the files.
    void Log(const std::string& text);
    void LogFailure(const char* process, const std::string& text);
    struct TLogLine
    {
        const char* Process; // null: a plain log line
        std::string Text;
    };
    bool FHelper = false;         // loads on a thread of its own: no hooks, log kept
    bool FHelpersRunning = false; // helpers load beside this one: no messages run
    std::vector<TLogLine> FLogLines;
    // The payout record of a row (throws when it cannot be read).
    std::string_view PayoutRecord(std::int64_t row);
    void Mark(int a, int b, int c);

    TReadStructure* FRS;
    TRunHooks FHooks;
    std::string FCacheDate;
    std::string FCacheJyoCode;
    std::string FCacheRaceNo;
    std::int64_t FCacheHRRow = -1;
    std::string FRunnersReported; // race whose unreadable runner count was logged last
    // A judged line of the search, as its race key orders it: the line with field 0
    // replaced by fields 5, 6 and 7. Plain lines are that key (the three fields at Key,
    // lengths KeyLen) and the line from its first comma on (Rest); any other line's
    // keyed form is kept whole in Rest, KeyLen all 0.
    struct TKeyedLine
    {
        std::string_view Line;
        std::string_view Rest;
        const char* Key = nullptr;
        std::uint8_t KeyLen[3] = {};
        bool operator<(const TKeyedLine& other) const;
    };
    // Adds a loaded line (in the search's texts) to FKeyed; false when it has not the fields.
    bool AddKeyed(std::string_view line);
    std::string_view KeepField(std::string_view field);

    std::shared_ptr<TShushiTexts> FTexts;
    std::vector<TKeyedLine, LargeMemory::TAllocator<TKeyedLine>> FKeyed;
    std::string FRewritten;                // the day file being loaded, judged
    std::vector<std::size_t> FLineEnds;    // of its lines in FRewritten
    std::vector<TTohyoFileBytes> FPending; // judged day files not yet written back
    std::shared_ptr<TShushiTexts> FLoaded; // their bytes as loaded, kept for the write-back
    std::unique_ptr<TTohyoWriteBack> FWriteBack;
    std::function<void()> FWriteBackEnded;
    std::vector<std::uint16_t> FMarked; // entries of KaimeMatrix set ((a × 19 + b) × 19 + c)
    TLineFields FFields;                // of the line being judged or loaded
    // Runs of payout records read last, a few for the services' parts of the file.
    struct THRBlock
    {
        std::string Bytes;
        std::int64_t First = 0;
        std::int64_t Count = 0;
    };
    THRBlock FHRBlocks[4];
    std::size_t FNextHRBlock = 0;
    std::string FFile;   // the day file being loaded
    std::string FJudged; // the line judged last
};

// Texts of the history window.
std::string HohoToText(int betType, std::string_view method);
// Bet-type name, method label, the numbers and " マルチ" for the multi flag 1.
std::string MakeKaimeText(int betType, std::string_view method, int multi, std::string_view leg1, std::string_view leg2,
                          std::string_view leg3);
// The course codes of the course box for an area ("", "中央", "地方"), item 0 empty.
std::vector<std::string> JomeiCodesOf(const std::string& area);
// "#,##0" with "," whatever the locale.
std::string FormatThousands(std::int64_t value);
// "%.1f%%" of a / b × 100, "0.0%" when either is 0.
std::string FormatRate(std::int64_t a, std::int64_t b);
