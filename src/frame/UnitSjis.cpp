#include "frame/UnitSjis.h"

#include <cerrno>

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

std::string Utf8ToSjis(std::string_view utf8)
{
    thread_local TIconv conv("CP932", "UTF-8");
    return conv.Convert(utf8, "?", SkipUtf8Char);
}
