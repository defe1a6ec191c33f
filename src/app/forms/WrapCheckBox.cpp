// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/WrapCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace varnok {

// The style draws the indicator and focus frame, and the caption is drawn as wrapped text beside
// the indicator.
void TWrapCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // With the text cleared, the style measures and draws the indicator alone.
    option.text.clear();
    // Indicator (and focus frame) from the style, the caption wrapped by hand.
    QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // The indicator is centred on the box's height: in a box 40 high, a 14-high indicator gets top
    // 13.
    indicator.moveTop((height() - indicator.height()) / 2);
    option.rect = indicator;
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
    // The caption takes the box's full height and everything to the right of the indicator, after
    // a 5-pixel gap.
    QRect textRect = rect().adjusted(indicator.right() + 5, 0, 0, 0);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, caption);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect =
            painter.boundingRect(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, caption);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool TWrapCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

} // namespace varnok
