/*
 * Checks the two registries through which one part of the program opens windows of another: typed
 * opener callbacks and form makers found by name. Callers get a harmless result when nothing is
 * registered; otherwise the arguments reach the callback and its answer comes back. Both
 * registries outlive a single test, so the tests empty them when done.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QWidget>

#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"

TEST(OpenersTest, AnOpenerNotRegisteredDoesNothing)
{
    // Openers set by an earlier test in the same process would otherwise still answer here.
    Openers::ClearOpeners();
    EXPECT_FALSE(Openers::HasDenmaOpener());
    EXPECT_FALSE(Openers::HasSeisekiOpener());
    EXPECT_FALSE(Openers::HasHorseProfileOpener());
    EXPECT_FALSE(Openers::HasPersonProfileOpener(Openers::TPerson::Banusi));
    EXPECT_FALSE(Openers::HasRacecourseChoiceOpener());
    // The calls without a result have nothing to check but that they return; those with one must
    // report false.
    Openers::OpenDenma("20240106", "06", "11");
    Openers::OpenSeisekiList({"RA"}, 0);
    Openers::OpenPersonProfile(Openers::TPerson::Kisyu, "01234");
    EXPECT_FALSE(Openers::OpenHorseProfile("2019104567", "2019", 0));
    EXPECT_FALSE(Openers::ChooseRacecourses(nullptr, 2));
}

TEST(OpenersTest, RegisteredOpenersGetTheirKeys)
{
    Openers::ClearOpeners();
    // The openers below hold this list by reference, so they have to be cleared before the test
    // ends.
    std::vector<std::string> calls;
    Openers::SetDenmaOpener([&](const std::string& d, const std::string& j, const std::string& r) {
        calls.push_back("denma " + d + j + r);
    });
    Openers::SetSeisekiListOpener([&](const std::vector<std::string>& races, int position) {
        calls.push_back("seiseki " + std::to_string(races.size()) + "@" + std::to_string(position));
    });
    Openers::SetHorseProfileOpener([&](const std::string& k, const std::string& y, int p) {
        calls.push_back("horse " + k + " " + y + " " + std::to_string(p));
        // The answer depends on the key so that both results can be seen to pass through
        // OpenHorseProfile: true for the first horse, false for the second.
        return k == "2019104567";
    });
    Openers::SetPersonProfileOpener(Openers::TPerson::Chokyosi,
                                    [&](const std::string& code, int tab) {
                                        calls.push_back("trainer " + code + " " + std::to_string(tab));
                                    });

    EXPECT_TRUE(Openers::HasDenmaOpener());
    EXPECT_FALSE(Openers::HasSeisekiOpener()) << "the list opener does not stand for the key opener";
    Openers::OpenDenma("20240106", "06", "11");
    Openers::OpenSeisekiList({"a", "b", "c"}, 2);
    EXPECT_TRUE(Openers::OpenHorseProfile("2019104567", "2019", 1));
    EXPECT_FALSE(Openers::OpenHorseProfile("2019999999", "2019", 0));
    // Without a tab argument the opener receives 0, as the expected "trainer 01075 0" shows.
    Openers::OpenPersonProfile(Openers::TPerson::Chokyosi, "01075");
    Openers::OpenPersonProfile(Openers::TPerson::Chokyosi, "05339", 1);
    // Person openers are kept by kind: only Chokyosi has one, so this call adds nothing to the
    // list.
    Openers::OpenPersonProfile(Openers::TPerson::Kisyu, "00666");

    // Compares order as well as content. The three race keys arrive unchanged: "20240106", "06"
    // and "11" join to 202401060611.
    EXPECT_EQ(calls, (std::vector<std::string>{"denma 202401060611", "seiseki 3@2", "horse 2019104567 2019 1",
                                               "horse 2019999999 2019 0", "trainer 01075 0",
                                               "trainer 05339 1"}));
    Openers::ClearOpeners();
}

TEST(OpenersTest, ShowSingleFormMakesAWindowOnceAndFindsItAgain)
{
    int made = 0;
    // Counts its calls, so that a second window made for the same name would show up as made == 2.
    SetFormMaker(QStringLiteral("frmStandIn"), {[&] {
                                                    ++made;
                                                    return new QWidget;
                                                },
                                                false});
    QWidget* first = ShowSingleForm(QStringLiteral("frmStandIn"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ShowSingleForm(QStringLiteral("frmStandIn")), first);
    EXPECT_EQ(FindOpenForm(QStringLiteral("frmStandIn")), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(ShowSingleForm(QStringLiteral("frmMissing")), nullptr);
    // The test disposes of the window itself, then drops the maker, which refers to the local
    // counter.
    delete first;
    ClearFormMakers();
}
