/*
 * Types account numbers into the feed settings dialog and checks the refusal text and the stored
 * account. Full-width digits must end up as ASCII digits, and a refused entry must store nothing.
 */
#include <string>

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "services/FormFeedSettings.h"
#include "services/SimulatedFeed.h"
#include "support/TypedText.h"
#include "FeedTestSupport.h"

namespace {

class FeedSettingsAccountsTest : public ::testing::Test, public TFeedFixture
{
};

} // namespace

// The simulated IPAT service's accounts take the numbers as the program's account dialog
// does: full-width digits as ASCII digits, anything else refused with the field named.
TEST_F(FeedSettingsAccountsTest, IpatNumbersTakeFullWidthDigitsAndRefuseOthers)
{
    struct
    {
        const char* subscriber;
        const char* pin;
        const char* pars;
        const char* refusal; // empty: added
    } cases[] = {
        {"1234567a", "7391", "8264", "加入者番号は数字でなければなりません"},
        {"12345678", "７３9一", "8264", "暗証番号は数字でなければなりません"},
        {"12345678", "7391", "82 4", "P-ARS番号は数字でなければなりません"},
        {"１２３４５６７８", "７３９１", "８２６４", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subscriber + std::string(" ") + c.pin + " " + c.pars);
        TfrmFeedSettings dialog(TFeedService::JV);
        dialog.show();
        const std::pair<QLineEdit*, const char*> typed[] = {{dialog.edtAccountId, "INET0001"},
                                                            {dialog.edtSubscriberNo, c.subscriber},
                                                            {dialog.edtPassword, c.pin},
                                                            {dialog.edtPin, c.pars}};
        for (const auto& [edit, text] : typed)
            TypeText(edit, QString::fromUtf8(text));
        QString refusal;
        EXPECT_EQ(dialog.AddAccount(&refusal), std::string(c.refusal).empty());
        EXPECT_EQ(refusal, QString::fromUtf8(c.refusal));
        // The lookup uses ASCII digits, so it succeeds for the full-width row only if the numbers
        // were converted before they were stored.
        EXPECT_EQ(SimulatorAccounts::CheckIpat("INET0001", "12345678", "7391", "8264"), refusal.isEmpty());
    }
}
