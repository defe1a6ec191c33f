// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A client area whose children keep their distances to the edges they are
// anchored to when the window is resized.

#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace varnok {

class TAnchorPanel : public QWidget {
  public:
    TAnchorPanel(QSize designSize, QWidget* parent);

    // Places the child at `designRect` (for the design size) and keeps the
    // anchored edges at their distance from the panel's edges; an axis with
    // both edges anchored stretches.
    void Place(QWidget* child, QRect designRect, Qt::Edges anchors = Qt::LeftEdge | Qt::TopEdge);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct TAnchored {
        QWidget* Child;
        QRect DesignRect;
        Qt::Edges Anchors;
    };
    void Arrange(const TAnchored& a) const;

    QSize designSize_;
    std::vector<TAnchored> children_;
};

} // namespace varnok
