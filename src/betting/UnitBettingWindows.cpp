/*
 * Connects the betting windows to the rest of the program: makers for forms opened by name,
 * openers other windows call, hooks for the betting calls and a source for the NAR gateway.
 * Registration opens no window. It stores lambdas that run later, so the main widget, Config and
 * the gateway are looked up at the moment of use and may still be absent while this runs.
 */
#include "betting/UnitBettingWindows.h"

#include <vector>

#include <QWidget>

#include "betting/ClassTohyoKaime.h"
#include "betting/FormIpatNinshoCode.h"
#include "betting/FormKaimeIchiran.h"
#include "betting/FormOdds.h"
#include "betting/FormShushiKanri.h"
#include "betting/UnitIpatUtility.h"
#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "import/FormNVLink.h"
#include "platform/EventPump.h"

namespace {

QWidget* MainWidget()
{
    return GetFrameServices() ? GetFrameServices()->MainWidget() : nullptr;
}

// Calls may nest: each true saves the current cursor and the matching false restores it. After two
// true calls the first false brings back the hourglass and the second the original cursor. A false
// without a matching true changes nothing.
void SetBusy(bool busy)
{
    static std::vector<TScreenCursor> previous;
    if (busy) {
        previous.push_back(GetScreenCursor());
        SetScreenCursor(TScreenCursor::crHourGlass);
    } else if (!previous.empty()) {
        SetScreenCursor(previous.back());
        previous.pop_back();
    }
}

} // namespace

void RegisterBettingWindows()
{
    SetFormMaker(QStringLiteral("frmIpatNinshoCode"), {[] { return new TfrmIpatNinshoCode(MainWidget()); }, false});
    // At the top left of the child area with the stored size (0: the design size).
    SetFormMaker(QStringLiteral("frmShushiKanri"),
                 {[] { return new TfrmShushiKanri; }, true,
                  [] {
                      TChildFormPlacement placement =
                          KeptChildPlacement(&TConfig::FormShushiKanriWidth, &TConfig::FormShushiKanriHeight);
                      placement.Design = QSize(971, 579);
                      return placement;
                  }});
    SetFormMaker(QStringLiteral("frmKaimeIchiran"), {[] { return new TfrmKaimeIchiran; }, true});
    Openers::SetKaimeIchiranOpener([](const std::string& raRecord, const std::vector<std::string>& runners) {
        // An open list holding points of another race asks before it takes this one.
        if (auto* list = qobject_cast<TfrmKaimeIchiran*>(ShowSingleForm(QStringLiteral("frmKaimeIchiran"))))
            list->SetRace(raRecord, runners);
    });

    Openers::SetOddsViewOpener([](const std::string& raRecord) { ShowOddsView(raRecord); });

    TIpatHooks hooks;
    hooks.OwnerWindow = [] {
        QWidget* w = MainWidget();
        return w ? static_cast<std::intptr_t>(w->window()->winId()) : std::intptr_t(0);
    };
    hooks.ProcessMessages = [] { ProcessMessages(); };
    hooks.Busy = SetBusy;
    hooks.ShowAccountDialog = [] { return TfrmIpatNinshoCode::Execute(MainWidget()); };
    SetIpatHooks(std::move(hooks));

    TTohyoKaime::SetDefaultNarGateway([]() -> TNVImport* {
        // Tested at each request, so a changed setting takes effect without registering again.
        // Null tells the caller that there is no gateway.
        if (!Config || !Config->NVLinkInstalled) return nullptr;
        TfrmNVLink* gateway = TfrmNVLink::Gateway();
        return gateway ? gateway->Import() : nullptr;
    });
}
