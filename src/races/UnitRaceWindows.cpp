#include "races/UnitRaceWindows.h"

#include <QString>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "races/ClassRace.h"
#include "races/FormDenma.h"
#include "races/FormRaceSearch.h"

void RegisterRaceWindows()
{
    RegisterRaceSearchWindows();
    TRace::SetInformationHandler([](const std::string& text) { ShowInformationBox(QString::fromStdString(text)); });

    SetFormMaker(QStringLiteral("frmDenma"), {[]() -> QWidget* { return new TfrmDenma(); }, true});
    Openers::SetDenmaOpener([](const std::string& date, const std::string& jyoCD, const std::string& raceNum) {
        TfrmDenma* form = FindOrCreateDenma();
        form->OpenRace(date, jyoCD, raceNum);
        form->show();
        form->raise();
    });
    Openers::SetDenmaListOpener([](const std::vector<std::string>& raRecords, int position) {
        TfrmDenma* form = FindOrCreateDenma();
        form->SetRaceCount(static_cast<int>(raRecords.size()));
        for (std::size_t i = 0; i < raRecords.size(); ++i)
            form->SetRaceItem(static_cast<int>(i), raRecords[i]);
        form->ShowRace(position);
        form->show();
        form->raise();
    });
}
