/*
 * Right-aligns the text once, at construction; QLineEdit does the rest.
 */
#include "foundation/RightEdit.h"

TRightEdit::TRightEdit(QWidget* parent) : QLineEdit(parent)
{
    // Replaces the whole alignment, vertical part included.
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
