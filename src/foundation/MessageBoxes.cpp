/*
 * Puts up the program's boxes with Japanese captions and keeps one application-wide cursor state.
 * The error, information, warning and yes/no helpers all run through MessageDlg, while
 * ShowNoticeBox builds its own modeless box; both ask the interceptor first, and if one is set no
 * window is created. InstallMessageBoxHandlers routes the texts of the error log and the
 * configuration into ShowErrorBox, and a static initialiser at the end does the same for
 * exceptions that reach the event loop. Interceptor and cursor live in function-local statics,
 * shared by everything here.
 */
#include "foundation/MessageBoxes.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QWidget>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitWindowWork.h"
#include "platform/GuardedApplication.h"

namespace {

TMessageBoxInterceptor& Interceptor()
{
    static TMessageBoxInterceptor interceptor;
    return interceptor;
}

TScreenCursor& CurrentCursor()
{
    // Mirrors the override cursor set through SetScreenCursor. Overrides made directly on
    // QGuiApplication are not seen here.
    static TScreenCursor cursor = TScreenCursor::crDefault;
    return cursor;
}

QString CaptionOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("警告");
    case TMsgDlgType::mtError:
        return QStringLiteral("エラー");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("情報");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("確認");
    }
    return QString();
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString StandardButtonText(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return QStringLiteral("OK");
    case QMessageBox::Cancel:
        return QStringLiteral("キャンセル");
    case QMessageBox::Yes:
        return QStringLiteral("はい");
    case QMessageBox::No:
        return QStringLiteral("いいえ");
    case QMessageBox::Close:
        return QStringLiteral("閉じる");
    case QMessageBox::Abort:
        return QStringLiteral("中止");
    case QMessageBox::Retry:
        return QStringLiteral("再試行");
    case QMessageBox::Ignore:
        return QStringLiteral("無視");
    default:
        // An empty text tells the callers to leave the button's own caption in place.
        return QString();
    }
}

void SetStandardButtonTexts(QMessageBox& box)
{
    for (QAbstractButton* button : box.buttons()) {
        // A button added with a custom text has no standard value and yields NoButton, so its
        // caption is kept.
        const QString text = StandardButtonText(box.standardButton(button));
        if (!text.isEmpty()) button->setText(text);
    }
}

void SetStandardButtonTexts(QDialogButtonBox& buttons)
{
    for (QAbstractButton* button : buttons.buttons()) {
        // The two enumerations share their values.
        const auto which = static_cast<QMessageBox::StandardButton>(buttons.standardButton(button));
        const QString text = StandardButtonText(which);
        if (!text.isEmpty()) button->setText(text);
    }
}

void SetMessageBoxInterceptor(TMessageBoxInterceptor interceptor)
{
    Interceptor() = std::move(interceptor);
}

// The previous interceptor is copied in the initialiser list, before the body replaces it. Nested
// guards must end in reverse order, as scopes do, or an older interceptor would come back too
// early.
TScopedMessageBoxInterceptor::TScopedMessageBoxInterceptor(TMessageBoxInterceptor interceptor)
    : FPrevious(Interceptor())
{
    Interceptor() = std::move(interceptor);
}

TScopedMessageBoxInterceptor::~TScopedMessageBoxInterceptor()
{
    Interceptor() = std::move(FPrevious);
}

QMessageBox::StandardButton MessageDlg(const QString& text, TMsgDlgType type, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton, QWidget* parent)
{
    // The interceptor's answer is returned as it is; the default button and the parent play no
    // part.
    if (Interceptor()) return Interceptor()(type, text, buttons);
    // The window whose handler asks: a close of it meanwhile closes the box first.
    QWidget* asking = parent ? parent : QApplication::focusWidget();
    if (!parent)
        parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    QMessageBox box(IconOf(type), CaptionOf(type), text, buttons, parent);
    // With NoButton the choice of default is left to Qt.
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    SetStandardButtonTexts(box);
    return static_cast<QMessageBox::StandardButton>(ExecDialogOver(box, asking ? asking : parent));
}

void ShowNoticeBox(const QString& text, QWidget* parent)
{
    if (Interceptor()) {
        // There is no one to take the answer, so it is dropped.
        Interceptor()(TMsgDlgType::mtInformation, text, QMessageBox::Ok);
        return;
    }
    // Modeless: the work that is told about goes on meanwhile.
    auto* box =
        new QMessageBox(QMessageBox::Information, CaptionOf(TMsgDlgType::mtInformation), text, QMessageBox::Ok, parent);
    // The box outlives this function, so it must be on the heap and delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    SetStandardButtonTexts(*box);
    // Comes before show(), as a change of modality on a visible window takes effect only after it
    // is hidden and shown again.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void ShowErrorBox(const QString& text, QWidget* parent)
{
    MessageDlg(text, TMsgDlgType::mtError, QMessageBox::Ok, QMessageBox::Ok, parent);
}

void ShowInformationBox(const QString& text, QWidget* parent)
{
    MessageDlg(text, TMsgDlgType::mtInformation, QMessageBox::Ok, QMessageBox::Ok, parent);
}

void ShowWarningBox(const QString& text, QWidget* parent)
{
    MessageDlg(text, TMsgDlgType::mtWarning, QMessageBox::Ok, QMessageBox::Ok, parent);
}

bool AskYesNo(const QString& text, QWidget* parent)
{
    // Anything other than Yes counts as a no. Yes is the default button, so Enter confirms.
    return MessageDlg(text, TMsgDlgType::mtConfirmation, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                      parent) == QMessageBox::Yes;
}

void SetScreenCursor(TScreenCursor cursor)
{
    // Qt keeps override cursors on a stack, and this function holds at most one entry there.
    // Default to hourglass pushes it, hourglass to arrow changes it in place, and arrow to default
    // pops it. If the second step pushed as well, the single pop would leave the hourglass
    // showing.
    TScreenCursor& current = CurrentCursor();
    if (cursor == current) return;
    // One override level at most, so that the default really is the default again.
    if (current != TScreenCursor::crDefault && cursor == TScreenCursor::crDefault) {
        QGuiApplication::restoreOverrideCursor();
    } else if (cursor != TScreenCursor::crDefault) {
        QCursor shape(cursor == TScreenCursor::crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
        if (current == TScreenCursor::crDefault)
            QGuiApplication::setOverrideCursor(shape);
        else
            QGuiApplication::changeOverrideCursor(shape);
    }
    current = cursor;
}

TScreenCursor GetScreenCursor()
{
    return CurrentCursor();
}

THourGlassCursor::THourGlassCursor() : FPrevious(GetScreenCursor())
{
    SetScreenCursor(TScreenCursor::crHourGlass);
}

THourGlassCursor::~THourGlassCursor()
{
    // When guards nest, the inner one saved the hourglass and changes nothing here; the outer one
    // brings back the earlier cursor.
    SetScreenCursor(FPrevious);
}

void InstallMessageBoxHandlers()
{
    auto showError = [](const std::string& text) {
        // Otherwise an hourglass set by the running work would stay over the box while the user
        // has to click OK. The earlier cursor is not put back afterwards.
        SetScreenCursor(TScreenCursor::crDefault);
        // The texts join their lines with CR LF, as they are logged.
        ShowErrorBox(QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    };
    TErrorLog::SetMessageBoxHandler(showError);
    TConfig::SetMessageBoxHandler(showError);
}

void RemoveMessageBoxHandlers()
{
    // An empty handler sends the log's box texts to standard error again.
    TErrorLog::SetMessageBoxHandler(nullptr);
    TConfig::SetMessageBoxHandler(nullptr);
}

namespace {
// The last guard of the event loop shows what escaped in the program's own error box,
// which tests can answer, from the moment the boxes are part of the program.
const bool UncaughtBoxInstalled = [] {
    // Runs during static initialisation; the constant exists only to trigger it. The handler
    // touches the cursor and the box when it is called, not now, so no application object is
    // needed yet for those.
    TGuardedApplication::SetUncaughtHandler([](const QString& text) {
        SetScreenCursor(TScreenCursor::crDefault);
        ShowErrorBox(text);
    });
    return true;
}();
} // namespace
