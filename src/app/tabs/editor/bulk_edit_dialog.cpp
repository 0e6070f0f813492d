#include "app/tabs/editor/bulk_edit_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/tabs/editor/activation_controls.h"
#include "core/editor/entry_ops.h"
#include "core/util/utf8.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

namespace {

using ui::Theme;

// The comma-separated pieces of a field, trimmed, empty ones dropped.
std::vector<std::string> pieces(const QLineEdit* field) {
    std::vector<std::string> out;
    for (const QString& p : field->text().split(QLatin1Char(','))) {
        const QString t = p.trimmed();
        if (!t.isEmpty()) out.push_back(t.toStdString());
    }
    return out;
}

QLineEdit* list_field(QWidget* parent, const char* name, const QString& label, const QString& tip) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromUtf8(name));
    field->setPlaceholderText(QStringLiteral("a, b"));
    field->setAccessibleName(label);
    field->setToolTip(tip);
    return field;
}

}  // namespace

BulkEditDialog::BulkEditDialog(QWidget* parent, int count) : QDialog(parent) {
    setObjectName(QStringLiteral("bulkEditDialog"));
    setWindowTitle(QStringLiteral("Edit %1 entries").arg(count));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(Theme::hex(Theme::BG)));
    resize(760, 560);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->addWidget(ui::text_label(this, QStringLiteral("✏ Edit %1 entries").arg(count),
                                  Theme::ui_font(14, true), Theme::ACCENT));
    col->addWidget(ui::text_label(this,
                                  QStringLiteral("Tick a field to set it on every selected entry; fields "
                                                 "left unticked stay as they are."),
                                  Theme::FONT_XS, Theme::FG_DIM));

    _controls = new ActivationControls(this, ActivationControls::Mode::Bulk);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(_controls);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(scroll, 1);

    auto* lists = new QFormLayout();
    _add_keys =
        list_field(this, "bulkAddKeys", QStringLiteral("Add keys"),
                   QStringLiteral("Trigger keys added to each entry that lacks them (comma-separated)"));
    _remove_keys = list_field(this, "bulkRemoveKeys", QStringLiteral("Remove keys"),
                              QStringLiteral("Trigger keys taken out of each entry, whatever their case"));
    _add_tags = list_field(this, "bulkAddTags", QStringLiteral("Add tags"),
                           QStringLiteral("The program's own tags added to each entry (comma-separated)"));
    _remove_tags = list_field(this, "bulkRemoveTags", QStringLiteral("Remove tags"),
                              QStringLiteral("The program's own tags taken out of each entry"));
    for (auto [label, field] : {std::pair{"Add keys", _add_keys}, std::pair{"Remove keys", _remove_keys},
                                std::pair{"Add tags", _add_tags}, std::pair{"Remove tags", _remove_tags}}) {
        QLabel* l = ui::text_label(this, QString::fromUtf8(label), Theme::FONT_SM, Theme::FG_DIM);
        l->setBuddy(field);
        lists->addRow(l, field);
    }
    col->addLayout(lists);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new ui::FlatButton(
        this, QStringLiteral("Cancel"), [this] { reject(); }, false, 90, 30);
    cancel->setObjectName(QStringLiteral("bulkCancel"));
    buttons->addWidget(cancel);
    auto* apply = new ui::FlatButton(
        this, QStringLiteral("Apply"), [this] { _apply(); }, true, 90, 30);
    apply->setObjectName(QStringLiteral("bulkApply"));
    buttons->addWidget(apply);
    col->addLayout(buttons);
}

void BulkEditDialog::_apply() {
    _edit.fields = _controls->values();
    _edit.add_keys = pieces(_add_keys);
    _edit.remove_keys = pieces(_remove_keys);
    for (std::string& tag : _edit.add_tags = pieces(_add_tags)) tag = utf8_lower(tag);
    _edit.remove_tags = pieces(_remove_tags);
    accept();
}

}  // namespace tw::app
