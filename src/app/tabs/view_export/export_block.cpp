#include "app/tabs/view_export/export_block.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/session/app_session.h"
#include "core/formats/export_schemas.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/emoji_check_box.h"
#include "widgets/flat_button.h"
#include "widgets/flat_combo.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

namespace {

using ui::Theme;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A framed block with its title: a 1-pixel border, 8-pixel inner margin.
QFrame* framed_block(QWidget* parent, const QString& name, const QString& title, QVBoxLayout*& body) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; }")
                             .arg(name, Theme::hex(Theme::BG_CARD), Theme::hex(Theme::BORDER)));
    body = new QVBoxLayout(frame);
    body->setContentsMargins(8, 8, 8, 8);
    body->addWidget(ui::text_label(frame, title, Theme::FONT, Theme::ACCENT));
    return frame;
}

QComboBox* choice_box(QWidget* parent, const std::vector<std::string>& items, int chars) {
    auto* combo = new ui::FlatCombo(parent);
    for (const auto& item : items) combo->addItem(q(item));
    ui::style_combobox(combo);
    combo->setMinimumWidth(QFontMetrics(Theme::FONT_SM).averageCharWidth() * chars + 36);
    return combo;
}

constexpr int ARCHIVE_LIST_LIMIT = 20;

}  // namespace

QStringList archive_listing(const QString& folder) {
    QStringList lines;
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name | QDir::Reversed);
    for (int i = 0; i < files.size() && i < ARCHIVE_LIST_LIMIT; ++i)
        lines << QStringLiteral("  %1  (%2KB)").arg(files[i].fileName()).arg(files[i].size() / 1024);
    return lines;
}

ExportBlock::ExportBlock(AppSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    QVBoxLayout* settings = nullptr;
    col->addWidget(framed_block(this, QStringLiteral("exportSettingsBlock"),
                                QStringLiteral("📦 Export Settings"), settings));
    auto* choices = new QHBoxLayout();
    choices->addWidget(
        ui::named(ui::text_label(this, QStringLiteral("Format:"), Theme::FONT_SM, Theme::FG_DIM),
                  QStringLiteral("exportFormatLabel")));
    _format = choice_box(this, export_format_names(), 10);
    _format->setObjectName(QStringLiteral("exportFormat"));
    _format->setCurrentText(_session.exports().export_format_var());
    choices->addWidget(_format);
    choices->addSpacing(12);
    choices->addWidget(
        ui::named(ui::text_label(this, QStringLiteral("Schema:"), Theme::FONT_SM, Theme::FG_DIM),
                  QStringLiteral("exportSchemaLabel")));
    _schema = choice_box(this, export_schema_names(), 14);
    _schema->setObjectName(QStringLiteral("exportSchema"));
    _schema->setCurrentText(_session.exports().export_schema_var());
    choices->addWidget(_schema);
    choices->addStretch(1);
    settings->addLayout(choices);

    auto* boxes = new QHBoxLayout();
    _archive = new ui::EmojiCheckBox(QStringLiteral("📁 Auto-archive on export"), this);
    _archive->setFont(Theme::FONT_SM);
    _archive->setChecked(_session.exports().auto_archive_var());
    boxes->addWidget(_archive);
    _paranoid = new ui::EmojiCheckBox(QStringLiteral("🔒 Paranoid mode"), this);
    _paranoid->setObjectName(QStringLiteral("paranoidModeBox"));
    _paranoid->setFont(Theme::FONT_SM);
    _paranoid->setChecked(_session.backups().paranoid_mode());
    ui::add_tooltip(_paranoid, QStringLiteral("Auto-saves project every 2 min"));
    boxes->addWidget(_paranoid);
    boxes->addStretch(1);
    settings->addLayout(boxes);

    _schema_info =
        ui::text_label(this, QString::fromUtf8(SCHEMA_DESCRIPTION_INITIAL), Theme::FONT_XS, Theme::FG_DIM);
    _schema_info->setObjectName(QStringLiteral("schemaInfo"));
    _schema_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    settings->addLayout(ui::wrapped_label_row(_schema_info, 500));

    QVBoxLayout* changelog = nullptr;
    col->addWidget(framed_block(this, QStringLiteral("exportChangelogBlock"),
                                QStringLiteral("📝 Export Changelog"), changelog));
    _changelog = new ui::DarkScrolledText(this, 4, Theme::FONT_XS, {}, {}, QPlainTextEdit::WidgetWidth, true);
    _changelog->setObjectName(QStringLiteral("exportChangelog"));
    const std::string& box = _session.exports().export_changelog().box_text();
    _changelog->set(box.empty() ? QString::fromUtf8(ExportChangelog::EMPTY_TEXT) : q(box));
    changelog->addWidget(_changelog);

    auto* row = new QHBoxLayout();
    _statistics = ui::text_label(this, QStringLiteral("0 entries"), Theme::FONT_SM, Theme::FG_DIM);
    _statistics->setObjectName(QStringLiteral("viewStatistics"));
    row->addWidget(_statistics, 1);
    row->addWidget(new ui::FlatButton(
        this, QStringLiteral("📂 Archives"), [this] { _show_archive_browser(); }, false, 100, 34));
    _copy = new ui::FlatButton(
        this, QStringLiteral("📋 Copy"), [this] { _session.exports()._copy_export_data(); }, false, 80, 34);
    row->addWidget(_copy);
    _export = new ui::FlatButton(
        this, QStringLiteral("💾 Export File"), [this] { _session.exports().export_lorebook(); }, true, 130,
        34);
    row->addWidget(_export);
    col->addLayout(row);

    connect(_format, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { _session.exports().set_export_format_var(text); });
    connect(_schema, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        _session.exports().set_export_schema_var(text);
        _update_schema_info();
    });
    connect(_archive, &QCheckBox::toggled, this,
            [this](bool on) { _session.exports().set_auto_archive_var(on); });
    connect(_paranoid, &QCheckBox::toggled, this,
            [this](bool on) { _session.backups()._toggle_paranoid_mode(on); });
    connect(&_session.exports(), &ExportService::changelog_changed, this,
            [this](const QString& text) { _changelog->set(text); });
}

void ExportBlock::_update_schema_info() {
    if (const auto schema = schema_from_name(_schema->currentText().toStdString()))
        _schema_info->setText(q(schema_description(*schema)));
}

void ExportBlock::_show_archive_browser() {
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("📂 Export Archives"));
    dialog->setModal(true);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(16, 16, 16, 16);
    col->addWidget(
        ui::text_label(dialog, QStringLiteral("📂 Export Archives"), Theme::ui_font(13, true), Theme::ACCENT));
    col->addWidget(
        ui::text_label(dialog, QStringLiteral("Auto-archived exports are stored alongside your export file."),
                       Theme::FONT_XS, Theme::FG_DIM));
    auto* list = new QListWidget(dialog);
    list->setFont(Theme::FONT_MONO);
    QStringList lines;
    const QString home = QDir::homePath();
    for (const QString& place : {home, home + "/Documents", home + "/Downloads", home + "/Desktop"}) {
        const QString folder = place + QStringLiteral("/tws_archives");
        if (!QFileInfo(folder).isDir()) continue;
        lines << QStringLiteral("📁 ") + folder;
        lines << archive_listing(folder);
    }
    if (lines.isEmpty())
        lines << QStringLiteral("  No archives found yet.")
              << QStringLiteral("  Archives are created when you export with")
              << QStringLiteral("  '📁 Auto-archive on export' checked.");
    list->addItems(lines);
    col->addWidget(list, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(new ui::FlatButton(
        dialog, QStringLiteral("Close"), [dialog] { dialog->close(); }, false, 80, 30));
    col->addLayout(buttons);
    ui::center_window(dialog, dialog->parentWidget(), 660, 520);
    dialog->show();
}

}  // namespace tw::app
