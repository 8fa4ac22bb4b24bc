#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitOpeners.h"
#include "people/FormKyosobaInfo.h"
#include "races/FormDenma.h"
#include "races/FormSeiseki.h"
#include "support/EventWait.h"
#include "support/RaceFixture.h"
#include "KeyRoad.h"

namespace fs = std::filesystem;
using namespace RaceFixture;

namespace {

// Real boxes, each counted and answered by the keys a user presses once it has the keyboard.
class TBoxAnswerer : public QObject
{
public:
    // The keys pressed in each box in turn; the last ones again for further boxes.
    explicit TBoxAnswerer(std::vector<std::vector<int>> keys) : FKeys(std::move(keys))
    {
        qApp->installEventFilter(this);
        FTimer.setInterval(5);
        connect(&FTimer, &QTimer::timeout, this, [this] { Answer(); });
        FTimer.start();
    }
    ~TBoxAnswerer() override { qApp->removeEventFilter(this); }

    std::vector<QString> Texts;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched)) Texts.push_back(box->text());
        return false;
    }

private:
    void Answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == FAnswered) return;
        // The window manager's part: a box shown gets the activation.
        if (!box->isActiveWindow()) {
            box->activateWindow();
            return;
        }
        FAnswered = box;
        QApplication::processEvents();
        const std::vector<int>& keys = FKeys[std::min(++FCount, FKeys.size()) - 1];
        for (const int key : keys)
            if (FAnswered && FAnswered->isVisible()) QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
    }

    std::vector<std::vector<int>> FKeys;
    QTimer FTimer;
    QPointer<QMessageBox> FAnswered;
    std::size_t FCount = 0;
};

const std::vector<int> Yes{Qt::Key_Return};
const std::vector<int> NoByEscape{Qt::Key_Escape};
const std::vector<int> NoByTab{Qt::Key_Tab, Qt::Key_Return};

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The sample day's races and horses in the program folder of the main window, driven by keys.
struct ClosingByKeys : testing::Test
{
    void SetUp() override { Road.StartOverRaceSample(); }
    void TearDown() override
    {
        // A window left refusing answers its box and is closed with the main window.
        TBoxAnswerer boxes({Yes});
        Road.Stop();
    }

    static QWidget* Focus() { return QApplication::focusWidget(); }
    static bool Open(QWidget* form)
    {
        auto* frame = form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
        return frame && frame->isVisible();
    }
    // The entry table of the central race, its results over it (with the day's other races
    // to move on to).
    TfrmSeiseki* OpenEntryTableAndResults()
    {
        Openers::OpenDenma(Day, CentralKey.substr(8, 2), CentralKey.substr(10, 2));
        Road.Settle();
        std::vector<std::string> races;
        for (const std::string& key : {CentralKey, LocalKey, BaneiKey}) {
            std::string ra;
            GetReadStructure()->LookupRA(key, ra);
            races.push_back(ra);
        }
        Openers::OpenSeisekiList(races, 0);
        Road.Settle();
        return qobject_cast<TfrmSeiseki*>(Road.Front());
    }
    // Tab to the standard time and type it in place of its text.
    void TypeStandardTime(const char* digits)
    {
        for (int i = 0; i < 40 && Focus() && Focus()->objectName() != QLatin1String("edtKijunTime"); ++i)
            Road.Press(Qt::Key_Tab);
        ASSERT_TRUE(Focus() && Focus()->objectName() == QLatin1String("edtKijunTime"));
        // Its text taken away first: Tab leaves a masked field's cursor at its start.
        Road.Press(Qt::Key_A, Qt::ControlModifier);
        Road.Press(Qt::Key_Delete);
        if (*digits) Road.Type(digits);
        // On to the grid, as a user goes on after typing.
        Road.Press(Qt::Key_Tab);
    }
    // The profile of the central race's first horse, over the windows open.
    TfrmKyosobaInfo* OpenProfile()
    {
        if (!Openers::OpenHorseProfile(Horse, Horse.substr(0, 4), 0)) return nullptr;
        Road.Settle();
        return qobject_cast<TfrmKyosobaInfo*>(Road.Front());
    }
    // Text committed by the input method where the keyboard is, after Tab into the comment.
    void TypeComment(TfrmKyosobaInfo* form, const QString& text)
    {
        for (int i = 0; i < 30 && Focus() != form->MemoHyoka; ++i)
            Road.Press(Qt::Key_Tab);
        ASSERT_EQ(Focus(), form->MemoHyoka) << "Tab reaches no comment";
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(Focus(), &commit);
        QApplication::processEvents();
    }
    static std::string KijunFile() { return TStoreFixture::ReadFile(GetKijunTimeDatPath("2024")); }

    const std::string Horse = "2021100001";
    TKeyRoad Road;
};

} // namespace

// 成績's standard time: a changed text that is no time (minutes 0-9, seconds 00-59, tenths
// 0-9, all four digits) is refused on closing, before any question, with what is wrong and
// the form it needs; はい keeps the window open with the keyboard in the field, its text
// selected, and closing again with the same text leaves it unstored, asking nothing. A time
// is asked about once and stored exactly as the user's. The same on moving on by 次.
TEST_F(ClosingByKeys, AStandardTimeThatIsNoTimeIsRefusedOnceAndATimeStoredExactly)
{
    const std::string stored = KijunFile();
    const std::size_t at = stored.find("0" + CentralKey + "1334\r\n");
    ASSERT_NE(at, std::string::npos);
    const std::string form = "基準タイムは「分.秒.1/10秒」の形（分0～9、秒00～59、1/10秒0～9）で入力してください。";
    const struct
    {
        const char* Typed;
        const char* Reason; // null: a time
    } cases[] = {
        {"9999", "基準タイムの秒が59を超えています"}, {"0600", "基準タイムの秒が59を超えています"},
        {"0", "基準タイムの数字が足りません"},        {"13", "基準タイムの数字が足りません"},
        {"", "基準タイムが入力されていません"},        {"1596", nullptr},
        {"2244", nullptr},                            {"1345", nullptr},
    };
    for (const auto& c : cases) {
        for (const bool byNext : {false, true}) {
            SCOPED_TRACE(std::string("\"") + c.Typed + (byNext ? "\", 次" : "\", F12"));
            TStoreFixture::WriteFile(GetKijunTimeDatPath("2024"), stored);
            TfrmSeiseki* seiseki = OpenEntryTableAndResults();
            ASSERT_NE(seiseki, nullptr);
            QPointer<TfrmSeiseki> open(seiseki);
            QPointer<TfrmDenma> denma(frmDenma);
            TypeStandardTime(c.Typed);
            auto leave = [&] {
                if (byNext) {
                    for (int i = 0; i < 40 && Focus() != seiseki->btnNext; ++i)
                        Road.Press(Qt::Key_Tab);
                    ASSERT_EQ(Focus(), seiseki->btnNext);
                    Road.Press(Qt::Key_Space);
                } else
                    Road.Press(Qt::Key_F12);
                Road.Settle();
            };
            TBoxAnswerer boxes({Yes});
            leave();
            ASSERT_EQ(boxes.Texts.size(), 1u) << "asked other than once";
            if (c.Reason) {
                EXPECT_EQ(Utf8(boxes.Texts[0]), std::string(c.Reason) + "。\r\n" + form + "\r\n入力し直しますか？");
                ASSERT_TRUE(open && Open(seiseki)) << "the window did not stay";
                EXPECT_EQ(seiseki->Data().RaceIndex, 0) << "moved on";
                EXPECT_EQ(Road.Front(), seiseki);
                ASSERT_EQ(Focus(), seiseki->edtKijunTime) << "the keyboard in " << Described(Focus());
                EXPECT_EQ(seiseki->edtKijunTime->selectedText(), seiseki->edtKijunTime->displayText())
                    << "not the whole text selected";
                // Leaving again with the same text: nothing asked, nothing stored.
                leave();
                EXPECT_EQ(boxes.Texts.size(), 1u) << Utf8(boxes.Texts.back());
                EXPECT_EQ(KijunFile(), stored);
            } else {
                EXPECT_EQ(Utf8(boxes.Texts[0]), "変更された基準タイムを保存しますか？");
                std::string expected = stored;
                expected.replace(at, 19, "1" + CentralKey + c.Typed + "\r\n");
                EXPECT_EQ(KijunFile(), expected);
            }
            EXPECT_EQ(byNext ? open && Open(seiseki) && seiseki->Data().RaceIndex == 1 : open.isNull(), true)
                << "not moved on or closed";
            EXPECT_TRUE(denma && Open(denma)) << "the entry table closed too";
            if (open) open->parentWidget()->close();
            FinishCloses();
            Road.Settle();
            if (denma) denma->parentWidget()->close();
            FinishCloses();
        }
    }
}

// One press closes or acts on the one window that had the keyboard, whatever the window asks
// on the way: F12 or 閉じる in 成績 with the entry table behind, each answer to its question
// (by Enter, by Esc, by Tab and Enter) and to its refusal of a time that is no time; F12 and
// 閉じる in a profile whose comment cannot be stored. One box per press, and the entry
// table stays.
TEST_F(ClosingByKeys, OneKeyClosesOnlyTheWindowThatHadTheKeyboard)
{
    const std::string stored = KijunFile();
    const struct
    {
        const char* Window;
        const char* Typed; // the standard time, or the comment
        const char* Answer;
        std::vector<int> Keys;
        bool Closes;
    } cases[] = {
        {"成績", "1335", "はい", Yes, true},
        {"成績", "1335", "いいえ (Esc)", NoByEscape, true},
        {"成績", "1335", "いいえ (Tab, Enter)", NoByTab, true},
        {"成績", "9999", "はい (直す)", Yes, false},
        {"成績", "9999", "いいえ (Esc)", NoByEscape, true},
        {"成績", "9999", "いいえ (Tab, Enter)", NoByTab, true},
        {"競走馬情報", "😀", "OK (Enter)", Yes, false},
        {"競走馬情報", "😀", "OK (Esc)", NoByEscape, false},
    };
    std::printf("window | typed | closed by | answer | boxes | what closes\n");
    for (const auto& c : cases) {
        for (const bool byButton : {false, true}) {
            const char* how = byButton ? "閉じる" : "F12";
            SCOPED_TRACE(std::string(c.Window) + ", " + c.Typed + ", " + how + ", " + c.Answer);
            TStoreFixture::WriteFile(GetKijunTimeDatPath("2024"), stored);
            TfrmSeiseki* seiseki = OpenEntryTableAndResults();
            ASSERT_NE(seiseki, nullptr);
            QPointer<TfrmDenma> denma(frmDenma);
            QPointer<QWidget> window(seiseki);
            const bool profile = std::string(c.Window) == "競走馬情報";
            if (profile) {
                TfrmKyosobaInfo* info = OpenProfile();
                ASSERT_NE(info, nullptr);
                window = info;
                TypeComment(info, QString::fromUtf8(c.Typed));
            } else {
                TypeStandardTime(c.Typed);
            }
            {
                TBoxAnswerer boxes({c.Keys});
                if (byButton)
                    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
                else
                    Road.Press(Qt::Key_F12);
                Road.Settle();
                const bool closed = window.isNull() || !Open(window);
                const bool denmaClosed = denma.isNull() || !Open(denma);
                const bool seisekiClosed = profile && (CurrentSeiseki() == nullptr || !Open(CurrentSeiseki()));
                std::printf("%s | %s | %s | %s | %zu | %s%s%s\n", c.Window, c.Typed, how, c.Answer, boxes.Texts.size(),
                            closed ? c.Window : "nothing", denmaClosed ? " and 出馬表" : "",
                            seisekiClosed ? " and 成績" : "");
                EXPECT_EQ(boxes.Texts.size(), 1u) << "boxes shown for one press";
                EXPECT_EQ(closed, c.Closes);
                EXPECT_FALSE(denmaClosed) << "the entry table closed too";
                EXPECT_FALSE(seisekiClosed) << "成績 closed too";
                if (!c.Closes) EXPECT_EQ(Road.Front(), window.data()) << "the window is not in front";
            }
            // Mended or let go, everything closes.
            if (profile && window) static_cast<TfrmKyosobaInfo*>(window.data())->MemoHyoka->clear();
            for (QMdiSubWindow* child : Road.Main->mdiArea->subWindowList())
                if (child->widget() && child->widget()->objectName() != QLatin1String("frmMainManu")) child->close();
            FinishCloses();
            Road.Settle();
        }
    }
}

// 終了 with a comment that cannot be stored stops at the profile before any window closes:
// one warning, the program running with the profile in front and every other window open,
// nothing asked again meanwhile and the settings as they were. 終了 again after the mend ends
// the program, storing the comment.
TEST_F(ClosingByKeys, QuittingStopsAtAWindowThatCannotCloseUntilItIsMended)
{
    TfrmSeiseki* seiseki = OpenEntryTableAndResults();
    ASSERT_NE(seiseki, nullptr);
    QPointer<QWidget> denma(frmDenma), results(seiseki);
    TfrmKyosobaInfo* info = OpenProfile();
    ASSERT_NE(info, nullptr);
    QPointer<TfrmKyosobaInfo> profile(info);
    TypeComment(info, QStringLiteral("速い😀"));
    // The entry table in front, the profile behind it.
    Road.WindowMenu("frmDenma");
    ASSERT_EQ(Road.Front(), denma.data());
    const std::string ini = Config ? Config->IniFileName() : std::string();
    const bool iniThere = !ini.empty() && fs::exists(ini);
    const std::string settings = iniThere ? TStoreFixture::ReadFile(ini) : std::string();

    TBoxAnswerer boxes({Yes});
    Road.MainMenu("Hooflineの終了");
    // Long enough for a close tried again and again to show its warning many times.
    EXPECT_FALSE(RunEventsUntil([&] { return boxes.Texts.size() > 1; }, std::chrono::seconds(1)));
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_TRUE(Utf8(boxes.Texts[0]).starts_with("コメントに保存できない文字が含まれています")) << Utf8(boxes.Texts[0]);
    EXPECT_FALSE(Road.Main->IsClosed());
    EXPECT_FALSE(Road.Main->CloseRequested()) << "the close is tried again";
    ASSERT_TRUE(profile && Open(profile)) << "the profile closed";
    EXPECT_TRUE(denma && Open(denma)) << "the entry table closed";
    EXPECT_TRUE(results && Open(results)) << "成績 closed";
    EXPECT_EQ(Road.Front(), profile.data()) << "the profile is not in front";
    EXPECT_EQ(iniThere, !ini.empty() && fs::exists(ini));
    if (iniThere) EXPECT_EQ(TStoreFixture::ReadFile(ini), settings) << "the settings were written";
    EXPECT_FALSE(fs::exists(GetKyosobaCommentPath("2021")));

    // Mended where the warning left the keyboard: the comment without the character CP932
    // lacks, then 終了 again.
    ASSERT_EQ(Focus(), profile->MemoHyoka) << "the keyboard is not in the comment to mend";
    Road.Press(Qt::Key_A, Qt::ControlModifier);
    Road.Type("fast");
    // The main window closing: no window manager's part after it.
    ChooseMenuItem(Qt::Key_Z, [](QAction* item) {
        return item->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Hooflineの終了"));
    });
    EXPECT_TRUE(RunEventsUntil([&] { return Road.Main->IsClosed(); }));
    EXPECT_EQ(boxes.Texts.size(), 1u);
    EXPECT_NE(TStoreFixture::ReadFile(GetKyosobaCommentPath("2021")).find("fast"), std::string::npos);
}
