// The IPAT account dialog as the user meets it: opened from the main window's menu,
// typed into by keys, confirmed by Enter, over a key store on disk and a keyring that may
// refuse what it is given.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "betting/FormIpatNinshoCode.h"
#include "platform/KeyStore.h"
#include "platform/SecretStore.h"
#include "support/FileBytes.h"
#include "support/TypedText.h"
#include "KeyRoad.h"

namespace {

// The keyring of the test: it keeps what it is given, and refuses the writes a test names
// (as the desktop keyring does when its prompt is dismissed).
class TTestKeyring : public TMemorySecretStore
{
public:
    explicit TTestKeyring(std::function<bool(const std::string&)> refuses = nullptr, bool persistent = true,
                          std::string notice = std::string())
        : TMemorySecretStore(std::move(notice)), FRefuses(std::move(refuses)), FPersistent(persistent)
    {
    }
    bool WriteSecret(const std::string& name, const std::string& value) override
    {
        if (FRefuses && FRefuses(name)) return false;
        return TMemorySecretStore::WriteSecret(name, value);
    }
    bool DeleteSecret(const std::string& name) override
    {
        if (FRefuses && FRefuses(name)) return false;
        return TMemorySecretStore::DeleteSecret(name);
    }
    bool IsPersistent() const override { return FPersistent; }

private:
    std::function<bool(const std::string&)> FRefuses;
    bool FPersistent;
};

// Every secret the keyring holds, by name.
std::map<std::string, std::string> Held(TSecretStore& store)
{
    std::map<std::string, std::string> out;
    for (int n = 1; n <= 5; ++n)
        for (const char* label : {"/PIN", "/P-ARS"}) {
            const std::string name = "IPATCODE" + std::to_string(n) + label;
            std::string value;
            if (store.ReadSecret(name, value)) out[name] = value;
        }
    return out;
}

struct AccountSecretsTest : testing::Test
{
    // The main window over a key store in the test's folder and the keyring given; row 2 is
    // the account in use (PIN 7391, P-ARS 8264).
    void StartWith(std::unique_ptr<TTestKeyring> keyring)
    {
        KeyPath = Road.Root.Path() + "/config/keys.ini";
        std::filesystem::remove(KeyPath);
        {
            TConfig earlier(std::make_unique<TKeyStore>(KeyPath), std::make_unique<TMemorySecretStore>());
            ASSERT_TRUE(earlier.KeyStore().WriteString("Software\\HOOFLINE", "IPATCODE2",
                                                       "1,mine,INET0002,22222222,,"));
        }
        ASSERT_TRUE(keyring->WriteSecret("IPATCODE2/PIN", "7391"));
        ASSERT_TRUE(keyring->WriteSecret("IPATCODE2/P-ARS", "8264"));
        auto shared = std::make_shared<std::unique_ptr<TTestKeyring>>(std::move(keyring));
        TfrmMain::SetConfigFactory([this, shared] {
            return std::make_unique<TConfig>(std::make_unique<TKeyStore>(KeyPath), std::move(*shared));
        });
        RegisterProgramWindowsInFont();
        TMainWindowFixture::SetNoticeFlags(true, true);
        Road.StartMain();
    }
    void TearDown() override
    {
        Road.Stop();
        TfrmMain::SetConfigFactory(nullptr);
    }

    // The dialog by the menu's keys; act runs inside it as the user would, and the dialog is
    // left by Escape if still open. Gives whether the dialog was still open after act.
    bool InDialog(const std::function<void(TfrmIpatNinshoCode&)>& act)
    {
        bool open = false;
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmIpatNinshoCode*>(modal);
            if (!dialog) return;
            if (!QTest::qWaitForWindowActive(dialog)) ADD_FAILURE() << "the dialog never came forward";
            act(*dialog);
            QApplication::processEvents();
            open = dialog->isVisible();
            if (open) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        Road.MainMenu("IPAT認証コード");
        return open;
    }
    // Tab to the control named and type the text there, as the user types (or pastes).
    static void TypeInto(QWidget* control, const QString& text)
    {
        for (int i = 0; i < 60 && QApplication::focusWidget() != control; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control)
            << "Tab reaches no " << control->objectName().toStdString() << " from "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
        }
        TypeText(control, text);
    }
    // The row's option chosen as a user does: Tab to the group of options (one stop), then
    // the arrows to the row's, then Space.
    static void Choose(QRadioButton* row)
    {
        for (int i = 0; i < 60 && !qobject_cast<QRadioButton*>(QApplication::focusWidget()); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (int i = 0; i < 10 && qobject_cast<QRadioButton*>(QApplication::focusWidget()) &&
                        QApplication::focusWidget() != row;
             ++i) {
            const bool below = row->mapToGlobal(QPoint()).y() > QApplication::focusWidget()->mapToGlobal(QPoint()).y();
            QTest::keyClick(QApplication::focusWidget(), below ? Qt::Key_Down : Qt::Key_Up);
        }
        ASSERT_EQ(QApplication::focusWidget(), row) << "the keys reach no option of the row";
        QTest::keyClick(row, Qt::Key_Space);
        ASSERT_TRUE(row->isChecked());
    }
    static void Fill(TfrmIpatNinshoCode& d, int n, const QString& inet, const QString& kanyusha, const QString& pin,
                     const QString& pars)
    {
        TypeInto(d.edtInetID[n], inet);
        TypeInto(d.edtKanyushaNo[n], kanyusha);
        TypeInto(d.edtAnshoNo[n], pin);
        TypeInto(d.edtParsNo[n], pars);
    }
    static void PressOK() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

    TKeyRoad Road;
    std::string KeyPath;
    std::vector<std::string> Boxes;
    TScopedMessageBoxInterceptor Interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Boxes.push_back(text.toStdString());
        return QMessageBox::Ok;
    }};
};

} // namespace

// A keyring that does not store is never silent: whatever it refuses (the first secret, the
// second after the first was taken, a row's removal) the user is told that the keyring
// refused, the dialog keeps what was typed, and the account in use, the key file and the
// keyring stay as they were: nothing half-stored.
TEST_F(AccountSecretsTest, AKeyringThatRefusesIsToldAndNothingIsTakenIntoUse)
{
    struct
    {
        const char* what;
        std::function<bool(const std::string&)> refuses;
        bool keyFileFails; // the key file cannot be written: the secrets taken are put back
        const char* told;
    } cases[] = {
        {"every write", [](const std::string&) { return true; }, false, "キーリング"},
        {"the P-ARS numbers", [](const std::string& name) { return name.ends_with("/P-ARS"); }, false, "キーリング"},
        {"the new account's PIN", [](const std::string& name) { return name == "IPATCODE4/PIN"; }, false, "キーリング"},
        {"the old account's removal", [](const std::string& name) { return name.rfind("IPATCODE2/", 0) == 0; },
         false, "キーリング"},
        {"the key file", [](const std::string&) { return false; }, true, "口座の設定ファイルを書けません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool armed = false;
        // Armed once the earlier account is in: the refusals are the dialog's.
        auto refuses = c.refuses;
        auto refusing = std::make_unique<TTestKeyring>(
            [&armed, refuses](const std::string& name) { return armed && refuses(name); });
        TTestKeyring* store = refusing.get();
        StartWith(std::move(refusing));
        if (HasFatalFailure()) return;
        ASSERT_EQ(Config->IpatInetId, "INET0002");
        const std::map<std::string, std::string> before = Held(*store);
        const std::string keyFile = ReadFileBytes(KeyPath);
        armed = true;
        Boxes.clear();

        QString typed[4];
        const bool open = InDialog([&](TfrmIpatNinshoCode& d) {
            // Row 2 emptied, row 4 the new account in use.
            Fill(d, 2, "", "", "", "");
            Fill(d, 4, "INET0004", "44444444", "5502", "9917");
            Choose(d.radUse[4]);
            // A file where the key file's folder is.
            const std::filesystem::path folder = std::filesystem::path(KeyPath).parent_path();
            if (c.keyFileFails) {
                std::filesystem::rename(folder, folder.string() + ".held");
                WriteFileBytes(folder.string(), "in the way");
            }
            PressOK();
            QApplication::processEvents();
            if (c.keyFileFails) {
                std::filesystem::remove(folder);
                std::filesystem::rename(folder.string() + ".held", folder);
            }
            typed[0] = d.edtInetID[4]->text();
            typed[1] = d.edtKanyushaNo[4]->text();
            typed[2] = d.edtAnshoNo[4]->text();
            typed[3] = d.edtParsNo[4]->text();
        });
        EXPECT_TRUE(open) << "the dialog stays open";
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].rfind("IPAT認証コードを保存できませんでした", 0), 0u) << Boxes[0];
        EXPECT_NE(Boxes[0].find(c.told), std::string::npos) << "the box says what refused: " << Boxes[0];
        EXPECT_EQ(typed[0] + typed[1] + typed[2] + typed[3], QStringLiteral("INET00044444444455029917"));
        EXPECT_EQ(Config->IpatInetId, "INET0002");
        EXPECT_TRUE(Config->IpatPin == "7391" && Config->IpatParsNo == "8264");
        EXPECT_EQ(Config->IpatAccountNo, 0);
        EXPECT_EQ(ReadFileBytes(KeyPath), keyFile);
        armed = false;
        EXPECT_EQ(Held(*store), before);
        TearDown();
        Boxes.clear();
    }
}

// Digits typed or pasted in full width are taken as ASCII digits, in the edits, the key
// file and the keyring; anything else in a digits-only field is refused, naming the field,
// with the keyboard in it and nothing stored.
TEST_F(AccountSecretsTest, AccountNumbersTakeFullWidthDigitsAndRefuseOtherCharacters)
{
    StartWith(std::make_unique<TTestKeyring>());
    if (HasFatalFailure()) return;
    const std::string keyFile = ReadFileBytes(KeyPath);
    struct
    {
        int field; // 1 加入者番号, 2 暗証番号, 3 P-ARS番号
        const char* text;
        const char* message;
    } refused[] = {
        {1, "1234567a", "加入者番号は数字でなければなりません"},
        {1, "１２３４５６７Ａ", "加入者番号は数字でなければなりません"},
        {1, "1234 678", "加入者番号は数字でなければなりません"},
        {2, "一二三四", "暗証番号は数字でなければなりません"},
        {2, "12.4", "暗証番号は数字でなければなりません"},
        {3, "８２－４", "P-ARS番号は数字でなければなりません"},
        {3, "+264", "P-ARS番号は数字でなければなりません"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        Boxes.clear();
        QWidget* focus = nullptr;
        QLineEdit* field = nullptr;
        const bool open = InDialog([&](TfrmIpatNinshoCode& d) {
            QString values[] = {QStringLiteral("44444444"), QStringLiteral("5502"), QStringLiteral("9917")};
            values[c.field - 1] = QString::fromUtf8(c.text);
            Fill(d, 4, QStringLiteral("INET0004"), values[0], values[1], values[2]);
            Choose(d.radUse[4]);
            PressOK();
            QApplication::processEvents();
            QLineEdit* fields[] = {d.edtKanyushaNo[4], d.edtAnshoNo[4], d.edtParsNo[4]};
            field = fields[c.field - 1];
            focus = QApplication::focusWidget();
        });
        EXPECT_TRUE(open);
        EXPECT_EQ(Boxes, std::vector<std::string>{c.message});
        EXPECT_EQ(focus, field) << "the keyboard goes to the field refused";
        EXPECT_EQ(Config->IpatInetId, "INET0002");
        EXPECT_EQ(ReadFileBytes(KeyPath), keyFile);
    }

    Boxes.clear();
    QString shown;
    const bool open = InDialog([&](TfrmIpatNinshoCode& d) {
        Fill(d, 4, QStringLiteral("INET0004"), QStringLiteral("４４４４１２３４"), QStringLiteral("５５０２"),
             QStringLiteral("９９1７"));
        Choose(d.radUse[4]);
        PressOK();
        QApplication::processEvents();
        shown = d.edtKanyushaNo[4]->text() + d.edtAnshoNo[4]->text() + d.edtParsNo[4]->text();
    });
    EXPECT_FALSE(open);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    EXPECT_EQ(shown.toStdString(), "4444123455029917");
    EXPECT_NE(ReadFileBytes(KeyPath).find("IPATCODE4=1,,INET0004,44441234,,\n"), std::string::npos)
        << ReadFileBytes(KeyPath);
    EXPECT_EQ(Config->IpatSubscriberNo, "44441234");
    EXPECT_TRUE(Config->IpatPin == "5502" && Config->IpatParsNo == "9917");
    EXPECT_EQ(Config->IpatAccountNo, 4);
    std::string pin, pars;
    EXPECT_TRUE(Config->SecretStore().ReadSecret("IPATCODE4/PIN", pin) && pin == "5502");
    EXPECT_TRUE(Config->SecretStore().ReadSecret("IPATCODE4/P-ARS", pars) && pars == "9917");
}

// Where no keyring runs, the secrets given are kept for the run and the user is told so
// when they are stored, not only at start-up with an account already in use.
TEST_F(AccountSecretsTest, WithoutAKeyringSavingTellsTheUserTheSecretsLastForTheRun)
{
    StartWith(std::make_unique<TTestKeyring>(nullptr, false, RunOnlySecretNotice));
    if (HasFatalFailure()) return;
    Boxes.clear();
    const bool open = InDialog([&](TfrmIpatNinshoCode& d) {
        Fill(d, 4, QStringLiteral("INET0004"), QStringLiteral("44444444"), QStringLiteral("5502"),
             QStringLiteral("9917"));
        Choose(d.radUse[4]);
        PressOK();
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(Boxes, std::vector<std::string>{RunOnlySecretNotice});
    EXPECT_TRUE(Config->IpatPin == "5502" && Config->IpatParsNo == "9917");
}
