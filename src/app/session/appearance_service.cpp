/*
 * Changes the accent shade and the editor font while the program runs. Both paths store the choice
 * through the session's settings where it applies, then emit a signal for listeners and end with a
 * status line. The shade is also recoloured here directly, while the font reaches the text boxes
 * through its signal alone.
 */
#include "app/session/appearance_service.h"

#include <QWidget>

#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "core/config/app_config.h"
#include "core/helpers/logs.h"
#include "core/theme/palette.h"
#include "widgets/theme.h"

namespace tw::app {

AppearanceService::AppearanceService(AppSession& session)
    : QObject(&session), session_(session), _current_accent(ui::Theme::hex(ui::Theme::ACCENT)) {
    setObjectName(QStringLiteral("appearanceService"));
}

void AppearanceService::_select_shade(const QString& color, const QString& name) {
    // Anything but a hex colour is dropped silently: nothing is stored, signalled or shown.
    if (!is_hex_color(color.toStdString())) return;
    // Lower case from here on, so the stored value, current_accent and the signal agree: "#FFAA00"
    // becomes "#ffaa00".
    const QString hex = color.toLower();
    const std::string dim = darken(hex.toStdString());
    if (session_.is_persistent) {
        // A failed write of the choice is not reported; the program is
        // recoloured all the same.
        (void)update_global_settings(session_.profile_manager(), [&](json& s) {
            s["accent_color"] = hex.toStdString();
            s["accent_dim_color"] = dim;
            s["accent_name"] = name.toStdString();
        });
        // The profile's theme keeps the shade too (written at once).
        if (session_.profile_name) session_.settings().set_accent(hex.toStdString(), name.toStdString());
    }
    // Null when no dialog parent is set or it has been destroyed; the accent is then applied
    // without a window to recolour.
    QWidget* window = session_.dialog_parent() ? session_.dialog_parent()->window() : nullptr;
    if (window) ui::recolor_program(window, hex);
    else ui::apply_accent(hex);
    // Updated before the signal, so slots reading current_accent get the new shade.
    _current_accent = hex;
    Q_EMIT accent_changed(hex, name);
    session_.set_status(QStringLiteral("✅ Theme: '") + name + QStringLiteral("' applied!"));
    STATUS_LOG().info("Theme changed to " + hex.toStdString() + " (" + name.toStdString() + ")");
}

void AppearanceService::_apply_font_settings(const QString& family, int size) {
    session_.settings().set_editor_font(family.toStdString(), size);
    QFont font(family, size);
    Q_EMIT editor_font_changed(font);
    session_.set_status(QStringLiteral("🔤 Font changed to ") + family + QStringLiteral(" ") +
                        QString::number(size) + QStringLiteral("pt"));
}

}  // namespace tw::app
