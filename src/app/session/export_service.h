#pragma once

#include <QObject>
#include <QString>

#include "core/formats/export_archive.h"

namespace tw::app {

class AppSession;

// The export of the run: a file written on a worker (Ctrl+E, the palette and
// the View & Export tab) or the clipboard, the run's export choices (not
// saved) and the changelog that compares each export with the one before.
class ExportService : public QObject {
    Q_OBJECT

public:
    explicit ExportService(AppSession& session);

    // The format and schema choices by name, and "📁 Auto-archive on export".
    const QString& export_format_var() const { return export_format_var_; }
    const QString& export_schema_var() const { return export_schema_var_; }
    bool auto_archive_var() const { return auto_archive_var_; }
    void set_export_format_var(const QString& name) { export_format_var_ = name; }
    void set_export_schema_var(const QString& name) { export_schema_var_ = name; }
    void set_auto_archive_var(bool on) { auto_archive_var_ = on; }
    // The last export's snapshot and every change line of the run.
    const ExportChangelog& export_changelog() const { return export_changelog_; }

    // Asks for a file and writes the export with the current choices on a
    // worker; the status line shows its progress and its outcome.
    void export_lorebook();
    // True from the file choice until the written file is archived and logged.
    bool export_running() const { return export_running_; }
    // Puts the export text for the current choices on the clipboard.
    void _copy_export_data();

Q_SIGNALS:
    // The changelog has a new line; `text` is the box's new text.
    void changelog_changed(const QString& text);
    // A file export ended: written (and archived) or failed.
    void finished(bool ok);

private:
    AppSession& session_;
    QString export_format_var_ = QStringLiteral("JSON");
    QString export_schema_var_ = QStringLiteral("SillyTavern V2");
    bool auto_archive_var_ = true;
    ExportChangelog export_changelog_;
    bool export_running_ = false;
};

}  // namespace tw::app
