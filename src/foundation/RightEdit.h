#pragma once

#include <QLineEdit>

// A single-line edit whose text sits at its right edge, for numeric entry.
class TRightEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TRightEdit(QWidget* parent = nullptr);
};
