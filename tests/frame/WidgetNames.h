#pragma once

#include <string>

#include <QAbstractButton>
#include <QWidget>

// A widget as a report names it: its class and name, a button without a name by its text.
inline std::string Described(const QWidget* w)
{
    if (!w) return "nothing";
    std::string name = w->metaObject()->className();
    if (!w->objectName().isEmpty()) name += " " + w->objectName().toStdString();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && w->objectName().isEmpty())
        name += " \"" + b->text().toStdString() + "\"";
    return name;
}
