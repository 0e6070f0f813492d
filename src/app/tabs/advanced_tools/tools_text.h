#pragma once

// Small text helpers the Tools tab's files share.

#include <string>

#include <QColor>
#include <QString>

#include "widgets/theme.h"

namespace tw::app::tools {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// A label's style sheet: `c` on a transparent background.
inline QString css(const QColor& c) {
    return QStringLiteral("color: %1; background: transparent;").arg(ui::Theme::hex(c));
}

}  // namespace tw::app::tools
