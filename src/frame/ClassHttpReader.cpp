/*
 * Parses an HTTP/1.1 answer pushed in as pieces of any size. Feed appends to FPending and runs
 * Step, which loops while the state is Head or Body; FPart tells it whether the next bytes are
 * body data or a line to fetch with TakeLine. HeadEnded chooses the framing: a length body counts
 * FRemaining down, a chunked one cycles through ChunkSize, Data and ChunkEnd until a zero size
 * leads to Trailer. What is incomplete waits in FPending for the next Feed, and leaving Head and
 * Body is final.
 */
#include "frame/ClassHttpReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Takes an unsigned char because isalnum is undefined for the negative values a plain char may
// hold.
bool IsTokenChar(unsigned char c)
{
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string TrimBlanks(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// The items of comma-separated field values, blanks trimmed, empty items dropped.
std::vector<std::string> ListItems(const std::vector<std::string>& values)
{
    std::vector<std::string> items;
    for (const std::string& value : values) {
        size_t start = 0;
        for (;;) {
            const size_t comma = value.find(',', start);
            // Without a further comma the count is npos, which takes the rest of the value. "a,
            // ,b" gives "a" and "b".
            std::string item =
                TrimBlanks(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (!item.empty()) items.push_back(item);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return items;
}

} // namespace

std::vector<std::string> THttpReader::Values(const std::string& name) const
{
    std::vector<std::string> values;
    const std::string wanted = Lower(name);
    for (const auto& [field, value] : FFields)
        if (Lower(field) == wanted) values.push_back(value);
    return values;
}

void THttpReader::Fail(const std::string& error)
{
    // Bad ends the loop in Step and makes later Feed calls return at once. Status, fields and body
    // read so far stay readable.
    FState = TState::Bad;
    FError = error;
    FPending.clear();
}

THttpReader::TState THttpReader::Feed(const char* data, size_t size)
{
    // Once the state is final nothing more is stored, so FPending cannot grow after the end.
    if (FState != TState::Head && FState != TState::Body) return FState;
    FPending.append(data, size);
    Step();
    return FState;
}

THttpReader::TState THttpReader::Close()
{
    // Only an unfinished answer becomes Cut; Whole, Unframed and Bad keep their meaning when the
    // connection closes.
    if (FState == TState::Head || FState == TState::Body) FState = TState::Cut;
    return FState;
}

// A line ended by LF (a CR before it is dropped). False when no whole line is there yet,
// or when the line is too long or holds a bare CR or NUL (the reader is then Bad).
bool THttpReader::TakeLine(std::string& line)
{
    const bool inHead = FPart == TPart::StatusLine || FPart == TPart::Fields || FPart == TPart::Trailer;
    // All head lines share one budget, line ends included: after 65000 bytes, 536 of the 65536 are
    // left. Trailer lines go on counting from where the head stopped.
    const size_t limit = inHead ? MaxHeadBytes - std::min(FHeadBytes, MaxHeadBytes) : MaxLineBytes;
    const size_t end = FPending.find('\n');
    // Both cases need the limit: a long line may arrive whole in one Feed, and one without LF must
    // fail before it fills the memory.
    if (end == std::string::npos || end >= limit) {
        if (end != std::string::npos || FPending.size() >= limit)
            Fail(inHead ? "応答の見出しが長すぎます" : "チャンクの行が長すぎます");
        return false;
    }
    line.assign(FPending, 0, end);
    FPending.erase(0, end + 1);
    if (inHead) FHeadBytes += end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The length 2 is given because the NUL would otherwise end the literal. Only one CR was
    // dropped above, so a line ending in CR CR LF is refused here.
    if (line.find_first_of(std::string("\r\0", 2)) != std::string::npos) {
        Fail("応答の行に不正な文字があります");
        return false;
    }
    return true;
}

bool THttpReader::StatusLine(const std::string& line)
{
    // "HTTP/1.1 200 OK"; the reason may be empty.
    auto digit = [&](size_t i) { return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); };
    // The size test comes before the fixed positions are read. "HTTP/1.1 204" with exactly 12
    // characters passes; the status is then 100 to 599, so stoi below cannot throw.
    if (line.compare(0, 7, "HTTP/1.") != 0 || !digit(7) || line.size() < 12 || line[8] != ' ' || !digit(9) ||
        !digit(10) || !digit(11) || line[9] < '1' || line[9] > '5' || (line.size() > 12 && line[12] != ' ')) {
        Fail("応答の状態行が不正です");
        return false;
    }
    FStatus = std::stoi(line.substr(9, 3));
    FReason = line.size() > 13 ? line.substr(13) : std::string();
    return true;
}

bool THttpReader::FieldLine(const std::string& line, bool trailer)
{
    // A line folded onto the one before is no longer allowed: it could hide a field.
    const size_t colon = line.find(':');
    bool ok = colon != std::string::npos && colon > 0;
    // A blank is no token character, so this refuses folded lines, which start with one, and also
    // "Name : value".
    for (size_t i = 0; ok && i < colon; ++i)
        ok = IsTokenChar(static_cast<unsigned char>(line[i]));
    for (size_t i = ok ? colon + 1 : line.size(); ok && i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        ok = c == '\t' || (c >= 0x20 && c != 0x7F);
    }
    if (!ok) {
        Fail("応答の見出し行が不正です");
        return false;
    }
    // Trailer fields are checked but not kept, so they cannot change what the head said.
    if (!trailer) FFields.emplace_back(line.substr(0, colon), TrimBlanks(line.substr(colon + 1)));
    return true;
}

bool THttpReader::HeadEnded()
{
    if (FStatus < 200) {
        if (FStatus == 101) {
            Fail("想定しないプロトコル切り替えの応答です");
            return false;
        }
        // An interim answer: the real one follows.
        FStatus = 0;
        // Fields of the interim answer must go, or its values would mix with those of the real one
        // when the framing is chosen. The head budget starts afresh too.
        FReason.clear();
        FFields.clear();
        FHeadBytes = 0;
        FPart = TPart::StatusLine;
        return true;
    }
    // Set before the framing is judged, so a refusal below still leaves the status and fields
    // marked as read.
    FHeadRead = true;
    // These statuses have no body whatever their fields say, so the framing stays None.
    if (FStatus == 204 || FStatus == 304) {
        FState = TState::Whole;
        return false;
    }
    const std::vector<std::string> codings = ListItems(Values("Transfer-Encoding"));
    const std::vector<std::string> lengths = ListItems(Values("Content-Length"));
    if (!codings.empty()) {
        // Transfer-Encoding overrides Content-Length; we ask for no other coding.
        if (codings.size() != 1 || Lower(codings[0]) != "chunked") {
            Fail("未対応の転送符号化です: " + Values("Transfer-Encoding").front());
            return false;
        }
        FFraming = TFraming::Chunked;
        FState = TState::Body;
        FPart = TPart::ChunkSize;
        return true;
    }
    // Asks for the raw values, not the list items: a field that is present but empty is refused
    // instead of passing as absent.
    if (!Values("Content-Length").empty()) {
        // Repeated lengths must agree.
        const std::string first = lengths.empty() ? std::string() : lengths.front();
        // Eighteen digits always fit a long long, so stoll cannot throw. The comparison is of
        // text: "5, 5" passes, "5, 05" does not.
        const bool ok = !first.empty() && first.size() <= 18 && std::all_of(first.begin(), first.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }) && std::all_of(lengths.begin(), lengths.end(), [&](const std::string& l) { return l == first; });
        if (!ok) {
            Fail("Content-Length が不正です");
            return false;
        }
        FFraming = TFraming::Length;
        FContentLength = std::stoll(first);
        FRemaining = FContentLength;
        // A length of 0 is whole at once, and the false returned then stops Step.
        FState = FRemaining == 0 ? TState::Whole : TState::Body;
        FPart = TPart::Data;
        return FState == TState::Body;
    }
    FFraming = TFraming::Close;
    FState = TState::Unframed;
    return false;
}

bool THttpReader::ChunkSizeLine(const std::string& line)
{
    // chunk-size [ chunk-ext ], the size in hexadecimal.
    size_t i = 0;
    long long size = 0;
    int significant = 0;
    for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
        const int d = std::isdigit(static_cast<unsigned char>(line[i]))
                          ? line[i] - '0'
                          : std::tolower(static_cast<unsigned char>(line[i])) - 'a' + 10;
        // Leading zeros do not count, so "0001A" has two significant digits and gives 26. Fifteen
        // hexadecimal digits are 60 bits, which keeps the size from overflowing.
        if (significant > 0 || d != 0) ++significant;
        if (significant > 15) break;
        size = size * 16 + d;
    }
    size_t rest = i;
    while (rest < line.size() && (line[rest] == ' ' || line[rest] == '\t'))
        ++rest;
    if (i == 0 || significant > 15 || (rest < line.size() && line[rest] != ';')) {
        Fail("チャンクの大きさが不正です: " + line.substr(0, 40));
        return false;
    }
    FRemaining = size;
    FPart = size == 0 ? TPart::Trailer : TPart::Data;
    return true;
}

void THttpReader::Step()
{
    std::string line;
    while (FState == TState::Head || FState == TState::Body) {
        if (FPart == TPart::Data) {
            // With 10 bytes due and 4 pending, 4 move to the body, 6 stay due and Step waits for
            // the next Feed.
            const size_t take = static_cast<size_t>(std::min<long long>(FRemaining, FPending.size()));
            FBody.append(FPending, 0, take);
            FPending.erase(0, take);
            FRemaining -= static_cast<long long>(take);
            if (FRemaining > 0) return;
            if (FFraming == TFraming::Length) {
                FState = TState::Whole;
                return;
            }
            FPart = TPart::ChunkEnd;
            continue;
        }
        // False means either that more bytes are needed or that Fail was called; Step stops in
        // both cases.
        if (!TakeLine(line)) return;
        switch (FPart) {
        case TPart::StatusLine:
            if (!StatusLine(line)) return;
            FPart = TPart::Fields;
            break;
        case TPart::Fields:
            if (line.empty()) {
                // True means there is more to read at the FPart that HeadEnded set; false means
                // the state is already final.
                if (!HeadEnded()) return;
            } else if (!FieldLine(line, false)) {
                return;
            }
            break;
        case TPart::ChunkSize:
            if (!ChunkSizeLine(line)) return;
            break;
        case TPart::ChunkEnd:
            if (!line.empty()) {
                Fail("チャンクの終わりが不正です");
                return;
            }
            FPart = TPart::ChunkSize;
            break;
        case TPart::Trailer:
            // The zero-size chunk alone is not the end: without this empty line a closing
            // connection still makes the answer Cut.
            if (line.empty()) {
                FState = TState::Whole;
                return;
            }
            if (!FieldLine(line, true)) return;
            break;
        case TPart::Data:
            break;
        }
    }
}
