// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The look both windows share.

#include <QColor>
#include <QFont>

class QWidget;

namespace varnok {

// The windows' light green.
inline const QColor FormColor{192, 220, 192};

// MS Sans Serif at a character height of 13 pixels (Qt substitutes a sans
// serif font where that one is missing).
QFont FormFont();

// Window background in the form colour.
void PaintWindowBackground(QWidget* form);
// An input control whose field has the window's background.
void PaintFieldBackground(QWidget* control);

// Centres a top-level window on its screen.
void CenterOnScreen(QWidget* window);

} // namespace varnok
