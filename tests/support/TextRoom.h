#pragma once
// How wide the text field of a closed list is, as its style draws it: a
// choice wider than this is cut at the list's edge.

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace suite::test {

inline int comboTextRoom(const QComboBox& combo)
{
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.rect = combo.rect();
    option.frame = combo.hasFrame();
    option.subControls = QStyle::SC_All;
    return combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo).width();
}

} // namespace suite::test
