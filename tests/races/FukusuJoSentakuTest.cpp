/*
 * Exercises the racecourse choice dialog against settings held in a TRaceSearchStore:
 * LoadSelection fills it for a mode, the tests change area and ticks through its widgets, and OK
 * writes the set back, which TFukusuJoSet::Load then reads from Config. Modes 2 and 3 keep
 * separate sets. The area decides which group boxes show and among which courses OK wants a tick,
 * while changing the area leaves the ticks as they are.
 */
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitOpeners.h"
#include "races/FormFukusuJoSentaku.h"
#include "races/RaceSearchTestSupport.h"

namespace {

// Boxes answered with OK; their texts kept.
struct TBoxes
{
    // Declared before Interceptor, so it exists before a box can arrive and is destroyed after the
    // interceptor. The lambda holds this, so the object must stay where it was built.
    std::vector<std::string> Texts;
    TScopedMessageBoxInterceptor Interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Texts.push_back(text.toStdString());
        return QMessageBox::Ok;
    }};
};

QCheckBox* Box(TfrmFukusuJoSentaku& d, const char* code)
{
    return d.chkFukusuJo[static_cast<size_t>(FukusuJoIndex(code))];
}

// The area must be an item of the list: findText returns -1 for other text, and that would leave
// the combo box without a current item.
void ChooseArea(TfrmFukusuJoSentaku& d, const char* area)
{
    d.cmbArea->setCurrentIndex(d.cmbArea->findText(QString::fromUtf8(area)));
}

// Flags and FukusuJoCourses share one index, so the codes come out in course order and can be
// compared with a fixed list.
std::vector<std::string> TickedCodes(const TFukusuJoSet& set)
{
    std::vector<std::string> codes;
    for (int i = 0; i < FukusuJoCount; ++i)
        if (set.Flags[static_cast<size_t>(i)]) codes.push_back(FukusuJoCourses()[static_cast<size_t>(i)].Code);
    return codes;
}

} // namespace

TEST(FukusuJoSentaku, FreshSettingsTickEveryCourseAndLayoutsFollowTheArea)
{
    TRaceSearchStore store;
    TfrmFukusuJoSentaku d;
    d.LoadSelection(2);
    EXPECT_EQ(d.cmbArea->count(), 14);
    EXPECT_EQ(d.cmbArea->currentIndex(), 0);
    EXPECT_EQ(TickedCodes(d.Selection()).size(), 33u);
    EXPECT_GE(d.height(), 598);
    // The dialog is not shown here, so isVisible would be false for each group; isVisibleTo tells
    // what would show if the dialog did.
    EXPECT_TRUE(d.grbJRA->isVisibleTo(&d));
    EXPECT_TRUE(d.grbNAR->isVisibleTo(&d));
    EXPECT_TRUE(d.grbBanei->isVisibleTo(&d));
    const int baneiTop = d.grbBanei->y();
    EXPECT_GE(baneiTop, 403);

    struct
    {
        const char* Area;
        int Height;
        bool Jra, Nar, Banei, Nankan;
    } layouts[] = {
        {"中央", 150, true, false, false, false},    {"地方", 533, false, true, true, true},
        {"ばんえい", 146, false, true, true, false}, {"南関東", 146, false, true, false, true},
        {"", 598, true, true, true, true},
    };
    for (const auto& l : layouts) {
        ChooseArea(d, l.Area);
        // The design's height at the least; taller rows in a taller font, never a group under the buttons.
        EXPECT_GE(d.height(), l.Height) << l.Area;
        for (QGroupBox* group : {d.grbJRA, d.grbNAR})
            if (group->isVisibleTo(&d)) {
                EXPECT_LE(group->geometry().bottom(), d.pnlBottom->y()) << l.Area;
            }
        EXPECT_EQ(d.grbJRA->isVisibleTo(&d), l.Jra) << l.Area;
        EXPECT_EQ(d.grbNAR->isVisibleTo(&d), l.Nar) << l.Area;
        EXPECT_EQ(d.grbBanei->isVisibleTo(&d), l.Banei) << l.Area;
        EXPECT_EQ(d.grbNankan->isVisibleTo(&d), l.Nankan) << l.Area;
    }
    ChooseArea(d, "ばんえい");
    EXPECT_EQ(d.grbBanei->y(), 13) << "the region's box moves to the top";
    ChooseArea(d, "地方");
    EXPECT_EQ(d.grbBanei->y(), baneiTop);
    EXPECT_EQ(TickedCodes(d.Selection()).size(), 33u) << "the layout never changes a tick";
}

TEST(FukusuJoSentaku, OkStoresTheSetOfItsModeOnly)
{
    TRaceSearchStore store;
    TBoxes boxes;
    {
        TfrmFukusuJoSentaku d;
        d.LoadSelection(2);
        d.btnAllClear->click();
        ChooseArea(d, "南関東");
        Box(d, "44")->setChecked(true);
        d.btnOK->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(boxes.Texts.empty());
    const TFukusuJoSet saved = TFukusuJoSet::Load(2, Config);
    EXPECT_EQ(saved.Area, Sjis("南関東"));
    EXPECT_EQ(TickedCodes(saved), std::vector<std::string>{"44"});
    EXPECT_EQ(TickedCodes(TFukusuJoSet::Load(3, Config)).size(), 33u) << "the statistics set is untouched";
    EXPECT_TRUE(TFukusuJoSet::Load(3, Config).Area.empty());

    TfrmFukusuJoSentaku again;
    again.LoadSelection(2);
    EXPECT_EQ(again.cmbArea->currentText(), QStringLiteral("南関東"));
    EXPECT_EQ(TickedCodes(again.Selection()), std::vector<std::string>{"44"});
    EXPECT_FALSE(again.grbJRA->isVisibleTo(&again));
    EXPECT_EQ(again.grbNankan->y(), 13) << "the region's box at the top";

    // Mode 3 keeps its own set.
    TfrmFukusuJoSentaku stats;
    stats.LoadSelection(3);
    EXPECT_EQ(stats.cmbArea->currentIndex(), 0);
    EXPECT_EQ(TickedCodes(stats.Selection()).size(), 33u);
}

TEST(FukusuJoSentaku, NothingTickedInTheAreaWarnsAndWritesNothing)
{
    TRaceSearchStore store;
    TBoxes boxes;
    TfrmFukusuJoSentaku d;
    d.LoadSelection(2);
    // One course is unticked and 32 stay ticked elsewhere, yet OK warns: it looks at the courses
    // of the chosen area alone.
    ChooseArea(d, "金沢");
    Box(d, "46")->setChecked(false);
    d.btnOK->click();
    ASSERT_EQ(boxes.Texts, std::vector<std::string>{"どれか１つはチェックをしてください。"});
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.btnOK->isEnabled());
    // An empty area with every course ticked is what fresh settings give, so neither the area nor
    // the cleared tick was stored.
    EXPECT_TRUE(TFukusuJoSet::Load(2, Config).Area.empty());
    EXPECT_TRUE(TFukusuJoSet::Load(2, Config).AllChecked());

    ChooseArea(d, "");
    d.btnAllClear->click();
    d.btnOK->click();
    EXPECT_EQ(boxes.Texts.size(), 2u);
    d.btnAllCheck->click();
    d.btnOK->click();
    EXPECT_EQ(boxes.Texts.size(), 2u);
    EXPECT_TRUE(TFukusuJoSet::Load(2, Config).AllChecked());
}

TEST(FukusuJoSentaku, StoredAreaThatIsNoItemShowsTheEmptyArea)
{
    TRaceSearchStore store;
    // Stored text that matches no item must not leave the combo box without a selection; item 0,
    // the empty area, brings the full layout.
    Config->SearchRaceJokenJoArea = Sjis("どこか");
    TfrmFukusuJoSentaku d;
    d.LoadSelection(2);
    EXPECT_EQ(d.cmbArea->currentIndex(), 0);
    EXPECT_TRUE(d.grbJRA->isVisibleTo(&d));
    EXPECT_TRUE(d.grbBanei->isVisibleTo(&d));
}

TEST(FukusuJoSentaku, OpenerShowsTheDialogModallyAndReportsOk)
{
    TRaceSearchStore store;
    // Openers are global: clearing first proves that the registration below supplies this one, and
    // clearing at the end keeps it from later tests.
    Openers::ClearOpeners();
    RegisterFukusuJoSentaku();
    ASSERT_TRUE(Openers::HasRacecourseChoiceOpener());
    // ChooseRacecourses returns when the dialog closes, so the answer is queued beforehand and
    // runs in the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TfrmFukusuJoSentaku*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        ChooseArea(*d, "中央");
        d->btnOK->click();
    });
    EXPECT_TRUE(Openers::ChooseRacecourses(nullptr, 3));
    EXPECT_EQ(TFukusuJoSet::Load(3, Config).Area, Sjis("中央"));
    Openers::ClearOpeners();
}
