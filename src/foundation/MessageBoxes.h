#pragma once

#include <functional>
#include <string>

#include <QMessageBox>

#include <QString>

class QDialogButtonBox;
class QWidget;

// The program's message boxes. Every box goes through MessageDlg so that window tests
// can answer boxes instead of showing them.

enum class TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation
};

// Answers a box in place of the user; tests install one.
using TMessageBoxInterceptor = std::function<QMessageBox::StandardButton(TMsgDlgType type, const QString& text,
                                                                         QMessageBox::StandardButtons buttons)>;

void SetMessageBoxInterceptor(TMessageBoxInterceptor interceptor);

// Installs an interceptor for its lifetime and restores the previous one.
class TScopedMessageBoxInterceptor
{
public:
    explicit TScopedMessageBoxInterceptor(TMessageBoxInterceptor interceptor);
    ~TScopedMessageBoxInterceptor();
    TScopedMessageBoxInterceptor(const TScopedMessageBoxInterceptor&) = delete;
    TScopedMessageBoxInterceptor& operator=(const TScopedMessageBoxInterceptor&) = delete;

private:
    TMessageBoxInterceptor FPrevious;
};

// A modal box captioned after its type ("エラー", "情報", "確認", "警告"); parent
// defaults to the active window. Returns the button pressed.
QMessageBox::StandardButton MessageDlg(const QString& text, TMsgDlgType type, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                       QWidget* parent = nullptr);

void ShowErrorBox(const QString& text, QWidget* parent = nullptr);
void ShowInformationBox(const QString& text, QWidget* parent = nullptr);
void ShowWarningBox(const QString& text, QWidget* parent = nullptr);
// Yes/No question; true for Yes.
bool AskYesNo(const QString& text, QWidget* parent = nullptr);

// The standard buttons of a box captioned as the program's own dialogs caption theirs
// ("OK", "キャンセル", "はい", "いいえ"), not in the toolkit's English. Every box of
// MessageDlg gets them; boxes and button rows made elsewhere call these.
QString StandardButtonText(QMessageBox::StandardButton button);
void SetStandardButtonTexts(QMessageBox& box);
void SetStandardButtonTexts(QDialogButtonBox& buttons);

// A box that does not wait for its answer: the work that tells it goes on.
void ShowNoticeBox(const QString& text, QWidget* parent = nullptr);

// The application-wide cursor, as one level: the default cursor of each window, the
// arrow everywhere, or the hourglass everywhere.
enum class TScreenCursor
{
    crDefault,
    crArrow,
    crHourGlass
};

void SetScreenCursor(TScreenCursor cursor);
TScreenCursor GetScreenCursor();

// Shows the hourglass for its lifetime and puts the previous cursor back.
class THourGlassCursor
{
public:
    THourGlassCursor();
    ~THourGlassCursor();
    THourGlassCursor(const THourGlassCursor&) = delete;
    THourGlassCursor& operator=(const THourGlassCursor&) = delete;

private:
    TScreenCursor FPrevious;
};

// Makes the boxes of the error log and of the configuration error boxes with OK, the
// cursor reset to the default first.
void InstallMessageBoxHandlers();
// Takes the handlers out again (tests).
void RemoveMessageBoxHandlers();
