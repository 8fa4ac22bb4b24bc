#include "races/UnitRaceWindows.h"

#include <QString>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "races/ClassRace.h"
#include "races/FieldGrid.h"
#include "races/FormDenma.h"
#include "races/FormRaceIchiran.h"
#include "races/FormRaceSearch.h"
#include "races/FormSeiseki.h"
#include "races/FormSelectKaisaibi.h"

namespace
{

// The two race views are opened alike: by key, or on a list at a position. A view already
// open behind another window comes forward with the race, as a new one does.
template <class TForm> void ShowByKey(TForm* form, const std::string& date, const std::string& jyoCD,
                                      const std::string& raceNum)
{
    form->OpenRace(date, jyoCD, raceNum);
    BringFormToFront(form);
}

template <class TForm> void ShowList(TForm* form, const std::vector<std::string>& raRecords, int position)
{
    form->SetRaceCount(static_cast<int>(raRecords.size()));
    for (std::size_t i = 0; i < raRecords.size(); ++i)
        form->SetRaceItem(static_cast<int>(i), raRecords[i]);
    form->ShowRace(position);
    BringFormToFront(form);
}

} // namespace

void RegisterRaceWindows()
{
    RegisterRaceSearchWindows();
    TRace::SetInformationHandler([](const std::string& text) { ShowInformationBox(QString::fromStdString(text)); });

    SetFormMaker(QStringLiteral("frmDenma"), {[]() -> QWidget* { return new TfrmDenma(); }, true, WholeFieldPlacement});
    SetFormMaker(QStringLiteral("frmSeiseki"),
                 {[]() -> QWidget* { return new TfrmSeiseki(); }, true, WholeFieldPlacement});
    Openers::SetDenmaOpener([](const std::string& date, const std::string& jyoCD, const std::string& raceNum) {
        ShowByKey(FindOrCreateDenma(), date, jyoCD, raceNum);
    });
    Openers::SetDenmaListOpener([](const std::vector<std::string>& raRecords, int position) {
        ShowList(FindOrCreateDenma(), raRecords, position);
    });
    Openers::SetSeisekiOpener([](const std::string& date, const std::string& jyoCD, const std::string& raceNum) {
        ShowByKey(FindOrCreateSeiseki(), date, jyoCD, raceNum);
    });
    Openers::SetSeisekiListOpener([](const std::vector<std::string>& raRecords, int position) {
        ShowList(FindOrCreateSeiseki(), raRecords, position);
    });

    // "出馬表" and "成績" open the racing-day choice, which makes the race list; the race
    // search fills the same list.
    SetFormMaker(QStringLiteral("frmSelectKaisaibi"), {[]() -> QWidget* {
                     TFrameServices* f = GetFrameServices();
                     return new TfrmSelectKaisaibi(f ? f->MainWidget() : nullptr);
                 }});
    SetRaceSearchResultListProvider([]() -> TRaceSearchResultList* { return FindOrCreateRaceIchiran(); });
}
