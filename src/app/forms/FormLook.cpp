// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/FormLook.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace varnok {

// The size is set in pixels, not points, so the height does not depend on the screen's dots per
// inch.
QFont FormFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    return font;
}

void PaintWindowBackground(QWidget* form) {
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, FormColor);
    form->setPalette(palette);
    // Without auto-fill, the palette's Window colour would not be painted behind the widget.
    form->setAutoFillBackground(true);
}

// Base colours text-entry fields, and Button colours the parts of controls drawn as buttons, such
// as a combo box's arrow.
void PaintFieldBackground(QWidget* control) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, FormColor);
    palette.setColor(QPalette::Button, FormColor);
    control->setPalette(palette);
}

void CenterOnScreen(QWidget* window) {
    // Falls back to the primary screen for a window not yet placed on one; with no screen at all,
    // the window stays where it is.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect area = screen->availableGeometry();
    // Matches the centres: a 229-pixel-wide window has a rect centre x of 114, so on an area
    // centred at x 960 its left edge goes to 846.
    window->move(area.center() - window->rect().center());
}

} // namespace varnok
