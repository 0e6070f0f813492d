/*
 * Lays out a gear label beside a search field and reports user changes through one callback that
 * carries no data. A left press on the gear reaches eventFilter, which builds a fresh menu;
 * choosing an item there stores the option and then calls _changed. Key releases in the field end
 * in the same call, so the callback reads the new state back through get_search, get_filter and
 * get_sort.
 */
#include "widgets/filter_search_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include "widgets/flat_entry.h"
#include "widgets/plain_label.h"
#include "widgets/theme.h"

namespace tw::ui {

// An empty option list is replaced by the defaults here. The current choices start as "All" and
// "Alphabetical A-Z" whatever lists are passed, so a custom list without them shows no tick until
// a choice is set or made.
FilterSearchBar::FilterSearchBar(QWidget* parent, std::function<void()> on_change, bool show_sort,
                                 QStringList filter_options, QStringList sort_options)
    : QFrame(parent),
      _on_change(std::move(on_change)),
      _show_sort(show_sort),
      _filters(filter_options.isEmpty() ? QStringList{"All", "Name", "Content"} : std::move(filter_options)),
      _sorts(sort_options.isEmpty() ? QStringList{"Alphabetical A-Z", "Alphabetical Z-A",
                                                  "Token Health: High→Low", "Token Health: Low→High"}
                                    : std::move(sort_options)) {
    setObjectName("twFilterSearchBar");
    setStyleSheet(QString("QFrame#twFilterSearchBar { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    _gear = new PlainLabel("⚙", this);
    _gear->setFont(Theme::FONT_LG);
    _gear->setCursor(Qt::PointingHandCursor);
    _gear->setAlignment(Qt::AlignCenter);
    _gear->setStyleSheet(
        QString("QLabel { color: %1; background: %2; padding: 2px 6px;"
                " border: 1px solid %3; }")
            .arg(Theme::hex(Theme::FG_DIM), Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::BORDER)));
    // A label has no click signal, so the bar watches the gear's events itself.
    _gear->installEventFilter(this);
    row->addWidget(_gear);

    _search = new FlatEntry(this, "🔍 Search...");
    _search->setMinimumWidth(QFontMetrics(Theme::FONT).averageCharWidth() * 20);
    connect(_search, &FlatEntry::key_released, this, [this] { _changed(); });
    row->addWidget(_search, 1);
}

QString FilterSearchBar::get_search() const { return _search->get_value(); }

QMenu* FilterSearchBar::build_menu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setFont(Theme::FONT_SM);
    menu->setStyleSheet(QString("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 2px; }"
                                " QMenu::item { padding: 3px 14px 3px 6px; background: transparent; }"
                                " QMenu::item:selected { background: %4; color: %5; }"
                                " QMenu::item:disabled { color: %6; }"
                                " QMenu::separator { height: 1px; background: %3; margin: 3px 2px; }")
                            .arg(Theme::hex(Theme::BG_CARD), Theme::hex(Theme::FG), Theme::hex(Theme::BORDER),
                                 Theme::hex(Theme::ACCENT), Theme::hex(Theme::BG),
                                 Theme::hex(Theme::FG_DIM)));

    // The pointer to member tells each item which field it sets, so one lambda serves both
    // sections.
    auto add_items = [&](const QString& title, const QStringList& options, const QString& current,
                         QString FilterSearchBar::*target) {
        menu->addAction(title)->setEnabled(false);
        for (const QString& option : options) {
            // The tick is only part of the label: with "Name" current its item reads " ✓ Name",
            // but the stored value stays "Name".
            const QString label = (option == current ? " ✓ " : "    ") + option;
            QPointer<FilterSearchBar> self(this);
            // Captures by value, because these locals are gone by the time an item is chosen.
            menu->addAction(label, this, [self, target, option] {
                if (!self) return;
                // Stored before _changed runs, so the callback already sees the new choice.
                self.data()->*target = option;
                self->_changed();
            });
        }
    };
    add_items("── Filter By ──", _filters, _filter, &FilterSearchBar::_filter);
    if (_show_sort) {
        menu->addSeparator();
        add_items("── Sort By ──", _sorts, _sort, &FilterSearchBar::_sort);
    }
    return menu;
}

bool FilterSearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _gear && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Opens at the gear's bottom left corner; popup returns at once, without waiting for a
        // choice.
        build_menu()->popup(_gear->mapToGlobal(QPoint(0, _gear->height())));
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void FilterSearchBar::_changed() {
    // Calling an empty std::function would throw, and the callback is optional.
    if (_on_change) _on_change();
}

}  // namespace tw::ui
