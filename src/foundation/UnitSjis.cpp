#include "foundation/UnitSjis.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <iconv.h>

namespace {

// One descriptor per direction and thread, opened on first use: opening iconv per
// call costs far more than the conversion of a short field.
class TIconv
{
public:
    TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~TIconv()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts the whole input; an unconvertible or truncated character is replaced
    // by `replacement` and skipped (its length told by `skip`).
    template <typename Skip> std::string Convert(std::string_view in, std::string_view replacement, Skip skip)
    {
        std::string out;
        if (in.empty()) return out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::string(replacement);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (rc != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: mark the bad byte and go on after it.
            if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
            size_t n = skip(reinterpret_cast<const unsigned char*>(src), srcLeft);
            src += n;
            srcLeft -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

// A lead byte with its trail byte is one character even when it has no mapping.
size_t SkipSjisChar(const unsigned char* p, size_t left)
{
    unsigned char b = p[0];
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return lead && left >= 2 && p[1] >= 0x40 && p[1] <= 0xFC && p[1] != 0x7F ? 2 : 1;
}

// A character without a CP932 mapping is skipped whole, continuation bytes included.
size_t SkipUtf8Char(const unsigned char* p, size_t left)
{
    size_t n = 1;
    if (p[0] >= 0xC0)
        while (n < left && n < 4 && (p[n] & 0xC0) == 0x80)
            ++n;
    return n;
}

} // namespace

std::string SjisToUtf8(std::string_view cp932)
{
    thread_local TIconv conv("UTF-8", "CP932");
    return conv.Convert(cp932, "\xEF\xBF\xBD", SkipSjisChar);
}

namespace {

// What a Linux input method types for a character of CP932's own, and the character CP932's
// byte pair reads back as. The converter maps most of them on the way in, but not back, and
// not every converter maps all of them.
struct TTypedForm
{
    std::string_view Typed;
    std::string_view Sjis;
};
constexpr TTypedForm kTypedForms[] = {
    {"\xE3\x80\x9C", "\xEF\xBD\x9E"}, // U+301C wave dash -> U+FF5E (0x8160)
    {"\xE2\x88\x92", "\xEF\xBC\x8D"}, // U+2212 minus sign -> U+FF0D (0x817C)
    {"\xE2\x80\x94", "\xE2\x80\x95"}, // U+2014 em dash -> U+2015 (0x815C)
    {"\xE2\x80\x96", "\xE2\x88\xA5"}, // U+2016 double vertical line -> U+2225 (0x8161)
    {"\xC2\xA2", "\xEF\xBF\xA0"},     // U+00A2 cent -> U+FFE0 (0x8191)
    {"\xC2\xA3", "\xEF\xBF\xA1"},     // U+00A3 pound -> U+FFE1 (0x8192)
    {"\xC2\xAC", "\xEF\xBF\xA2"},     // U+00AC not sign -> U+FFE2 (0x81CA)
};

const TTypedForm* TypedFormAt(std::string_view utf8, size_t pos)
{
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b != 0xC2 && b != 0xE2 && b != 0xE3) return nullptr;
    for (const TTypedForm& form : kTypedForms)
        if (utf8.substr(pos, form.Typed.size()) == form.Typed) return &form;
    return nullptr;
}

bool HasTypedForm(std::string_view utf8)
{
    for (size_t i = 0; i < utf8.size(); ++i)
        if (TypedFormAt(utf8, i)) return true;
    return false;
}

// The code point of the UTF-8 character at the start of text (U+FFFD when broken).
char32_t CodePoint(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (n == 0) return 0xFFFD;
    if (p[0] < 0x80) return p[0];
    const size_t length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || n < length) return 0xFFFD;
    char32_t cp = p[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
        cp = cp << 6 | (p[i] & 0x3F);
    return cp;
}

// Characters that show nothing of their own in a message.
bool ShowsNothing(char32_t cp)
{
    return cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || (cp >= 0x0300 && cp <= 0x036F) ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x2060 && cp <= 0x206F) ||
           cp == 0x3000 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || (cp >= 0xE0000 && cp <= 0xE01EF);
}

} // namespace

std::string FoldToSjisForms(std::string_view utf8)
{
    if (!HasTypedForm(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size() + 8);
    for (size_t i = 0; i < utf8.size();) {
        if (const TTypedForm* form = TypedFormAt(utf8, i)) {
            out += form->Sjis;
            i += form->Typed.size();
        } else {
            out.push_back(utf8[i++]);
        }
    }
    return out;
}

std::string Utf8ToSjis(std::string_view utf8)
{
    thread_local TIconv conv("CP932", "UTF-8");
    if (HasTypedForm(utf8)) return conv.Convert(FoldToSjisForms(utf8), "?", SkipUtf8Char);
    return conv.Convert(utf8, "?", SkipUtf8Char);
}

std::vector<std::string> SjisUnstorable(std::string_view utf8)
{
    std::vector<std::string> lacking;
    const std::string folded = FoldToSjisForms(utf8);
    if (SjisToUtf8(Utf8ToSjis(folded)) == folded) return lacking;
    // Character by character: one the converter maps to another (or to "?") is lacking.
    for (size_t i = 0; i < folded.size();) {
        const size_t length =
            SkipUtf8Char(reinterpret_cast<const unsigned char*>(folded.data()) + i, folded.size() - i);
        const std::string c = folded.substr(i, length);
        i += length;
        if (SjisToUtf8(Utf8ToSjis(c)) == c) continue;
        if (std::find(lacking.begin(), lacking.end(), c) == lacking.end()) lacking.push_back(c);
    }
    return lacking;
}

std::string NameCharacters(const std::vector<std::string>& characters)
{
    std::string out;
    for (const std::string& c : characters) {
        if (!out.empty()) out += ' ';
        const char32_t cp = CodePoint(c);
        if (!ShowsNothing(cp)) {
            out += c;
            continue;
        }
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        out += code;
    }
    return out;
}

namespace {

using u8 = unsigned char;

constexpr bool IsLead(u8 b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsTrail(u8 b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The text up to its first zero byte.
std::string_view UpToZero(std::string_view text)
{
    if (text.empty()) return text; // memchr wants a real pointer even for no bytes
    const void* zero = std::memchr(text.data(), 0, text.size());
    return zero ? text.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - text.data())) : text;
}

// Full-width codes of the printable ASCII bytes 0x20-0x7E.
constexpr unsigned short kAsciiFull[0x5F] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C,
    0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256, 0x8257, 0x8258, 0x8146, 0x8147,
    0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268,
    0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E, 0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151, 0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285,
    0x8286, 0x8287, 0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150,
};

// Full-width codes of the half-width katakana bytes 0xA1-0xDF (JIS X 0201 to JIS X 0208).
constexpr unsigned short kKanaFull[0x3F] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
    0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352,
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384,
    0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,
};

constexpr bool TakesVoicedMark(u8 b)
{
    return (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE);
}
constexpr bool TakesSemiVoicedMark(u8 b)
{
    return b >= 0xCA && b <= 0xCE;
}

// Half-width form of the full-width codes 0x8140-0x83FF: up to two bytes and the kind
// (1 ASCII, 2 katakana) that governs the conversion; kind 0 means no half-width form.
struct THalfForm
{
    u8 bytes[2];
    u8 size;
    u8 kind;
};
constexpr unsigned kHalfFirst = 0x8140;
constexpr unsigned kHalfLast = 0x83FF;

struct THalfTable
{
    THalfForm forms[kHalfLast - kHalfFirst + 1];
};

constexpr THalfTable MakeHalfTable()
{
    THalfTable t{};
    auto set = [&t](unsigned code, u8 b1, u8 b2, u8 size, u8 kind) {
        t.forms[code - kHalfFirst] = THalfForm{{b1, b2}, size, kind};
    };
    for (unsigned b = 0x20; b <= 0x7E; ++b)
        set(kAsciiFull[b - 0x20], static_cast<u8>(b), 0, 1, 1);
    for (unsigned b = 0xA1; b <= 0xDF; ++b) {
        unsigned code = kKanaFull[b - 0xA1];
        set(code, static_cast<u8>(b), 0, 1, 2);
        if (TakesVoicedMark(static_cast<u8>(b))) set(code + 1, static_cast<u8>(b), 0xDE, 2, 2);
        if (TakesSemiVoicedMark(static_cast<u8>(b))) set(code + 2, static_cast<u8>(b), 0xDF, 2, 2);
    }
    set(0x8394, 0xB3, 0xDE, 2, 2); // ヴ
    return t;
}

constexpr THalfTable kHalfTable = MakeHalfTable();

bool KindAllows(unsigned char kind, u8 formKind)
{
    return !(kind == 1 && formKind == 2) && !(kind == 2 && formKind == 1);
}

void PutCode(std::string& out, unsigned code)
{
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

// Walks the characters as the trimming and counting do: a lead byte with a non-zero
// byte after it is one character, whatever that byte is. The text holds no zero byte.
template <typename Visit> void ForEachSjisChar(std::string_view text, Visit visit)
{
    const u8* p = reinterpret_cast<const u8*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (IsLead(p[i]) && i + 1 < n) {
            visit(i, size_t{2}, static_cast<unsigned>(p[i]) << 8 | p[i + 1]);
            i += 2;
        } else {
            visit(i, size_t{1}, static_cast<unsigned>(p[i]));
            ++i;
        }
    }
}

} // namespace

bool IsCleanSjis(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<u8>(text[i]);
        if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) continue;
        if (!IsLead(b) || i + 1 >= text.size() || !IsTrail(static_cast<u8>(text[++i]))) return false;
    }
    return true;
}

bool IsSjisLeadByteAt(std::string_view text, size_t pos)
{
    return pos + 1 < text.size() && IsLead(static_cast<u8>(text[pos])) && text[pos + 1] != '\0';
}

std::string_view SjisLeft(std::string_view text, size_t bytes)
{
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + (IsSjisLeadByteAt(text, end) ? 2 : 1);
        if (next > bytes) break;
        end = next;
    }
    return text.substr(0, end);
}

bool IsSjisBlank(unsigned code)
{
    return code <= 0x20 || code == 0x7F || code == 0x8140;
}

unsigned SjisCharCode(std::string_view text, size_t pos, size_t* length)
{
    if (IsSjisLeadByteAt(text, pos)) {
        if (length) *length = 2;
        return static_cast<unsigned>(static_cast<u8>(text[pos])) << 8 | static_cast<u8>(text[pos + 1]);
    }
    if (length) *length = 1;
    return static_cast<u8>(text[pos]);
}

std::string TrimSjis(std::string_view text)
{
    return std::string(TrimSjisView(text));
}

std::string_view TrimSjisView(std::string_view text)
{
    text = UpToZero(text);
    size_t begin = std::string_view::npos;
    size_t end = 0;
    ForEachSjisChar(text, [&](size_t pos, size_t length, unsigned code) {
        if (IsSjisBlank(code)) return;
        if (begin == std::string_view::npos) begin = pos;
        end = pos + length;
    });
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, end - begin);
}

int SjisLength(std::string_view text)
{
    int count = 0;
    ForEachSjisChar(UpToZero(text), [&count](size_t, size_t, unsigned) { ++count; });
    return count;
}

namespace {

// Appends the full-width form of text (without its zero tail) to out.
void AppendFullWidth(std::string_view text, unsigned char kind, std::string& out)
{
    for (size_t i = 0; i < text.size(); ++i) {
        u8 b = static_cast<u8>(text[i]);
        u8 next = i + 1 < text.size() ? static_cast<u8>(text[i + 1]) : 0;
        if (IsLead(b) && IsTrail(next)) {
            out.append(text.substr(i, 2));
            ++i;
        } else if (b >= 0x20 && b <= 0x7E && kind != 2) {
            PutCode(out, kAsciiFull[b - 0x20]);
        } else if (b >= 0xA1 && b <= 0xDF && kind != 1) {
            unsigned code = kKanaFull[b - 0xA1];
            if (next == 0xDE && TakesVoicedMark(b)) {
                code += 1;
                ++i;
            } else if (next == 0xDF && TakesSemiVoicedMark(b)) {
                code += 2;
                ++i;
            }
            PutCode(out, code);
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
}

} // namespace

std::string SjisToFullWidth(std::string_view text, unsigned char kind)
{
    text = UpToZero(text);
    std::string out;
    out.reserve(text.size() * 2);
    AppendFullWidth(text, kind, out);
    return out;
}

void NormalizeSjisName(std::string_view text, std::string& out)
{
    out.clear();
    AppendFullWidth(UpToZero(text), 3, out);
    // Capitals and blank removal in one pass over the full-width text, in place.
    size_t w = 0;
    for (size_t i = 0; i < out.size();) {
        u8 b = static_cast<u8>(out[i]);
        u8 next = i + 1 < out.size() ? static_cast<u8>(out[i + 1]) : 0;
        if (IsLead(b) && IsTrail(next)) {
            i += 2;
            if (b == 0x81 && next == 0x40) continue;
            if (b == 0x82 && next >= 0x81 && next <= 0x9A) next = static_cast<u8>(next - 0x21);
            out[w++] = static_cast<char>(b);
            out[w++] = static_cast<char>(next);
        } else {
            out[w++] = static_cast<char>(b);
            ++i;
        }
    }
    out.resize(w);
}

bool SjisContains(std::string_view text, std::string_view needle)
{
    if (needle.empty()) return true;
    const u8* p = reinterpret_cast<const u8*>(text.data());
    for (size_t i = 0; i + needle.size() <= text.size();) {
        if (p[i] == static_cast<u8>(needle[0]) && std::memcmp(text.data() + i, needle.data(), needle.size()) == 0)
            return true;
        i += IsLead(p[i]) && i + 1 < text.size() && IsTrail(p[i + 1]) ? 2 : 1;
    }
    return false;
}

std::string SjisToHalfWidth(std::string_view text, unsigned char kind)
{
    text = UpToZero(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        u8 b = static_cast<u8>(text[i]);
        u8 next = i + 1 < text.size() ? static_cast<u8>(text[i + 1]) : 0;
        if (!(IsLead(b) && IsTrail(next))) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        unsigned code = static_cast<unsigned>(b) << 8 | next;
        const THalfForm* form =
            code >= kHalfFirst && code <= kHalfLast ? &kHalfTable.forms[code - kHalfFirst] : nullptr;
        if (form && form->kind != 0 && KindAllows(kind, form->kind))
            out.append(reinterpret_cast<const char*>(form->bytes), form->size);
        else
            out.append(text.substr(i, 2));
        ++i;
    }
    return out;
}

std::string SjisToUpperCase(std::string_view text)
{
    text = UpToZero(text);
    std::string out(text);
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        u8 b = static_cast<u8>(out[i]);
        u8 next = static_cast<u8>(out[i + 1]);
        if (!(IsLead(b) && IsTrail(next))) continue;
        if (b == 0x82 && next >= 0x81 && next <= 0x9A) out[i + 1] = static_cast<char>(next - 0x21);
        ++i;
    }
    return out;
}

std::string ToFullWidth(std::string_view utf8)
{
    // Without the system's locale mapping: ASCII to the full-width forms block and
    // half-width katakana to their full-width letters, which is all the callers pass.
    constexpr int kMaxChars = 256;
    std::string out;
    int chars = 0;
    size_t i = 0;
    while (i < utf8.size() && chars < kMaxChars) {
        u8 b = static_cast<u8>(utf8[i]);
        size_t length = SkipUtf8Char(reinterpret_cast<const u8*>(utf8.data()) + i, utf8.size() - i);
        if (b == 0x20) {
            out += "\xE3\x80\x80"; // U+3000
        } else if (b > 0x20 && b < 0x7F) {
            unsigned cp = 0xFF01 + (b - 0x21);
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (length == 3 && b == 0xEF) {
            // U+FF61-U+FF9F are the half-width katakana 0xA1-0xDF of CP932.
            unsigned cp =
                (b & 0x0F) << 12 | (static_cast<u8>(utf8[i + 1]) & 0x3F) << 6 | (static_cast<u8>(utf8[i + 2]) & 0x3F);
            if (cp >= 0xFF61 && cp <= 0xFF9F) {
                std::string code;
                PutCode(code, kKanaFull[cp - 0xFF61]);
                out += SjisToUtf8(code);
            } else {
                out.append(utf8.substr(i, length));
            }
        } else {
            out.append(utf8.substr(i, length));
        }
        i += length;
        ++chars;
    }
    return out;
}

std::string_view AnsiTrimView(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<u8>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<u8>(text[end - 1]) <= 0x20)
        --end;
    return text.substr(begin, end - begin);
}

std::string AnsiTrim(std::string_view text)
{
    return std::string(AnsiTrimView(text));
}

std::string AnsiReplaceAll(std::string_view text, std::string_view oldPattern, std::string_view newPattern)
{
    if (oldPattern.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    // A match must start on a character: the trail byte of ソ (0x5C) is no backslash.
    size_t from = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text.compare(pos, oldPattern.size(), oldPattern) == 0) {
            out.append(text.substr(from, pos - from));
            out.append(newPattern);
            pos += oldPattern.size();
            from = pos;
        } else {
            pos += IsSjisLeadByteAt(text, pos) ? 2 : 1;
        }
    }
    out.append(text.substr(from));
    return out;
}
