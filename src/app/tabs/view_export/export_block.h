#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace tw::ui {
class DarkScrolledText;
class FlatButton;
}  // namespace tw::ui

namespace tw::app {

class AppSession;

// The View & Export tab's lower blocks: "📦 Export Settings" (format, schema,
// auto-archive, paranoid mode, the schema's description), "📝 Export
// Changelog", and the export row with the statistics label and the "📂
// Archives", "📋 Copy" and "💾 Export File" buttons. The settings live in the
// session, so Ctrl+E exports with them even before this tab is first shown.
class ExportBlock : public QWidget {
    Q_OBJECT

public:
    ExportBlock(AppSession& session, QWidget* parent);

    void _update_schema_info();
    void _show_archive_browser();

    QComboBox* format_combo() const { return _format; }
    QComboBox* schema_combo() const { return _schema; }
    QCheckBox* archive_box() const { return _archive; }
    QCheckBox* paranoid_box() const { return _paranoid; }
    QLabel* schema_info() const { return _schema_info; }
    QLabel* statistics_label() const { return _statistics; }
    ui::DarkScrolledText* changelog_box() const { return _changelog; }
    ui::FlatButton* export_button() const { return _export; }
    ui::FlatButton* copy_button() const { return _copy; }

private:
    AppSession& _session;
    QComboBox* _format = nullptr;
    QComboBox* _schema = nullptr;
    QCheckBox* _archive = nullptr;
    QCheckBox* _paranoid = nullptr;
    QLabel* _schema_info = nullptr;
    QLabel* _statistics = nullptr;
    ui::DarkScrolledText* _changelog = nullptr;
    ui::FlatButton* _export = nullptr;
    ui::FlatButton* _copy = nullptr;
};

// The archive names of one `tws_archives` folder for the browser: at most 20,
// newest name first, "  name  (N KB)" each.
QStringList archive_listing(const QString& folder);

}  // namespace tw::app
