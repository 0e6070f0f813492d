// The export of the run (a file on a worker, or the clipboard), paranoid
// mode, and the View & Export table's changes to the lorebook.
#include <filesystem>

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "core/formats/export_writers.h"
#include "core/helpers/logs.h"
#include "core/review/view_table.h"

namespace tw::app {

namespace {

constexpr int PARANOID_SAVE_MS = 120000;
// Characters of an export error shown on the status line.
constexpr int EXPORT_ERROR_STATUS_CHARS = 60;

QString q(const std::string& s) { return QString::fromStdString(s); }

// "JSON (*.json);;..." for the save dialog.
QString filter_text(const ExportFileType& type) {
    QStringList parts;
    for (const auto& [label, pattern] : type.filters)
        parts << q(label) + QStringLiteral(" (") + q(pattern) + ")";
    return parts.join(QStringLiteral(";;"));
}

// The chosen path with the default extension added when it has none of the
// filters' endings.
QString with_extension(const QString& path, const ExportFileType& type) {
    const QString suffix = QFileInfo(path).suffix();
    if (!suffix.isEmpty()) return path;
    return path + q(type.extension);
}

// What the worker hands back: the written file or the error, the archive's
// outcome and the changelog after this export.
struct ExportOutcome {
    std::string error;  // empty when written
    ExportChangelog changelog;
};

}  // namespace

// --- paranoid mode -----------------------------------------------------------------

void AppSession::_toggle_paranoid_mode(bool on) {
    if (on == paranoid_mode()) return;
    if (on) {
        _paranoid_timer_id = new QTimer(this);
        _paranoid_timer_id->setSingleShot(true);
        connect(_paranoid_timer_id, &QTimer::timeout, this, [this] { _paranoid_save(); });
        _paranoid_timer_id->start(PARANOID_SAVE_MS);
        set_status(QStringLiteral("🔒 Paranoid mode ON - auto-saving every 2 min"));
        STATUS_LOG().info("Paranoid mode enabled");
    } else {
        _paranoid_timer_id->stop();
        _paranoid_timer_id->deleteLater();
        _paranoid_timer_id = nullptr;
        set_status(QStringLiteral("🔓 Paranoid mode OFF"));
        STATUS_LOG().info("Paranoid mode disabled");
    }
}

void AppSession::_paranoid_save() {
    if (!_paranoid_timer_id) return;
    if (!can_save_unattended()) {
        // A dialog is open or a save runs: try again at the next turn.
        _paranoid_timer_id->start(PARANOID_SAVE_MS);
        return;
    }
    if (!project_path) {
        // Asking for a file name every two minutes would pop a dialog over
        // whatever the user is doing; the first save names the file.
        set_status(QStringLiteral("⚠ Paranoid mode: save the project once (Ctrl+S) to start auto-saving"));
    } else if (save_project()) {
        STATUS_LOG().info("🔒 Paranoid auto-save complete");
    }
    // The save may have asked for a file; the mode may have ended meanwhile.
    if (_paranoid_timer_id) _paranoid_timer_id->start(PARANOID_SAVE_MS);
}

// --- export --------------------------------------------------------------------------

void AppSession::export_lorebook() {
    if (entries.empty()) {
        set_status(QStringLiteral("⚠ No entries to export"));
        return;
    }
    if (_export_running) {
        set_status(QStringLiteral("⏳ An export is still being written"));
        return;
    }
    const ExportFormat format =
        format_from_name(export_format_var.toStdString()).value_or(ExportFormat::Json);
    const ExportSchema schema =
        schema_from_name(export_schema_var.toStdString()).value_or(ExportSchema::SillyTavernV2);
    const ExportFileType type = export_file_type(format, schema);
    QString path = prompts.save_path(dialog_parent(), QStringLiteral("Export Lorebook"), filter_text(type));
    if (path.isEmpty()) return;
    path = with_extension(path, type);

    const std::string format_label = format_name(format), schema_label = schema_name(schema);
    const std::size_t count = entries.size();
    const QString file_name = QFileInfo(path).fileName();
    set_status(
        QStringLiteral("⏳ Exporting %1 entries as %2 → %3...").arg(count).arg(q(format_label), file_name));
    _export_running = true;

    // The worker gets copies: the lorebook (shared until either side changes
    // it), the settings and the changelog, which comes back updated.
    QPointer<QObject> self(this);
    const bool archive = auto_archive_var;
    run_async(
        this,
        [self, book = Lorebook(entries), format, schema, profile = profile_name,
         target = std::filesystem::path(path.toStdString()), archive, changelog = export_changelog,
         format_label, schema_label, file_name]() mutable {
            auto progress = [self](const QString& text) {
                post_to_ui(self, [self, text] { static_cast<AppSession*>(self.data())->set_status(text); });
            };
            ExportOutcome out;
            const json doc = build_export_data(book, schema, profile);
            progress(QStringLiteral("⏳ Writing %1...").arg(file_name));
            const auto written = write_export_file(target, doc, format, ExportMeta{profile, Clock::now()});
            if (!written) {
                out.error = written.error();
                return out;
            }
            if (archive) {
                progress(QStringLiteral("⏳ Archiving %1...").arg(file_name));
                (void)auto_archive(target);  // logs its outcome; never fails the export
            }
            changelog.update(book, format_label, schema_label);
            out.changelog = std::move(changelog);
            return out;
        },
        [this, path, count, file_name, format_label, schema_label](ExportOutcome out) {
            _export_running = false;
            if (!out.error.empty()) {
                set_status(QStringLiteral("❌ Export failed: ") +
                           q(out.error).left(EXPORT_ERROR_STATUS_CHARS));
                STATUS_LOG().error("Export error: " + out.error);
                Q_EMIT export_finished(false);
                return;
            }
            export_changelog = std::move(out.changelog);
            Q_EMIT export_changelog_changed(q(export_changelog.box_text()));
            set_status(QStringLiteral("💾 Exported %1 entries as %2 → %3")
                           .arg(count)
                           .arg(q(format_label), file_name));
            STATUS_LOG().success("Exported (" + format_label + "/" + schema_label +
                                 "): " + path.toStdString());
            _log_activity("export");
            _play_sound(QStringLiteral("complete"));
            Q_EMIT export_finished(true);
        });
}

void AppSession::_copy_export_data() {
    if (entries.empty()) {
        set_status(QStringLiteral("⚠ No entries to copy"));
        return;
    }
    const ExportFormat format =
        format_from_name(export_format_var.toStdString()).value_or(ExportFormat::Json);
    const ExportSchema schema =
        schema_from_name(export_schema_var.toStdString()).value_or(ExportSchema::SillyTavernV2);
    const json doc = build_export_data(entries, schema, profile_name);
    QGuiApplication::clipboard()->setText(q(export_clipboard_text(doc, format)));
    set_status(QStringLiteral("📋 Copied %1 entries as %2").arg(entries.size()).arg(q(format_name(format))));
}

// --- the View & Export table ------------------------------------------------------------

void AppSession::_ve_toggle_entry(Uid uid, bool on) {
    Entry* e = entries.edit(uid);
    if (!e || !e->is_object()) return;
    (*e)["_enabled"] = on;
    set_project_modified(true);
}

bool AppSession::_ve_set_trigger(Uid uid, const QString& text) {
    const auto pct = parse_trigger_pct(text.toStdString());
    if (!pct || !entries.contains(uid)) return false;
    Entry* e = entries.edit(uid);
    if (!e->is_object()) return false;
    (*e)["_trigger_pct"] = *pct;
    set_project_modified(true);
    return true;
}

std::optional<Uid> AppSession::_ve_duplicate(Uid uid) {
    const auto made = duplicate_view_entry(entries, next_uid, uid);
    if (!made) return std::nullopt;
    set_project_modified(true);
    _refresh_editor();
    _update_entry_count();
    set_status(QStringLiteral("📋 Duplicated entry %1 → %2").arg(uid).arg(*made));
    return made;
}

bool AppSession::_ve_delete(Uid uid) {
    const Entry* e = entries.find(uid);
    if (!e) return false;
    const QString name =
        e->is_object() && e->contains("comment") ? q(entry_comment(*e)) : QStringLiteral("Entry %1").arg(uid);
    const auto answer =
        prompts.ask(dialog_parent(), QStringLiteral("Delete Entry"), QStringLiteral("Delete '%1'?").arg(name),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    // The question is modal: the entry may be gone by the time it is answered.
    if (answer != QMessageBox::Yes || !entries.erase(uid)) return false;
    if (current_edit_uid == uid) current_edit_uid.reset();
    set_project_modified(true);
    _refresh_editor();
    _update_entry_count();
    return true;
}

}  // namespace tw::app
