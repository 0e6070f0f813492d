/*
 * Turns the lorebook into export data and either writes it to a file on a worker or puts it on the
 * clipboard at once. A file export reads the choices and asks for the target first, then gives
 * copies to the worker function, whose ExportOutcome comes back to the completion function. That
 * one stores the new changelog and reports the result. export_running_ covers the whole round
 * trip, so a second file export cannot start from a changelog that the first is about to replace.
 */
#include "app/session/export_service.h"

#include <filesystem>

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "core/formats/export_writers.h"
#include "core/helpers/logs.h"

namespace tw::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// "JSON (*.json);;..." for the save dialog.
QString filter_text(const ExportFileType& type) {
    QStringList parts;
    for (const auto& [label, pattern] : type.filters)
        parts << q(label) + QStringLiteral(" (") + q(pattern) + ")";
    return parts.join(QStringLiteral(";;"));
}

// What the worker hands back: the written file or the error, the archive's
// outcome and the changelog after this export.
struct ExportOutcome {
    std::string error;  // empty when written
    // Filled only when the file was written; after a failure it is a fresh, empty one, so check
    // `error` before taking it over.
    ExportChangelog changelog;
    // Stays empty when archiving is off, when it failed, or when the folder was there before.
    std::string new_archive_folder;  // the archive folder this export made
    std::string archive_error;       // why the archive copy could not be made
};

}  // namespace

ExportService::ExportService(AppSession& session) : QObject(&session), session_(session) {
    setObjectName(QStringLiteral("exportService"));
}

void ExportService::export_lorebook() {
    if (session_.document().entries().empty()) {
        session_.set_status(QStringLiteral("⚠ No entries to export"));
        return;
    }
    if (export_running_) {
        session_.set_status(QStringLiteral("⏳ An export is still being written"));
        return;
    }
    // A name that is not recognised falls back to the same choice the service starts with, so a
    // bad name never stops an export.
    const ExportFormat format =
        format_from_name(export_format_var_.toStdString()).value_or(ExportFormat::Json);
    const ExportSchema schema =
        schema_from_name(export_schema_var_.toStdString()).value_or(ExportSchema::SillyTavernV2);
    const ExportFileType type = export_file_type(format, schema);
    const std::optional<QString>& project = session_.document().project_path();
    const QString suggested =
        q(export_suggested_name(project ? project->toStdString() : std::string(), type));
    QString path = session_.prompts.save_path(session_.dialog_parent(), QStringLiteral("Export Lorebook"),
                                              filter_text(type), suggested);
    // An empty path means the dialog was cancelled; nothing has been changed up to here.
    if (path.isEmpty()) return;
    // The written file's extension always matches its format.
    path = q(export_target_path(path.toStdString(), type));

    // Taken now, so that the closing status and log lines describe what was exported even if the
    // book or the choices change while the worker runs.
    const std::string format_label = format_name(format), schema_label = schema_name(schema);
    const std::size_t count = session_.document().entries().size();
    const QString file_name = QFileInfo(path).fileName();
    session_.set_status(
        QStringLiteral("⏳ Exporting %1 entries as %2 → %3...").arg(count).arg(q(format_label), file_name));
    // Set after the last early return, so a cancelled dialog does not leave it on. Only the
    // completion function clears it, on success and failure alike.
    export_running_ = true;

    // The worker gets copies: the lorebook (shared until either side changes
    // it), the settings and the changelog, which comes back updated.
    QPointer<QObject> self(this);
    const bool archive = auto_archive_var_;
    run_async(
        this,
        [self, book = Lorebook(session_.document().entries()), format, schema,
         profile = session_.profile_name, target = std::filesystem::path(path.toStdString()), archive,
         changelog = export_changelog_, format_label, schema_label, file_name]() mutable {
            // The worker does not touch the session itself: each progress text is posted to the
            // user-interface thread, which sets the status line there.
            auto progress = [self](const QString& text) {
                post_to_ui(self, [self, text] {
                    static_cast<ExportService*>(self.data())->session_.set_status(text);
                });
            };
            ExportOutcome out;
            // The schema decides how the data is laid out, the format only how that data is
            // written to the file.
            const json doc = build_export_data(book, schema, profile);
            progress(QStringLiteral("⏳ Writing %1...").arg(file_name));
            const auto written = write_export_file(target, doc, format, ExportMeta{profile, Clock::now()});
            // Returning here skips the archive and the changelog, so a failed export is not
            // compared with the next one.
            if (!written) {
                out.error = written.error();
                return out;
            }
            if (archive) {
                progress(QStringLiteral("⏳ Archiving %1...").arg(file_name));
                // The first archive makes its folder: the status then says where.
                const std::filesystem::path folder = target.parent_path() / "tws_archives";
                std::error_code ec;
                // Must be asked before auto_archive, which may make the folder; asked later, the
                // first archive could not be told from the others. With `ec` a failed lookup does
                // not throw and counts as no folder.
                const bool had_folder = std::filesystem::exists(folder, ec);
                // Logs its outcome; never fails the export, but a failure is said.
                auto archived = auto_archive(target);
                if (!archived) out.archive_error = archived.error();
                else if (!had_folder) out.new_archive_folder = folder.string();
            }
            // Reached even when the archive copy failed, since the export itself was written. It
            // changes the lambda's own copy, which is why the lambda is mutable.
            changelog.update(book, format_label, schema_label);
            out.changelog = std::move(changelog);
            return out;
        },
        [this, path, count, file_name, format_label, schema_label](ExportOutcome out) {
            // Cleared before any signal goes out, so a slot connected to finished can start the
            // next export directly.
            export_running_ = false;
            if (!out.error.empty()) {
                session_.set_status(QStringLiteral("❌ Export failed: ") + q(out.error));
                STATUS_LOG().error("Export error: " + out.error);
                Q_EMIT finished(false);
                return;
            }
            // The member is replaced only on success; after a failure it still holds the last
            // written export.
            export_changelog_ = std::move(out.changelog);
            Q_EMIT changelog_changed(q(export_changelog_.box_text()));
            // The two texts go into one arg call, so a file name that itself contains something
            // like %3 is not taken for a placeholder.
            QString status =
                QStringLiteral("💾 Exported %1 entries as %2 → %3").arg(count).arg(q(format_label), file_name);
            // At most one of these two additions appears, as the worker sets either the folder or
            // the error.
            if (!out.new_archive_folder.empty())
                status += QStringLiteral(" (📁 copies are kept in %1)").arg(q(out.new_archive_folder));
            if (!out.archive_error.empty())
                status += QStringLiteral(" (⚠ Archive failed: %1)").arg(q(out.archive_error));
            session_.set_status(status);
            STATUS_LOG().success("Exported (" + format_label + "/" + schema_label +
                                 "): " + path.toStdString());
            session_._log_activity("export");
            session_._play_sound(QStringLiteral("complete"));
            // Emitted last, when the changelog, the status line and the log already show the
            // finished export.
            Q_EMIT finished(true);
        });
}

// Runs entirely in the caller's thread and leaves the changelog, the archive and export_running_
// alone, so copying also works while a file is being written.
void ExportService::_copy_export_data() {
    if (session_.document().entries().empty()) {
        session_.set_status(QStringLiteral("⚠ No entries to copy"));
        return;
    }
    const ExportFormat format =
        format_from_name(export_format_var_.toStdString()).value_or(ExportFormat::Json);
    const ExportSchema schema =
        schema_from_name(export_schema_var_.toStdString()).value_or(ExportSchema::SillyTavernV2);
    const json doc = build_export_data(session_.document().entries(), schema, session_.profile_name);
    QGuiApplication::clipboard()->setText(q(export_clipboard_text(doc, format)));
    session_.set_status(QStringLiteral("📋 Copied %1 entries as %2")
                            .arg(session_.document().entries().size())
                            .arg(q(format_name(format))));
}

}  // namespace tw::app
