/*
 * Keeps the user's horse comments in text files along two separate paths that share the line
 * splitting, key order and replacing write at the top. The tree path loads whole files into nodes,
 * merges lines of equal keys and fills a sorted array for binary search; SaveFile walks the nodes
 * and writes the text anew. Nodes are raw bytes, so the comment strings live in FComments and a
 * node holds an index into it. VisitAll must run after nodes are added, or FindComment misses
 * them. The free functions at the end work on a flat list of lines instead and rewrite a file for
 * one horse.
 */
#include "people/RbtreeKyosobaComment.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "foundation/ClassErrorLog.h"
#include "platform/RunHooks.h"
#include "store/RbtreeFileIO.h"

// The data of one tree node, copied in and out as raw bytes. It must stay trivially copyable, so a
// string member cannot go here; the text is reached through Slot instead.
struct TRbtreeKyosobaComment::TBlock
{
    char Key[KeyLength + 1];
    std::int32_t BirthYear;
    std::int64_t HorseNum;
    std::int32_t RunningNum;
    std::int64_t Slot; // index in FComments, -1 while the comment is empty
};

namespace
{
constexpr char CrLf[] = "\r\n";

// The key text of a block or a line: up to 36 bytes, ended by the first NUL.
std::string_view KeyText(const char* key)
{
    return {key, ::strnlen(key, TRbtreeKyosobaComment::KeyLength)};
}

// Brings a name to the form in which keys are stored, so that an overlong name still equals its
// stored entry. The cut counts bytes and can fall inside a two-byte character.
std::string_view CutKey(std::string_view key)
{
    const std::size_t nul = key.find('\0');
    if (nul != std::string_view::npos) key = key.substr(0, nul);
    return key.substr(0, std::min(key.size(), TRbtreeKyosobaComment::KeyLength));
}

// CompareBytes decides over the common length, then the shorter key comes first: "AB" before
// "ABC". The tree, the sorted array and SaveHorseComment all depend on this same order.
int CompareKeys(std::string_view a, std::string_view b)
{
    const int c = CompareBytes(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

template <typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The fields of one line: key text, year, number, comment. Short lines leave the
// missing fields empty or 0; nothing is read beyond the line.
void SplitLine(std::string_view line, std::string& key, std::int32_t& year, std::int64_t& number,
               std::string_view& text)
{
    std::size_t p = 0;
    const std::size_t n = line.size();
    auto isEnd = [](char c) { return c == ',' || c == '\t' || c == '\r' || c == '\n'; };
    while (p < n && !isEnd(line[p]))
        ++p;
    key.assign(CutKey(line.substr(0, p)));
    // Each separator is stepped over as one character without looking at it, so commas serve as
    // well as TABs: "A,2015,12,good" gives key A, year 2015, number 12 and the text "good".
    if (p < n) ++p;
    year = 0;
    for (int digits = 0; p < n && digits < 4 && line[p] >= '0' && line[p] <= '9'; ++digits, ++p)
        year = year * 10 + (line[p] - '0');
    if (p < n) ++p;
    number = 0;
    // Ten digits at most always fit the 64-bit number, so no overflow check is needed.
    for (int digits = 0; p < n && digits < 10 && line[p] >= '0' && line[p] <= '9'; ++digits, ++p)
        number = number * 10 + (line[p] - '0');
    if (p < n) ++p;
    std::size_t e = p;
    // Only a line end stops the text; further commas and TABs belong to the comment.
    while (e < n && line[e] != '\r' && line[e] != '\n')
        ++e;
    text = line.substr(std::min(p, n), e - std::min(p, n));
}

// Splits text into lines at CR LF, LF or CR.
template <typename F>
void ForEachLine(std::string_view text, F&& f)
{
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t e = text.find_first_of("\r\n", p);
        if (e == std::string_view::npos) {
            f(text.substr(p));
            return;
        }
        f(text.substr(p, e - p));
        // CR LF counts as one line end; taken singly, "a\r\nb" would give an empty line between a
        // and b. A line end at the very end of the text gives no extra empty line.
        p = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
    }
}

void AppendLine(std::string& out, std::string_view key, std::int32_t year, std::int64_t number,
                std::string_view piece)
{
    out.append(key);
    out += '\t';
    out += std::to_string(year);
    out += '\t';
    out += std::to_string(number);
    out += '\t';
    out.append(piece);
    out += CrLf;
}

std::string TxtPath(const std::string& path)
{
    std::filesystem::path p(path);
    p.replace_extension(".txt");
    return p.string();
}

// Exceptions from the folder, the write or the commit pass to the caller: SaveFile lets them
// through, SaveHorseComment turns them into -999.
void WriteReplacing(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    TReplacingWriter writer(path, path + ".tmp");
    writer.Write(bytes.data(), bytes.size());
    writer.Commit();
}

void LogFailure(const char* process, const std::string& message, const std::string& path)
{
    if (ErrorLog) ErrorLog->WriteErrorQuiet(-902, process, message, path);
}
} // namespace

TRbtreeKyosobaComment::TRbtreeKyosobaComment() : TRbtree(sizeof(TBlock), '\0')
{
    TBlock blank{};
    // Zeroed bytes alone would not mean "no comment", because 0 is the index of the first string
    // in FComments.
    blank.Slot = -1;
    WriteBlock(BlankData(), blank);
}

// Copies the bytes rather than casting the pointer, so the node data need not be aligned for
// TBlock. The caller holds a copy and must call WriteBlock to keep a change.
TRbtreeKyosobaComment::TBlock TRbtreeKyosobaComment::ReadBlock(const char* data) const
{
    TBlock b;
    std::memcpy(&b, data, sizeof b);
    return b;
}

void TRbtreeKyosobaComment::WriteBlock(char* data, const TBlock& block) const
{
    std::memcpy(data, &block, sizeof block);
}

TRbtreeKyosobaComment::TBlock TRbtreeKyosobaComment::ProbeBlock(std::string_view damName, std::int32_t birthYear,
                                                                std::int64_t horseNum) const
{
    // Zeroing the block leaves a NUL after the key even when it fills all 36 bytes.
    TBlock b{};
    const std::string_view key = CutKey(damName);
    std::memcpy(b.Key, key.data(), key.size());
    b.BirthYear = birthYear;
    b.HorseNum = horseNum;
    b.RunningNum = 1;
    b.Slot = -1;
    return b;
}

// Equality is not transitive here: number 0 equals both 5 and 7, yet 5 sorts before 7. A search
// can therefore land on an entry whose number differs from the one asked for.
int TRbtreeKyosobaComment::Compare(const char* a, const char* b) const
{
    const TBlock x = ReadBlock(a), y = ReadBlock(b);
    if (int c = CompareKeys(KeyText(x.Key), KeyText(y.Key))) return c;
    if (int c = Order(x.BirthYear, y.BirthYear)) return c;
    // Number 0 stands for every horse of the dam and year.
    if (x.HorseNum == 0 || y.HorseNum == 0) return 0;
    return Order(x.HorseNum, y.HorseNum);
}

int TRbtreeKyosobaComment::CompareDate(const char* stored, const char* candidate) const
{
    return Compare(stored, candidate);
}

void TRbtreeKyosobaComment::NewData(char* block) const
{
    TBlock b{};
    b.Slot = -1;
    WriteBlock(block, b);
}

// The reference may dangle once FComments grows, so copy the text before giving another node its
// first comment.
const std::string& TRbtreeKyosobaComment::CommentText(const TNode* node) const
{
    static const std::string empty;
    const TBlock b = ReadBlock(node->Data);
    return b.Slot < 0 ? empty : FComments[static_cast<std::size_t>(b.Slot)];
}

void TRbtreeKyosobaComment::SetCommentText(TNode* node, std::string_view text)
{
    TBlock b = ReadBlock(node->Data);
    // The first text, even an empty one, gives the node its slot, which it then keeps. Until then
    // the text passed in must not point into FComments, as emplace_back can move the strings.
    if (b.Slot < 0) {
        b.Slot = static_cast<std::int64_t>(FComments.size());
        FComments.emplace_back();
        WriteBlock(node->Data, b);
    }
    FComments[static_cast<std::size_t>(b.Slot)].assign(text);
}

_KYOSOBA_COMMENT TRbtreeKyosobaComment::Entry(const TNode* node) const
{
    const TBlock b = ReadBlock(node->Data);
    _KYOSOBA_COMMENT e;
    e.Key.assign(KeyText(b.Key));
    e.BirthYear = b.BirthYear;
    e.HorseNum = b.HorseNum;
    e.RunningNum = b.RunningNum;
    e.Comment = CommentText(node);
    return e;
}

void TRbtreeKyosobaComment::ParseLine(TNode* node, std::string_view line)
{
    std::string key;
    std::int32_t year;
    std::int64_t number;
    std::string_view text;
    SplitLine(line, key, year, number, text);
    TBlock b = ProbeBlock(key, year, number);
    // ProbeBlock sets Slot to -1. Restoring the old one lets LoadFile parse into its spare node
    // repeatedly without leaving an unused string behind for each merged line.
    b.Slot = ReadBlock(node->Data).Slot;
    WriteBlock(node->Data, b);
    SetCommentText(node, text);
}

void TRbtreeKyosobaComment::MergeComment(TNode* target, const TNode* source)
{
    std::string merged = CommentText(target);
    merged += CrLf;
    merged += CommentText(source);
    SetCommentText(target, merged);
}

// The entry returned may carry another number: with (A, 2015, 0) in the tree, asking for 123 gives
// that entry. The sorted array is not rebuilt here.
TNode* TRbtreeKyosobaComment::AddComment(std::string_view damName, std::int32_t birthYear, std::int64_t horseNum)
{
    const TBlock probe = ProbeBlock(damName, birthYear, horseNum);
    char key[sizeof(TBlock)];
    WriteBlock(key, probe);
    TNode* found = Search(key);
    if (!IsSentinel(found)) return found;
    TNode* node = NewNode();
    WriteBlock(node->Data, probe);
    return Insert(node);
}

// Binary search, valid only while FSorted is up to date. Number 0 matches whichever entry the
// halving meets first: with numbers 5, 7 and 9 at indexes 0 to 2 it gives 1.
std::int64_t TRbtreeKyosobaComment::FindComment(std::string_view damName, std::int32_t birthYear,
                                                std::int64_t horseNum) const
{
    char key[sizeof(TBlock)];
    WriteBlock(key, ProbeBlock(damName, birthYear, horseNum));
    std::int64_t low = 0, high = static_cast<std::int64_t>(FSorted.size()) - 1;
    while (low <= high) {
        const std::int64_t middle = (low + high) / 2;
        const int c = Compare(key, FSorted[static_cast<std::size_t>(middle)]);
        if (c > 0)
            low = middle + 1;
        else if (c < 0)
            high = middle - 1;
        else
            return middle;
    }
    return -1;
}

_KYOSOBA_COMMENT TRbtreeKyosobaComment::GetComment(std::int64_t index) const
{
    // The -1 of a failed FindComment can be passed in directly and gives an empty entry.
    if (index < 0 || index >= static_cast<std::int64_t>(FSorted.size())) return {};
    const TBlock b = ReadBlock(FSorted[static_cast<std::size_t>(index)]);
    _KYOSOBA_COMMENT e;
    e.Key.assign(KeyText(b.Key));
    e.BirthYear = b.BirthYear;
    e.HorseNum = b.HorseNum;
    e.RunningNum = b.RunningNum;
    if (b.Slot >= 0) e.Comment = FComments[static_cast<std::size_t>(b.Slot)];
    return e;
}

// Nodes arrive in key order, so entries of one dam are neighbours and a look at the previous one
// is enough. The names A, A, B get 1, 2, 1, whatever their birth years. VisitAll must have sized
// FSorted first.
void TRbtreeKyosobaComment::CollectNode(TNode* node)
{
    TBlock b = ReadBlock(node->Data);
    b.RunningNum = 1;
    if (FFill > 0) {
        const TBlock before = ReadBlock(FSorted[FFill - 1]);
        if (CompareKeys(KeyText(before.Key), KeyText(b.Key)) == 0) b.RunningNum = before.RunningNum + 1;
    }
    WriteBlock(node->Data, b);
    FSorted[FFill++] = node->Data;
}

void TRbtreeKyosobaComment::VisitAll()
{
    // The array will hold pointers into the nodes' own data, not copies.
    FSorted.assign(Count(), nullptr);
    FFill = 0;
    Walk(Root(), static_cast<TWalkCallback>(&TRbtreeKyosobaComment::CollectNode));
    FSorted.resize(FFill);
}

void TRbtreeKyosobaComment::LoadFile(const std::string& path)
{
    if (!std::filesystem::exists(path)) return;
    std::vector<char> bytes;
    try {
        ReadWholeFile(path, bytes);
    } catch (const std::exception& e) {
        // Whatever came before stays; the tree is no longer a whole copy of its files.
        FComplete = false;
        LogFailure("TRbtreeKyosobaComment.LoadFile", e.what(), path);
        // Entries of earlier loads stay usable, so the array is still refreshed. Nothing in this
        // class sets FComplete back to true, so SaveFile refuses from here on.
        VisitAll();
        return;
    }
    TNode* spare = NewNode();
    const TRunHooks* hooks = Hooks();
    ForEachLine(std::string_view(bytes.data(), bytes.size()), [&](std::string_view line) {
        ParseLine(spare, line);
        // With number 0 equal to any number, the line order matters: "A 2015 0 x" followed by "A
        // 2015 123 y" becomes one entry with number 0 and both texts.
        TNode* found = Search(spare);
        if (IsSentinel(found)) {
            Insert(spare);
            // The tree now holds the old spare, so the next line needs a fresh node.
            spare = NewNode();
        } else {
            MergeComment(found, spare);
            SetCommentText(spare, {});
        }
        if (hooks && hooks->yield) hooks->yield();
    });
    VisitAll();
}

void TRbtreeKyosobaComment::VisitNode(TNode* node)
{
    const std::string& comment = CommentText(node);
    // An entry made by AddComment and never given a text leaves no line in the file.
    if (comment.empty()) return;
    const TBlock b = ReadBlock(node->Data);
    ForEachLine(comment, [&](std::string_view piece) {
        // Merging empty texts can leave empty pieces, which are dropped. Every other piece repeats
        // the full key, so a comment of three lines becomes three file lines that LoadFile joins
        // again.
        if (!piece.empty()) AppendLine(*FOut, KeyText(b.Key), b.BirthYear, b.HorseNum, piece);
    });
}

void TRbtreeKyosobaComment::SaveFile(const std::string& path)
{
    if (!FComplete) throw std::runtime_error("the comment file was not read whole");
    std::string text;
    // VisitNode writes through FOut, which is set only for this walk. The whole text is built in
    // memory before the file is touched.
    FOut = &text;
    Walk(Root(), static_cast<TWalkCallback>(&TRbtreeKyosobaComment::VisitNode));
    FOut = nullptr;
    WriteReplacing(TxtPath(path), text);
}

// ---------------------------------------------------------------------------------------

int ReadKyosobaCommentLines(const std::string& path, std::vector<TKyosobaCommentLine>& lines)
{
    lines.clear();
    if (!std::filesystem::exists(path)) return 0;
    std::vector<char> bytes;
    try {
        ReadWholeFile(path, bytes);
    } catch (const std::exception& e) {
        LogFailure("ReadKyosobaCommentLines", e.what(), path);
        return -902;
    }
    ForEachLine(std::string_view(bytes.data(), bytes.size()), [&](std::string_view raw) {
        if (raw.empty()) return;
        TKyosobaCommentLine line;
        std::string_view text;
        SplitLine(raw, line.Key, line.BirthYear, line.HorseNum, text);
        line.Text.assign(text);
        // Keeping the raw bytes lets SaveHorseComment put other horses' lines back unchanged, even
        // where the parsed fields lost something, such as the end of a long name.
        line.Raw.assign(raw);
        lines.push_back(std::move(line));
    });
    return 0;
}

std::string FindHorseComment(const std::vector<TKyosobaCommentLine>& lines, std::string_view damName,
                             std::int32_t birthYear, std::int64_t horseNum)
{
    const std::string_view key = CutKey(damName);
    auto collect = [&](std::int64_t number) {
        std::string out;
        bool any = false;
        for (const TKyosobaCommentLine& l : lines) {
            if (l.HorseNum != number || l.BirthYear != birthYear || CompareKeys(l.Key, key) != 0) continue;
            if (any) out += CrLf;
            out += l.Text;
            any = true;
        }
        return std::pair(any, out);
    };
    auto own = collect(horseNum);
    // An own line with an empty text still counts as found and hides the entry with number 0.
    // Numbers must match exactly here, unlike in Compare.
    if (own.first || horseNum == 0) return own.second;
    return collect(0).second;
}

int SaveHorseComment(const std::string& path, std::string_view damName, std::int32_t birthYear,
                     std::int64_t horseNum, std::string_view comment, std::string& error)
{
    std::vector<TKyosobaCommentLine> lines;
    // Going on with an empty list would wipe the comments of all other horses in the file.
    if (ReadKyosobaCommentLines(path, lines) != 0) {
        error = "the comment file could not be read: " + path;
        return -902;
    }
    const std::string key(CutKey(damName));
    // Saving a numbered horse leaves the lines under number 0 alone. An empty comment adds nothing
    // below, so it deletes the horse's lines.
    std::erase_if(lines, [&](const TKyosobaCommentLine& l) {
        return l.HorseNum == horseNum && l.BirthYear == birthYear && CompareKeys(l.Key, key) == 0;
    });
    ForEachLine(comment, [&](std::string_view piece) {
        if (piece.empty()) return;
        TKyosobaCommentLine line{key, birthYear, horseNum, std::string(piece), {}};
        AppendLine(line.Raw, key, birthYear, horseNum, piece);
        // Takes off the CR LF that AppendLine added, since Raw is kept without it and the final
        // loop adds it to every line.
        line.Raw.resize(line.Raw.size() - 2);
        lines.push_back(std::move(line));
    });
    // Lines of one key keep their order; keys follow the order the program writes.
    std::stable_sort(lines.begin(), lines.end(), [](const TKyosobaCommentLine& a, const TKyosobaCommentLine& b) {
        if (int c = CompareKeys(a.Key, b.Key)) return c < 0;
        if (a.BirthYear != b.BirthYear) return a.BirthYear < b.BirthYear;
        return a.HorseNum < b.HorseNum;
    });
    std::string text;
    for (const TKyosobaCommentLine& l : lines) {
        text += l.Raw;
        text += CrLf;
    }
    try {
        // With nothing to store, no file is created; an existing file that lost its last line is
        // still rewritten as empty.
        if (lines.empty() && !std::filesystem::exists(path)) return 0;
        WriteReplacing(path, text);
    } catch (const std::exception& e) {
        error = e.what();
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "SaveHorseComment", error, path);
        return -999;
    }
    return 0;
}
