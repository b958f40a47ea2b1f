#pragma once
// A box that takes no typing looks it: the window's colour behind its text
// instead of the white of a box one types in.

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>

namespace cost {

template <typename Box>
void setReadOnlyLook(Box* box, bool readOnly)
{
    box->setReadOnly(readOnly);
    QPalette p = box->palette();
    const QPalette standard = box->style()->standardPalette();
    p.setColor(QPalette::Base, readOnly ? standard.color(QPalette::Window) : standard.color(QPalette::Base));
    box->setPalette(p);
}

} // namespace cost
