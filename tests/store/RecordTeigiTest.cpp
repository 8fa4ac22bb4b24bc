/*
 * Checks the table of record kinds and the helpers that read fixed positions in a record's bytes.
 * A kind is found by its two-letter name and gives the record length, whether it is indexed, and
 * the key of a record; field readers and status rules then work on the record's bytes. Unknown
 * kinds, short records and damaged numbers give a null pointer, empty text or the caller's
 * default.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/UnitRecordTeigi.h"
#include "support/RecordBuilder.h"

TEST(RecordTeigi, TableHoldsEveryKindOnceWithItsLength)
{
    struct Case
    {
        const char* kind;
        std::size_t length;
        bool indexed;
    };
    const Case cases[] = {
        {"TK", 21657, false},  {"RA", 1272, true},   {"SE", 555, true},   {"HR", 719, true},   {"H1", 28955, false},
        {"H6", 102890, false}, {"O1", 962, false},   {"O2", 2042, false}, {"O3", 2654, false}, {"O4", 4031, false},
        {"O5", 12293, false},  {"O6", 83285, false}, {"UM", 1609, true},  {"KS", 4173, false}, {"CH", 3862, false},
        {"BN", 477, false},    {"BR", 545, false},   {"RC", 501, false},  {"HN", 251, true},   {"SK", 208, true},
        {"HC", 60, false},     {"YS", 382, false},   {"HS", 200, false},  {"HY", 123, false},  {"CS", 6829, false},
        {"BT", 6889, false},   {"DM", 303, false},   {"TM", 141, false},  {"WF", 7215, false}, {"JG", 80, false},
        {"NU", 1492, true},    {"NK", 5529, false},  {"NC", 5098, false}, {"NN", 709, false},  {"NB", 657, false},
        {"NR", 434, false},    {"NS", 315, false},   {"WE", 0, false},    {"AV", 0, false},    {"JC", 0, false},
        {"TC", 0, false},      {"CC", 0, false},     {"WH", 0, false},
    };
    for (const Case& c : cases) {
        const TRecordKind* k = FindRecordKind(c.kind);
        ASSERT_NE(k, nullptr) << c.kind;
        EXPECT_EQ(k->Length, c.length) << c.kind;
        EXPECT_EQ(k->Indexed, c.indexed) << c.kind;
        // Length 0 and the realtime flag have to agree, so a kind entered with no length must also
        // be marked realtime.
        EXPECT_EQ(k->Realtime, c.length == 0) << c.kind;
    }
    // A lookup by name returns one entry and cannot reveal a second of the same name; collecting
    // the names in a set does.
    std::set<std::string> names;
    for (const TRecordKind& k : RecordKinds())
        EXPECT_TRUE(names.insert(k.Kind).second) << k.Kind;
    EXPECT_EQ(FindRecordKind("ZZ"), nullptr);
    EXPECT_EQ(FindRecordKind("R"), nullptr);
}

TEST(RecordTeigi, KeysAndFieldsReadTheirBytes)
{
    std::string se = MakeSE("202405050511", "07", "2019104321");
    EXPECT_EQ(RaceKeyOf(se), "202405050511");
    EXPECT_EQ(RecSE::KettoNum.Of(se), "2019104321");
    EXPECT_EQ(RecSE::Umaban.AsInt(se), 7);
    // The key is the horse (10 digits), the race (12) and the number in the race (2). Sorting by
    // it keeps one horse's runs together in date order, which is the order ListSE gives.
    EXPECT_EQ(FindRecordKind("SE")->Key(se), "2019104321202405050511"
                                             "07");
    EXPECT_EQ(FindRecordKind("RA")->Key(MakeRA("202405050511")), "202405050511");

    // Short records and damaged numbers never raise.
    EXPECT_EQ(RecUM::DamBreedingNum.Of("UM1"), "");
    EXPECT_EQ(RecUM::HonSyokinHeichi.AsInt("UM1", -1), -1);
    // One bad character makes the whole field the default 5, not the leading 1. Blanks around the
    // digits are accepted, so the next field reads as 12.
    EXPECT_EQ(TRecordField({0, 3}).AsInt("1x3", 5), 5);
    EXPECT_EQ(TRecordField({0, 4}).AsInt(" 12 ", 5), 12);
    EXPECT_TRUE(TRecordField({0, 3}).IsDigits("201"));
    EXPECT_FALSE(TRecordField({0, 3}).IsDigits("2.1"));
    // Two digits do not fill a field of three, so a value cut short is refused.
    EXPECT_FALSE(TRecordField({0, 3}).IsDigits("20"));
}

TEST(RecordTeigi, RecordTextEndsAtTheFirstNul)
{
    const char buf[] = {'R', 'A', '1', '\0', 'X', 'Y'};
    // The size passed is 6, but the NUL at index 3 ends the text and drops X and Y.
    EXPECT_EQ(RecordText(buf, sizeof buf), "RA1");
    EXPECT_EQ(RecordText(std::string_view("ABC")), "ABC");
}

TEST(RecordTeigi, DataKubunRules)
{
    struct Case
    {
        const char* kind;
        char kubun;
        bool accepted;
    };
    // The same byte is judged by kind: '0' is refused for RA and KS but accepted for DM, 'A' is
    // accepted for RA and refused for KS, and a blank is accepted for UM and TM but refused for
    // KS.
    const Case cases[] = {
        {"RA", '0', false}, {"RA", '1', true},  {"RA", 'A', true}, {"UM", ' ', true}, {"KS", '0', false},
        {"KS", 'A', false}, {"KS", ' ', false}, {"KS", '9', true}, {"DM", '0', true}, {"TM", ' ', true},
    };
    for (const Case& c : cases) {
        std::string rec = TRecordBuilder(c.kind).Kubun(c.kubun);
        EXPECT_EQ(AcceptsDataKubun(*FindRecordKind(c.kind), rec), c.accepted) << c.kind << " " << c.kubun;
    }
    EXPECT_TRUE(IsChihouByJV(MakeRA("202401014401", 'A')));
    EXPECT_TRUE(IsWithdrawn(MakeRA("202401014401", '0')));
    // Creation dates compare as text: the last day of a year is older than the next.
    EXPECT_LT(std::string("20231231"), std::string("20240101"));
}
