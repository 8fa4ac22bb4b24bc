#include "people/UnitPeopleWindows.h"

#include <exception>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "people/FormKyosobaInfo.h"

namespace
{
// Every window that shows a horse opens its profile this way: a new window, filled,
// then shown; a horse that no store has gets no window, and the caller that cares
// tells the user ("競走馬データが見つかりません").
bool OpenKyosobaInfo(const std::string& kettoNum, const std::string& birthYear, int preference)
{
    auto* form = new TfrmKyosobaInfo(nullptr);
    bool found = false;
    try {
        TMainBusyScope busy;
        found = form->LoadProfile(kettoNum, birthYear, preference);
    } catch (const std::exception& e) {
        delete form;
        if (ErrorLog) ErrorLog->WriteException(e, "TfrmKyosobaInfo.LoadProfile", "競走馬情報");
        return false;
    }
    if (!found) {
        delete form;
        return false;
    }
    form->ShowProfile();
    return true;
}
} // namespace

void RegisterPeopleWindows()
{
    Openers::SetHorseProfileOpener(&OpenKyosobaInfo);
}
