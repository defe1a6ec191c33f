// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/AnchorPanel.h"

namespace varnok {

namespace {

// One axis: start and length for the panel's length `now` against `design`.
std::pair<int, int> Axis(int start, int length, int design, int now, bool nearEdge, bool farEdge) {
    // Negative when the panel is smaller than its design size.
    int grow = now - design;
    if (nearEdge && farEdge)
        return {start, std::max(0, length + grow)};
    if (farEdge)
        return {start + grow, length};
    if (!nearEdge) // anchored to neither edge: keeps its relative place
        return {start + grow / 2, length};
    return {start, length};
}

} // namespace

TAnchorPanel::TAnchorPanel(QSize designSize, QWidget* parent) : QWidget(parent), designSize_(designSize) {
    // Lets the panel shrink below its design size; Axis then shrinks or moves the children.
    setMinimumSize(0, 0);
    resize(designSize);
}

void TAnchorPanel::Place(QWidget* child, QRect designRect, Qt::Edges anchors) {
    child->setParent(this);
    children_.push_back({child, designRect, anchors});
    // Placed at once, so a child added after a resize fits the current size.
    Arrange(children_.back());
}

void TAnchorPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each child is computed again from its design rectangle, not from its last geometry, so
    // repeated resizes do not add up rounding.
    for (const TAnchored& a : children_)
        Arrange(a);
}

void TAnchorPanel::Arrange(const TAnchored& a) const {
    auto [x, w] = Axis(a.DesignRect.x(), a.DesignRect.width(), designSize_.width(), width(),
                       a.Anchors.testFlag(Qt::LeftEdge), a.Anchors.testFlag(Qt::RightEdge));
    auto [y, h] = Axis(a.DesignRect.y(), a.DesignRect.height(), designSize_.height(), height(),
                       a.Anchors.testFlag(Qt::TopEdge), a.Anchors.testFlag(Qt::BottomEdge));
    a.Child->setGeometry(x, y, w, h);
}

} // namespace varnok
