#include <algorithm>
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "foundation/UnitSjis.h"

namespace {

TEST(SjisConversion, Cp932AndUtf8RoundTrip)
{
    struct Case
    {
        std::string cp932;
        std::string utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"ABC 123", "ABC 123"},
        {"\x83\x5C", "ソ"},
        {"\x8A\xBF\x8E\x9A", "漢字"},
        {"\xB1\xB2", "ｱｲ"},
        // CP932, not SHIFT_JIS: wave dash, backslash-like and circled digits.
        {"\x81\x60", "～"},
        {"\x81\x5F", "＼"},
        {"\x87\x40", "①"},
        {"\\~", "\\~"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SjisToUtf8(c.cp932), c.utf8) << c.utf8;
        EXPECT_EQ(Utf8ToSjis(c.utf8), c.cp932) << c.utf8;
    }
}

// What input methods on Linux type for CP932's own characters is stored as CP932's byte pair
// and read back as CP932's character; what CP932 lacks is named, each character once.
TEST(SjisConversion, TypedTextIsStoredAsTheCP932CharacterItStandsFor)
{
    struct Case
    {
        const char* typed;
        std::string cp932;
        const char* shown;
    };
    const Case stored[] = {
        {"〜", "\x81\x60", "～"}, {"−", "\x81\x7C", "－"}, {"—", "\x81\x5C", "―"}, {"‖", "\x81\x61", "∥"},
        {"¢", "\x81\x91", "￠"}, {"£", "\x81\x92", "￡"}, {"¬", "\x81\xCA", "￢"},
        // CP932's own characters stay as they are.
        {"～－―∥￠￡￢", "\x81\x60\x81\x7C\x81\x5C\x81\x61\x81\x91\x81\x92\x81\xCA", "～－―∥￠￡￢"},
        {"a〜b\r\n−", "a\x81\x60" "b\r\n\x81\x7C", "a～b\r\n－"},
    };
    for (const Case& c : stored) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Utf8ToSjis(c.typed), c.cp932);
        EXPECT_EQ(SjisToUtf8(c.cp932), c.shown);
        EXPECT_EQ(FoldToSjisForms(c.typed), c.shown);
        EXPECT_TRUE(SjisUnstorable(c.typed).empty());
    }

    struct Refused
    {
        const char* typed;
        std::vector<std::string> lacking;
        const char* named;
    };
    const Refused refused[] = {
        {"\U0001F600", {"\U0001F600"}, "\U0001F600"},
        {"€", {"€"}, "€"},
        {"〜\U0001F600x€y\U0001F600", {"\U0001F600", "€"}, "\U0001F600 €"},
        // Mapped by the converter to another character, not held: the yen sign and overline
        // would read back as "\\" and "~".
        {"¥‾", {"¥", "‾"}, "¥ ‾"},
        // A character that shows nothing is named by its code.
        {"\u2764\uFE0F", {"\u2764", "\uFE0F"}, "\u2764 U+FE0F"},
        {"\xEF\xBF\xBD", {"\xEF\xBF\xBD"}, "\xEF\xBF\xBD"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(SjisUnstorable(c.typed), c.lacking);
        EXPECT_EQ(NameCharacters(c.lacking), c.named);
    }
    EXPECT_TRUE(SjisUnstorable("").empty());
}

TEST(SjisConversion, BadInputIsReplacedNotLost)
{
    // A lone lead byte at the end and an unmapped pair are marked; the text around stays.
    EXPECT_EQ(SjisToUtf8("A\x81"), "A\xEF\xBF\xBD");
    EXPECT_EQ(SjisToUtf8("A\x85\x40Z"), "A\xEF\xBF\xBDZ");
    // A character CP932 cannot hold becomes one "?", and broken UTF-8 too.
    EXPECT_EQ(Utf8ToSjis("a😀b"), "a?b");
    EXPECT_EQ(Utf8ToSjis("a\xFF"
                         "b"),
              "a?b");
    // Long texts grow the output buffer.
    std::string longText(10000, '\x82');
    for (size_t i = 1; i < longText.size(); i += 2)
        longText[i] = '\xA0';
    EXPECT_EQ(Utf8ToSjis(SjisToUtf8(longText)), longText);
}

// Texts below are written in UTF-8 for reading and turned into CP932 bytes here.
std::string S(const char* utf8)
{
    return Utf8ToSjis(utf8);
}

TEST(TrimSjis, BlanksAtBothEndsOnly)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {S("\xE3\x80\x80 ABC \xE3\x80\x80"), "ABC"},
        {S("A\xE3\x80\x80"
           "B"),
         S("A\xE3\x80\x80"
           "B")},
        {S(" \xE3\x80\x80\t \x7F"), ""},
        {"", ""},
        {"\r\nX\r\n", "X"},
        // A trailing lone lead byte is one single-byte character and stays.
        {" A\x81", "A\x81"},
        // ソ and ー end in 0x5C and 0x5B, 0x8140's trail byte is 0x40: never split or
        // taken for blanks.
        {S("ソ "), S("ソ")},
        {"\x83\x40 ", "\x83\x40"},
        // Half-width katakana are never blank.
        {"\xA0\xB1 ", "\xA0\xB1"},
        // The text ends at its first zero byte.
        {std::string(" AB\0CD ", 8), "AB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimSjis(c.in), c.out) << SjisToUtf8(c.in);
}

TEST(SjisLength, CountsCharacters)
{
    struct Case
    {
        std::string in;
        int length;
    };
    const Case cases[] = {
        {S("ｱｲ漢字"), 4}, {"", 0}, {"ABC", 3}, {S("ソ\\"), 2}, {"A\x81", 2}, {std::string("A\x81\0B", 4), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SjisLength(c.in), c.length) << SjisToUtf8(c.in);
}

TEST(SjisWidth, ConvertsByTable)
{
    struct Case
    {
        const char* name;
        std::string (*convert)(std::string_view, unsigned char);
        unsigned char kind;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"voiced and ASCII", SjisToFullWidth, 3, S("ｶﾞﾊﾟa1\\~"), S("ガパａ１￥￣")},
        {"vu is not joined", SjisToFullWidth, 3, S("ｳﾞ"), S("ウ゛")},
        {"kanji stays", SjisToFullWidth, 3, S("漢"), S("漢")},
        {"marks after other kana", SjisToFullWidth, 3, S("ｱﾞﾅﾟﾊﾞﾟ"), S("ア゛ナ゜バ゜")},
        {"quotes and minus", SjisToFullWidth, 3, S("\"'`-"), S("”’‘－")},
        {"kind 1 only ASCII", SjisToFullWidth, 1, S("aｱ"), S("ａｱ")},
        {"kind 2 only kana", SjisToFullWidth, 2, S("aｶﾞ"), S("aガ")},
        {"controls copied", SjisToFullWidth, 3, "\t\x7F\x80\xA0\xFD", "\t\x7F\x80\xA0\xFD"},
        {"lead without trail", SjisToFullWidth, 3, "\x81\x20", "\x81\x81\x40"},
        {"ends at zero", SjisToFullWidth, 3, std::string("a\0b", 3), S("ａ")},
        {"voiced back", SjisToHalfWidth, 3, S("ガパＡ１　"), S("ｶﾞﾊﾟA1 ")},
        {"vu back", SjisToHalfWidth, 3, S("ヴ"), S("ｳﾞ")},
        {"no half form", SjisToHalfWidth, 3, S("ヶあヮ“漢"), S("ヶあヮ“漢")},
        {"kind 1 back", SjisToHalfWidth, 1, S("Ａア"), S("Aア")},
        {"kind 2 back", SjisToHalfWidth, 2, S("Ａア"), S("Ａｱ")},
        {"so and minus back", SjisToHalfWidth, 3, S("ソ－ー"), S("ｿ-ｰ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SjisToUtf8(c.convert(c.in, c.kind)), SjisToUtf8(c.out)) << c.name;
}

TEST(SjisWidth, EveryHalfWidthByteRoundTrips)
{
    for (int b = 0x20; b <= 0xDF; ++b) {
        if (b > 0x7E && b < 0xA1) continue;
        std::string half(1, static_cast<char>(b));
        std::string full = SjisToFullWidth(half);
        ASSERT_EQ(full.size(), 2u) << b;
        EXPECT_EQ(SjisToHalfWidth(full), half) << b;
        // Unicode's compatibility mapping agrees, except where the table chooses its
        // own form (quotes, yen sign, overline) or a spacing sound mark.
        if (std::string("\"'`\\~").find(static_cast<char>(b)) != std::string::npos || b == 0xDE || b == 0xDF) continue;
        QString nfkc = QString::fromStdString(SjisToUtf8(full)).normalized(QString::NormalizationForm_KC);
        QString direct = QString::fromStdString(SjisToUtf8(half)).normalized(QString::NormalizationForm_KC);
        EXPECT_EQ(nfkc, direct) << b;
    }
    // Every voiced and semi-voiced katakana goes back to its two bytes and forward again.
    const std::string voiced = S("ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴ");
    EXPECT_EQ(SjisToFullWidth(SjisToHalfWidth(voiced)), voiced.substr(0, voiced.size() - 2) + S("ウ゛"));
}

TEST(SjisWidth, TypedNameMatchesStoredName)
{
    EXPECT_EQ(SjisToUpperCase(S("ａｂcd")), S("ＡＢcd"));
    EXPECT_EQ(SjisToUpperCase(S("ｚソ")), S("Ｚソ"));
    EXPECT_EQ(SjisToUpperCase(SjisToFullWidth(S("abc ﾃﾞｨｰﾌﾟ"))), S("ＡＢＣ　ディープ"));
}

// The one form names are compared in, into a reused buffer; a part is found only at a
// character boundary of the text.
TEST(SjisNames, NormalisedAndSearchedByCharacter)
{
    struct
    {
        const char* In;
        const char* Out;
    } cases[] = {
        {"Deep Impact", "ＤＥＥＰＩＭＰＡＣＴ"},
        {"ﾃﾞｨｰﾌﾟ　ｲﾝﾊﾟｸﾄ", "ディープインパクト"},
        {"ｄｅｅｐ　", "ＤＥＥＰ"},
        {"", ""},
    };
    std::string out = "left over";
    for (const auto& c : cases) {
        NormalizeSjisName(S(c.In), out);
        EXPECT_EQ(out, S(c.Out)) << c.In;
    }
    // A record field ends at its first zero byte.
    NormalizeSjisName(std::string("ab\0cd", 5), out);
    EXPECT_EQ(out, S("ＡＢ"));

    EXPECT_TRUE(SjisContains(S("日本ダービー"), S("ダービー")));
    EXPECT_TRUE(SjisContains(S("ダービー"), ""));
    EXPECT_FALSE(SjisContains(S("ダービー"), S("日本ダービー")));
    // "メア" is 83 81 83 41; "＜" (81 83) lies across the boundary.
    EXPECT_FALSE(SjisContains(S("メア"), S("＜")));
    EXPECT_TRUE(SjisContains(S("メ＜"), S("＜")));
}

// A text cut to a width in bytes ends between two characters, whatever the width and
// the mix of single- and double-byte characters.
TEST(SjisLeft, CutsOnlyBetweenCharacters)
{
    struct
    {
        const char* Text;
        size_t Bytes;
        const char* Out;
    } cases[] = {
        {"5+5+5(母方)", 9, "5+5+5(母"}, // 方 would be cut after its lead byte
        {"5+5+5(父方)", 8, "5+5+5(父"},
        {"4+5(父方)", 9, "4+5(父方)"},
        {"4+5(父方)", 10, "4+5(父方)"},
        {"4+5(父方)", 8, "4+5(父方"},
        {"4+5(父方)", 7, "4+5(父"},
        {"ﾃﾞｨｰﾌﾟ", 3, "ﾃﾞｨ"}, // half-width kana are single bytes
        {"日本", 1, ""},
        {"日本", 0, ""},
        {"", 5, ""},
        {"a日b本", 2, "a"},
        {"a日b本", 4, "a日b"},
        {"a日b本", 5, "a日b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SjisLeft(S(c.Text), c.Bytes), S(c.Out)) << c.Text << " " << c.Bytes;
    // A lead byte at the very end is a whole (broken) byte, kept as it stands.
    EXPECT_EQ(SjisLeft("ab\x93", 3), "ab\x93");
    // Every cut of a mixed text converts without a replacement character.
    const std::string mixed = S("ｱｲ東京優駿(ダービー)GⅠ");
    for (size_t n = 0; n <= mixed.size() + 1; ++n) {
        const std::string_view cut = SjisLeft(mixed, n);
        EXPECT_LE(cut.size(), n);
        EXPECT_GE(cut.size() + 1, std::min(n, mixed.size())) << "more than one byte dropped at " << n;
        EXPECT_EQ(SjisToUtf8(cut).find("\xEF\xBF\xBD"), std::string::npos) << n;
    }
}

// Clean text is whole characters with no control byte among them: a lead byte needs a
// trail byte of its range after it.
TEST(SjisClean, WholeCharactersWithoutControlBytes)
{
    const struct
    {
        std::string Text;
        bool Clean;
    } cases[] = {
        {"", true},
        {S("ｱｲ東京優駿 (GⅠ) 1,000円"), true},
        {"\x81\x40\x9F\xFC\xE0\x80\xFC\x7E", true}, // trail bytes at the ends of their ranges
        {"ab\x93", false},                          // a lead byte at the end
        {"\x93\x3F", false},                        // a trail byte below 0x40
        {"\x93\x7F", false},                        // 0x7F is no trail byte
        {"\x93\xFD", false},                        // nor is anything above 0xFC
        {"\xA0", false},                            // neither a character nor a lead byte
        {"\xFD", false},
        {"a\tb", false},
        {"a\x7F", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCleanSjis(c.Text), c.Clean) << c.Text;
}

TEST(AnsiRoutines, TrimAndReplace)
{
    EXPECT_EQ(AnsiTrim(std::string("\0 \tab c\r\n", 9)), "ab c");
    EXPECT_EQ(AnsiTrim(S("　a")), S("　a")); // the full-width space is not a byte blank

    struct Case
    {
        std::string text, from, to, out;
    };
    const Case cases[] = {
        {"1,000", ",", "", "1000"},
        {"aaaa", "aa", "a", "aa"},
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
        {S("2千円"), S("千"), "000", S("2000円")},
        // The backslash inside ソ is no match.
        {S("ソ\\"), "\\", "/", S("ソ/")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiReplaceAll(c.text, c.from, c.to), c.out) << c.text;
}

TEST(ToFullWidth, DigitsAndLimit)
{
    EXPECT_EQ(ToFullWidth("12.5 ｱ"), "１２．５　ア");
    EXPECT_EQ(ToFullWidth("漢"), "漢");
    std::string many(300, '7');
    EXPECT_EQ(QString::fromStdString(ToFullWidth(many)).size(), 256);
}

} // namespace
