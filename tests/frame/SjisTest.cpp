#include <string>

#include <gtest/gtest.h>

#include "frame/UnitSjis.h"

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

} // namespace
