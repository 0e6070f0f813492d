#include "app/tabs/advanced_tools/restore_backup_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

RestoreBackupDialog::RestoreBackupDialog(QWidget* parent, const QStringList& names,
                                         std::function<bool(const QString&)> on_restore, const QString& kept)
    : QDialog(parent), _on_restore(std::move(on_restore)) {
    setObjectName("restoreBackupDialog");
    setWindowTitle(QStringLiteral("📂 Restore Backup"));
    setModal(true);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("📂 Select Backup to Restore"), this);
    heading->setFont(Theme::ui_font(12, true));
    heading->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::ACCENT)));
    page->addWidget(heading);
    _list = new QListWidget(this);
    _list->setObjectName("backupList");
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setFont(Theme::FONT);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; }"
                                        "QListWidget::item:selected { background: %3; color: %4; }")
                             .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG),
                                  Theme::hex(Theme::ACCENT), Theme::hex(Theme::BG)));
    _list->setMinimumHeight(QFontMetrics(Theme::FONT).lineSpacing() * 8 + 8);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(QStringLiteral("  ") + name, _list);
        item->setData(Qt::UserRole, name);
    }
    connect(_list, &QListWidget::itemDoubleClicked, this, [this] { restore_selected(); });
    page->addWidget(_list, 1);
    if (!kept.isEmpty()) {
        auto* note = new QLabel(kept, this);
        note->setObjectName("backupsKeptNote");
        note->setFont(Theme::FONT_XS);
        note->setWordWrap(true);
        note->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::FG_DIM)));
        page->addWidget(note);
    }
    auto* restore = new ui::FlatButton(
        this, QStringLiteral("Restore"), [this] { restore_selected(); }, true, 100, 34);
    restore->setObjectName("restoreButton");
    page->addWidget(restore, 0, Qt::AlignHCenter);
    ui::center_window(this, parent, 560, 420);
}

void RestoreBackupDialog::restore_selected() {
    const QList<QListWidgetItem*> chosen = _list->selectedItems();
    if (chosen.isEmpty()) return;
    if (_on_restore(chosen.front()->data(Qt::UserRole).toString())) accept();
}

}  // namespace tw::app
