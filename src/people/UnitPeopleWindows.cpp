/*
 * Connects the horse and people windows to the rest of the program without creating any of them at
 * registration. RegisterPeopleWindows hands over function pointers and makers, and a window comes
 * into being when one of these is called. Profiles are filled first and shown afterwards, so a
 * load that throws leaves a log entry and no window. Lists and dialogs are merely constructed and
 * returned as QWidget to whoever called the maker.
 */
#include "people/UnitPeopleWindows.h"

#include <exception>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "people/FormBanusiIchiran.h"
#include "people/FormBanusiInfo.h"
#include "people/FormCheckTypeTouroku.h"
#include "people/FormCheckUmaTouroku.h"
#include "people/FormChokyosiIchiran.h"
#include "people/FormChokyosiInfo.h"
#include "people/FormHanroIchiran.h"
#include "people/FormKisyuIchiran.h"
#include "people/FormKisyuInfo.h"
#include "people/FormKyosobaIchiran.h"
#include "people/FormKyosobaInfo.h"
#include "people/FormNosiIchiran.h"
#include "people/FormSeisansyaIchiran.h"
#include "people/FormSeisansyaInfo.h"
#include "people/FormShowCheck.h"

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
        // The busy scope ends with the try block, so it is over before ShowProfile or the handler
        // runs.
        TMainBusyScope busy;
        found = form->LoadProfile(kettoNum, birthYear, preference);
    } catch (const std::exception& e) {
        // The form has no parent and was not shown, so it must be deleted here. The caller gets
        // the same false as for an unknown horse; only the log tells the two apart.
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
// A person's profile: a new window for every opening, filled, then shown.
template <typename TForm>
void OpenPersonInfo(const std::string& key, int tab)
{
    auto* form = new TForm(nullptr);
    try {
        TMainBusyScope busy;
        form->LoadProfile(key, tab);
    } catch (const std::exception& e) {
        // The name has to be read before the form is deleted.
        const std::string process = form->objectName().toStdString() + ".LoadProfile";
        delete form;
        if (ErrorLog) ErrorLog->WriteException(e, process, "人物情報");
        return;
    }
    form->ShowProfile();
}

// A dialog over the main window.
template <typename TForm>
TFormMaker DialogMaker()
{
    return {[] {
                // The main widget is looked up on each call of the maker, so it need not exist at
                // registration. Without frame services the dialog gets no owner.
                QWidget* owner = GetFrameServices() ? GetFrameServices()->MainWidget() : nullptr;
                return static_cast<QWidget*>(new TForm(owner));
            },
            false};
}

template <typename TForm>
TFormMaker ListMaker()
{
    return {[] { return static_cast<QWidget*>(new TForm(nullptr)); }, true};
}
} // namespace

void RegisterPeopleWindows()
{
    using Openers::TPerson;
    Openers::SetHorseProfileOpener(&OpenKyosobaInfo);
    Openers::SetPersonProfileOpener(TPerson::Kisyu, &OpenPersonInfo<TfrmKisyuInfo>);
    Openers::SetPersonProfileOpener(TPerson::Chokyosi, &OpenPersonInfo<TfrmChokyosiInfo>);
    Openers::SetPersonProfileOpener(TPerson::Banusi, &OpenPersonInfo<TfrmBanusiInfo>);
    Openers::SetPersonProfileOpener(TPerson::Seisansya, &OpenPersonInfo<TfrmSeisansyaInfo>);
    SetFormMaker(QStringLiteral("frmKisyuIchiran"), ListMaker<TfrmKisyuIchiran>());
    SetFormMaker(QStringLiteral("frmChokyosiIchiran"), ListMaker<TfrmChokyosiIchiran>());
    SetFormMaker(QStringLiteral("frmSeisansyaIchiran"), ListMaker<TfrmSeisansyaIchiran>());
    SetFormMaker(QStringLiteral("frmBanusiIchiran"), ListMaker<TfrmBanusiIchiran>());
    SetFormMaker(QStringLiteral("frmKyosobaIchiran"), ListMaker<TfrmKyosobaIchiran>());
    SetFormMaker(QStringLiteral("frmNosiIchiran"), ListMaker<TfrmNosiIchiran>());
    SetFormMaker(QStringLiteral("frmHanroIchiran"), ListMaker<TfrmHanroIchiran>());
    // These two take the main window as owner; the windows made by ListMaker have no parent.
    SetFormMaker(QStringLiteral("frmCheckTypeTouroku"), DialogMaker<TfrmCheckTypeTouroku>());
    SetFormMaker(QStringLiteral("frmCheckUmaTouroku"), DialogMaker<TfrmCheckUmaTouroku>());
    SetFormMaker(QStringLiteral("frmShowCheck"), ListMaker<TfrmShowCheck>());
}
