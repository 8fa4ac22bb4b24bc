/*
 * Works the dialog of five IPAT account rows through its own widgets: a test fills rows, picks
 * one, clicks OK and then looks at the messages shown, the account in Config and the stored rows.
 * Message boxes are intercepted and answered with Answer, so no click waits for a user. The last
 * test comes from the other side: the deposit opens the dialog itself, and a timer answers it.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "betting/BettingTestSupport.h"
#include "betting/FormIpatNinshoCode.h"
#include "betting/UnitBettingWindows.h"
#include "betting/UnitIpatUtility.h"
#include "foundation/MessageBoxes.h"
#include "platform/KeyStore.h"
#include "platform/SecretStore.h"

namespace fs = std::filesystem;

namespace {

// Fails each write of a secret and otherwise behaves as the memory store, which lets a test reach
// the dialog's path for a failed save.
class TRefusingSecretStore : public TMemorySecretStore
{
public:
    bool WriteSecret(const std::string&, const std::string&) override { return false; }
};

// TBettingFixture is a base, so Config already points at Settings when a test builds its dialog.
// Boxes stands after Shown and Answer because its callback uses both: they are built before it and
// destroyed after it.
class IpatNinshoCodeTest : public ::testing::Test, public TBettingFixture
{
protected:
    IpatNinshoCodeTest()
        : Boxes([this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
              // Answer is read when a box opens, so a test can change it between two clicks.
              Shown.push_back(text.toStdString());
              return Answer;
          })
    {
    }

    // Sets all five edits of row n, so an empty string clears what was there. It is static so that
    // the dialog callbacks of the last test can call it without the fixture object.
    static void Fill(TfrmIpatNinshoCode& f, int n, const char* name, const char* inet, const char* kanyusha,
                     const char* pin, const char* pars)
    {
        f.edtName[n]->setText(QString::fromUtf8(name));
        f.edtInetID[n]->setText(QString::fromUtf8(inet));
        f.edtKanyushaNo[n]->setText(QString::fromUtf8(kanyusha));
        f.edtAnshoNo[n]->setText(QString::fromUtf8(pin));
        f.edtParsNo[n]->setText(QString::fromUtf8(pars));
    }
    // The stored row as six items, the name second.
    std::vector<std::string> Row(int n) { return Config->ReadAccountItems("IPATCODE" + std::to_string(n)); }

    std::vector<std::string> Shown;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    TScopedMessageBoxInterceptor Boxes;
};

} // namespace

TEST_F(IpatNinshoCodeTest, WrongLengthsAreRefusedWithTheFocusOnTheEdit)
{
    TfrmIpatNinshoCode f;
    f.show();
    Fill(f, 1, "", "AAAA1111", "11111111", "7391", "8264");
    // Row 1 is complete and chosen, so the refusals below can come from row 3 alone.
    f.radUse[1]->setChecked(true);
    struct
    {
        QLineEdit* edit;
        const char* text;
        const char* message;
    } cases[] = {{f.edtInetID[3], "AAAA333", "INET-IDは8文字でなければなりません"},
                 {f.edtKanyushaNo[3], "3333333", "加入者番号は8文字でなければなりません"},
                 {f.edtAnshoNo[3], "123", "暗証番号は4文字でなければなりません"},
                 {f.edtParsNo[3], "12", "P-ARS番号は4文字でなければなりません"}};
    Fill(f, 3, "", "AAAA3333", "33333333", "5502", "5502");
    // The lengths of a filled row are checked whether or not it is the chosen one.
    for (bool selected : {false, true}) {
        f.radUse[3]->setChecked(selected);
        for (const auto& c : cases) {
            // One edit is spoiled at a time and put back afterwards, so each message belongs to
            // its own field.
            const QString good = c.edit->text();
            c.edit->setText(QString::fromUtf8(c.text));
            Shown.clear();
            f.btnOK->click();
            EXPECT_EQ(Shown, std::vector<std::string>{c.message});
            EXPECT_EQ(f.focusWidget(), c.edit) << c.message;
            EXPECT_TRUE(f.isVisible());
            c.edit->setText(good);
        }
    }
    // None of the refused clicks may have taken row 1 into use, although that row was in order.
    EXPECT_EQ(Config->IpatInetId, "");
}

TEST_F(IpatNinshoCodeTest, TheChosenRowIsStoredAndTakenIntoUse)
{
    {
        TfrmIpatNinshoCode f;
        f.show();
        // A selected row without codes is incomplete.
        Fill(f, 2, "name only", "", "", "", "");
        f.radUse[2]->setChecked(true);
        f.btnOK->click();
        EXPECT_EQ(Shown, std::vector<std::string>{"選択された口座の項目に不備があります"});
        EXPECT_TRUE(f.isVisible());

        Shown.clear();
        Fill(f, 4, "予備 口座", "BBBB4444", "44444444", "5502", "5502");
        // Row 2 still holds its lone name, but it is no longer the chosen row and so does not stop
        // this OK.
        f.radUse[4]->setChecked(true);
        f.btnOK->click();
        EXPECT_TRUE(Shown.empty());
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Config->IpatInetId, "BBBB4444");
    EXPECT_EQ(Config->IpatSubscriberNo, "44444444");
    // Compared inside EXPECT_TRUE, so a failure prints the expression and not the values Config
    // holds.
    EXPECT_TRUE(Config->IpatPin == "5502" && Config->IpatParsNo == "5502");
    EXPECT_EQ(Config->IpatAccountNo, 4);
    EXPECT_EQ(Row(2), (std::vector<std::string>{"0", "name only", "", "", "", ""})) << "a row with only a name passes";
    EXPECT_EQ(Row(4)[1], "予備 口座");
    // Rows left blank are written too, as 0 and five empty items.
    EXPECT_EQ(Row(1), (std::vector<std::string>{"0", "", "", "", "", ""}));

    // Reopened: the rows come back, PIN and P-ARS masked; a stored value of five items
    // reads as an empty row.
    ASSERT_TRUE(Config->KeyStore().WriteString("Software\\HOOFLINE", "IPATCODE5", "1,five,CCCC5555,55555555,0000"));
    // The rows are read while the dialog is built, so the short value for row 5 has to be stored
    // before this line. Its leading 1 is dropped with the rest, and the row does not come up as
    // chosen.
    TfrmIpatNinshoCode again;
    EXPECT_TRUE(again.radUse[4]->isChecked());
    EXPECT_EQ(again.edtInetID[4]->text(), QStringLiteral("BBBB4444"));
    EXPECT_EQ(again.edtAnshoNo[4]->text(), QStringLiteral("5502"));
    for (QLineEdit* e : {again.edtAnshoNo[4], again.edtParsNo[4]})
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    EXPECT_EQ(again.edtInetID[5]->text(), QString());
    EXPECT_FALSE(again.radUse[5]->isChecked());
    // The PIN 5502 is one of BettingSecrets, so a copy of it in a file or the log would be found
    // here.
    ExpectNoSecretOutside();
}

TEST_F(IpatNinshoCodeTest, NoRowChosenAsksBeforeClearingTheAccount)
{
    // The account is set in Config alone and no row is stored, so the dialog opens with none
    // chosen.
    UseIpatAccount(2);
    TfrmIpatNinshoCode f;
    f.show();
    Answer = QMessageBox::No;
    f.btnOK->click();
    EXPECT_EQ(Shown, std::vector<std::string>{"使用する口座が選択されていませんが終了しますか？"});
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Config->IpatInetId, "INET0001");

    // Yes goes through with the empty choice: the account in use is cleared and five empty rows
    // are stored.
    Answer = QMessageBox::Yes;
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(Config->IpatInetId, "");
    EXPECT_EQ(Config->IpatPin, "");
    EXPECT_EQ(Config->IpatAccountNo, 0);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(Row(n), (std::vector<std::string>{"0", "", "", "", "", ""})) << n;
}

TEST_F(IpatNinshoCodeTest, AKeyringThatRefusesKeepsTheDialogAndTheAccount)
{
    TConfig refusing(std::make_unique<TKeyStore>(), std::make_unique<TRefusingSecretStore>());
    Config = &refusing;
    // A recognisable old account: after the failed save it must still be there, so the account may
    // change only once the codes are stored.
    refusing.IpatInetId = "OLDID001";
    TfrmIpatNinshoCode f;
    f.show();
    Fill(f, 1, "", "AAAA1111", "11111111", "7391", "8264");
    f.radUse[1]->setChecked(true);
    f.btnOK->click();
    EXPECT_EQ(Shown, std::vector<std::string>{"IPAT認証コードを保存できませんでした\nキーリングに保存できませんでした"});
    EXPECT_TRUE(f.isVisible());
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(refusing.IpatInetId, "OLDID001");
    // The local configuration ends with this test, so Config must stop pointing at it.
    Config = &Settings;
}

TEST_F(IpatNinshoCodeTest, TheDepositAsksForAnAccountFirst)
{
    RegisterBettingWindows();
    // Must be called before the deposit, which blocks while its dialog is open. The timer fires
    // inside the dialog's own event loop, finds it as the active modal window and acts on it. The
    // action is captured by value because this call has returned by then.
    auto answerDialog = [](std::function<void(TfrmIpatNinshoCode&)> act) {
        QTimer::singleShot(0, [act] {
            if (auto* d = qobject_cast<TfrmIpatNinshoCode*>(QApplication::activeModalWidget())) act(*d);
        });
    };
    // The simulator's ledger shows whether a deposit was booked: no such file means none was.
    const std::string ledger = SimulatorFolder() + "/IpatLedger.csv";

    answerDialog([](TfrmIpatNinshoCode& d) { d.btnCancel->click(); });
    EXPECT_EQ(ExecSokuPatNyukin(), -900);
    EXPECT_FALSE(fs::exists(ledger)) << "no call into the library";

    // OK without an account still calls the library, with empty codes.
    answerDialog([](TfrmIpatNinshoCode& d) { d.btnOK->click(); });
    EXPECT_EQ(ExecSokuPatNyukin(), WagexService::CodeAuthentication);
    EXPECT_FALSE(fs::exists(ledger));

    // These are the codes the fixture registered with the simulator, so this deposit is accepted;
    // the account number in Config becomes the row chosen, 3.
    answerDialog([](TfrmIpatNinshoCode& d) {
        IpatNinshoCodeTest::Fill(d, 3, "", "INET0001", "12345678", "7391", "8264");
        d.radUse[3]->setChecked(true);
        d.btnOK->click();
    });
    EXPECT_EQ(ExecSokuPatNyukin(), 0);
    EXPECT_EQ(Config->IpatAccountNo, 3);
    EXPECT_NE(ReadBytes(ledger).find("INET0001,DEPOSIT,"), std::string::npos);
    // The cursor must be back to normal once the deposit has returned.
    EXPECT_EQ(GetScreenCursor(), TScreenCursor::crDefault);

    // With an account in use the dialog is not shown.
    EXPECT_EQ(ExecSokuPatNyukin(), 0);
    ExpectNoSecretOutside();
}
