#pragma once

#include <QString>

namespace tw::ui {

// Style-sheet names of the colours that follow the accent: the roles of the
// application palette that hold them (setup_scrollbar_style() sets it). A
// sheet that names them stays the same when the accent changes, and
// recolor_program() polishes its widget again, that widget alone; a new sheet
// would polish everything inside the widget too.
inline const QString CSS_BG = QStringLiteral("palette(window)");
inline const QString CSS_BG_CARD = QStringLiteral("palette(button)");
inline const QString CSS_BG_INPUT = QStringLiteral("palette(base)");
inline const QString CSS_BG_HOVER = QStringLiteral("palette(light)");
inline const QString CSS_BORDER = QStringLiteral("palette(mid)");
inline const QString CSS_ACCENT = QStringLiteral("palette(highlight)");
inline const QString CSS_ACCENT_DIM = QStringLiteral("palette(link-visited)");

}  // namespace tw::ui
