#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>

// Text typed into a control as the user gives it: ASCII by keys, the rest committed by the
// input method (full-width digits, kana, kanji), one character at a time.
inline void TypeText(QWidget* control, const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClicks(control, QString(ch));
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString(ch));
        QApplication::sendEvent(control, &commit);
    }
}
