#pragma once

#include <QFont>
#include <QObject>
#include <QString>

namespace tw::app {

class AppSession;

// The look of the run: the accent shade and the editor font of the User tab.
class AppearanceService : public QObject {
    Q_OBJECT

public:
    explicit AppearanceService(AppSession& session);

    // Applies an accent shade: the palette, the whole main window recoloured,
    // the choice kept in the global settings (and the profile's theme) in a
    // persistent run; then accent_changed.
    void _select_shade(const QString& color, const QString& name = QStringLiteral("Custom"));
    // The accent in use, as "#rrggbb".
    const QString& current_accent() const { return _current_accent; }
    // The editor font of the User tab ("Apply"): kept in the settings (and
    // with the next profile save); the text boxes that follow it listen to
    // editor_font_changed.
    void _apply_font_settings(const QString& family, int size);

Q_SIGNALS:
    void accent_changed(const QString& color, const QString& name);
    void editor_font_changed(const QFont& font);

private:
    AppSession& session_;
    QString _current_accent;
};

}  // namespace tw::app
