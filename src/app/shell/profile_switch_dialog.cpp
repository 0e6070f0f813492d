#include "app/shell/profile_switch_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/session/app_session.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

ProfileSwitchDialog::ProfileSwitchDialog(QWidget* parent, AppSession& session,
                                         const std::vector<std::string>& profiles)
    : QDialog(parent), session_(session), names_(profiles) {
    setWindowTitle(QStringLiteral("Switch Profile"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("🔄 Switch Profile"), this);
    heading->setFont(Theme::FONT_LG_BOLD);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hex(Theme::ACCENT)));
    layout->addWidget(heading);

    list_ = new QListWidget(this);
    list_->setObjectName("profileList");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFont(Theme::FONT);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: 1px solid %3; }"
                                        "QListWidget::item:selected { background: %4; color: %5; }")
                             .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG),
                                  Theme::hex(Theme::BORDER), Theme::hex(Theme::ACCENT),
                                  Theme::hex(Theme::BG)));
    const QFontMetrics fm(list_->font());
    list_->setFixedHeight(fm.height() * 8 + 16);
    for (const auto& name : names_) {
        QString row = QStringLiteral("  ") + QString::fromStdString(name);
        if (session_.profile_name && *session_.profile_name == name) row += QStringLiteral(" ⭐");
        list_->addItem(row);
    }
    layout->addWidget(list_);
    auto* button = new ui::FlatButton(
        this, QStringLiteral("Switch"), [this] { do_switch(); }, true, 100, 34);
    button->setObjectName("switchButton");
    layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addStretch(1);
    ui::center_window(this, parent, 520, 520);
}

void ProfileSwitchDialog::do_switch() {
    const int row = list_->currentRow();
    if (row >= 0 && row < static_cast<int>(names_.size())) {
        const std::string& name = names_[static_cast<std::size_t>(row)];
        if (!session_.profile_name || *session_.profile_name != name) {
            QString error;
            if (!session_.switch_to_profile(name, &error)) {
                session_.prompts.tell(this, QStringLiteral("Switch Profile"),
                                      QStringLiteral("Could not open the profile '%1':\n%2")
                                          .arg(QString::fromStdString(name), error),
                                      QMessageBox::Critical);
                return;
            }
        }
    }
    accept();
}

}  // namespace tw::app
