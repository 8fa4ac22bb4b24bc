#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/FieldSelection.h"

namespace {

// A window of fields as the program's windows hold them: a plain one, and masked ones of a
// time and a date, their texts given.
struct TFields
{
    TFields()
    {
        auto* layout = new QVBoxLayout(&Window);
        Plain = new QLineEdit(QStringLiteral("plain"), &Window);
        Time = new QLineEdit(&Window);
        Time->setInputMask(QStringLiteral("9.99.9;_"));
        Time->setText(QStringLiteral("1345"));
        Date = new QLineEdit(&Window);
        Date->setInputMask(QStringLiteral("9999/99/99;_"));
        Date->setText(QStringLiteral("20240105"));
        for (QLineEdit* e : {Plain, Time, Date})
            layout->addWidget(e);
        SelectWholeTextOnKeyboardFocus(true);
        Window.show();
        Window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
        Plain->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    ~TFields() { SelectWholeTextOnKeyboardFocus(false); }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QApplication::processEvents();
    }

    QWidget Window;
    QLineEdit* Plain;
    QLineEdit* Time;
    QLineEdit* Date;
};

} // namespace

// A field Tab or Backtab lands in holds its whole text selected, so what is typed replaces
// it, a field with an input mask as much as a plain one (the mask's own focus handling puts
// the cursor at its first blank, which would have typed digits go after the old ones).
TEST(FieldSelection, TypingInAFieldReachedByTabReplacesItsText)
{
    TFields f;
    const struct
    {
        Qt::KeyboardModifiers How;
        QLineEdit* TabbedFrom;
        QLineEdit* Field;
        const char* Typed;
        const char* Reads;
    } cases[] = {
        {Qt::NoModifier, f.Plain, f.Time, "1596", "1.59.6"},
        {Qt::NoModifier, f.Time, f.Date, "20231231", "2023/12/31"},
        {Qt::ShiftModifier, f.Date, f.Time, "0", "0.__._"},
        {Qt::ShiftModifier, f.Time, f.Plain, "new", "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field->inputMask().toStdString() + " typed " + c.Typed);
        c.TabbedFrom->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        TFields::Press(c.How == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, c.How);
        ASSERT_EQ(QApplication::focusWidget(), c.Field);
        EXPECT_EQ(c.Field->selectedText(), c.Field->displayText()) << "not all of it is selected";
        QTest::keyClicks(c.Field, QLatin1String(c.Typed));
        EXPECT_EQ(c.Field->displayText(), QLatin1String(c.Reads));
    }
}
