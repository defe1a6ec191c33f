// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A check box whose caption wraps onto more lines within its width.

#include <QCheckBox>

namespace varnok {

class TWrapCheckBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The whole box answers clicks, not only the first line of the caption.
    bool hitButton(const QPoint& pos) const override;
};

} // namespace varnok
