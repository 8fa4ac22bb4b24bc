#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "platform/DefaultButton.h"

namespace {

// A window of a default button, another button and a check box, as a dialog or as a
// window that is none; each button counts its presses.
struct TButtons
{
    explicit TButtons(bool dialog)
    {
        window.reset(dialog ? new QDialog : new QWidget);
        auto* layout = new QVBoxLayout(window.get());
        option = new QCheckBox(QStringLiteral("option"), window.get());
        other = new QPushButton(QStringLiteral("other"), window.get());
        ok = new QPushButton(QStringLiteral("OK"), window.get());
        for (QWidget* w : {static_cast<QWidget*>(option), static_cast<QWidget*>(other), static_cast<QWidget*>(ok)})
            layout->addWidget(w);
        QObject::connect(other, &QPushButton::clicked, [this] { ++otherPressed; });
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okPressed; });
        // A dialog's buttons made so: only the default one is pressed by Enter elsewhere.
        other->setAutoDefault(false);
        ok->setAutoDefault(false);
        ok->setDefault(true);
        if (!dialog) PressDefaultButtonOnEnter(window.get(), ok);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    std::unique_ptr<QWidget> window;
    QCheckBox* option = nullptr;
    QPushButton* other = nullptr;
    QPushButton* ok = nullptr;
    int otherPressed = 0, okPressed = 0;
};

} // namespace

// With the rule on, Enter on a focused button presses that button, as Space does, in a
// dialog as in a window that is no dialog; on a check box it presses the default button.
TEST(DefaultButtonTest, EnterOnAFocusedButtonPressesIt)
{
    PressFocusedButtonOnEnter(true);
    for (const bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "dialog" : "window");
        TButtons b(dialog);
        b.other->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            QTest::keyClick(b.other, key);
        EXPECT_EQ(b.otherPressed, 3);
        EXPECT_EQ(b.okPressed, 0);
        b.option->setFocus();
        QTest::keyClick(b.option, Qt::Key_Return);
        EXPECT_EQ(b.okPressed, 1) << "Enter on a check box presses the default button";
        EXPECT_FALSE(b.option->isChecked());
        b.other->setEnabled(false);
        b.ok->setFocus();
        QTest::keyClick(b.ok, Qt::Key_Return);
        EXPECT_EQ(b.okPressed, 2);
    }
    PressFocusedButtonOnEnter(false);
    TButtons off(true);
    off.other->setFocus();
    QTest::keyClick(off.other, Qt::Key_Return);
    EXPECT_EQ(off.otherPressed, 0) << "off, the dialog's default button takes Enter";
    EXPECT_EQ(off.okPressed, 1);
}
