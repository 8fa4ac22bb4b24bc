#include "search/UnitSearchWindows.h"

#include "foundation/UnitFrameServices.h"
#include "search/FormRaceResultSearch.h"
#include "search/FormSankuSearch.h"

void RegisterSearchWindows()
{
    RegisterRaceResultSearch();
    SetFormMaker(QStringLiteral("frmSankuSearch"), {[]() -> QWidget* { return new TfrmSankuSearch; }, false});
}
