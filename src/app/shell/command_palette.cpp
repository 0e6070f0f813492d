#include "app/shell/command_palette.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/action_registry.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

constexpr int SEPARATOR_ROLE = Qt::UserRole + 1;
constexpr int PAD_X = 12;
constexpr int PAD_Y = 5;

// Draws a command row (label on BG, or FG_BRIGHT on ACCENT_DIM while it is
// highlighted) or a one-pixel separator rule.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(SEPARATOR_ROLE).toBool()) return {option.rect.width(), 1};
        return {option.rect.width(), QFontMetrics(Theme::FONT_MD).height() + 2 * PAD_Y};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        if (index.data(SEPARATOR_ROLE).toBool()) {
            painter->fillRect(option.rect, Theme::BORDER);
            painter->restore();
            return;
        }
        const bool lit = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, lit ? Theme::ACCENT_DIM : Theme::BG);
        painter->setPen(lit ? Theme::FG_BRIGHT : Theme::FG);
        painter->setFont(Theme::FONT_MD);
        const QRect text_rect = option.rect.adjusted(PAD_X, 0, -PAD_X, 0);
        const QString text =
            QFontMetrics(Theme::FONT_MD)
                .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text_rect.width());
        painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }
};

}  // namespace

CommandPalette::CommandPalette(QWidget* main_window, const ActionRegistry& actions) : QWidget(main_window) {
    for (const ActionRegistry::PaletteEntry& entry : actions.palette_entries()) {
        _actions.emplace_back(entry.action);
        if (entry.action) _rows.push_back({entry.action->text().toStdString(), entry.keywords.toStdString()});
        else _rows.push_back({{}, {}, true});
    }
    setObjectName(QStringLiteral("commandPaletteBackdrop"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_DeleteOnClose);

    _panel = new QFrame(this);
    _panel->setObjectName(QStringLiteral("commandPalette"));
    // BORDER shows as a one-pixel outline around the BG inside.
    _panel->setStyleSheet(QStringLiteral("#commandPalette { background: %1; border: 1px solid %2; }")
                              .arg(Theme::hex(Theme::BG), Theme::hex(Theme::BORDER)));
    auto* col = new QVBoxLayout(_panel);
    col->setContentsMargins(3, 3, 3, 3);  // the outline and 2 pixels of padding
    col->setSpacing(0);

    _search = new QLineEdit(_panel);
    _search->setObjectName(QStringLiteral("paletteSearch"));
    _search->setFont(Theme::ui_font(13));
    _search->setFrame(false);
    _search->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: none; padding: 6px 8px;"
                       " selection-background-color: %3; selection-color: %4; }")
            .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG), Theme::hex(Theme::ACCENT),
                 Theme::hex(Theme::BG)));
    _search->installEventFilter(this);
    col->addWidget(_search);
    auto* rule = new QFrame(_panel);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::BORDER)));
    col->addWidget(rule);

    _model = new QStandardItemModel(this);
    for (const PaletteRow& row : _rows) {
        auto* item = new QStandardItem(QString::fromStdString(row.label));
        item->setEditable(false);
        if (row.separator) {
            item->setData(true, SEPARATOR_ROLE);
            item->setFlags(Qt::NoItemFlags);
        }
        _model->appendRow(item);
    }
    _list = new QListView(_panel);
    _list->setObjectName(QStringLiteral("paletteCommands"));
    _list->setModel(_model);
    _list->setItemDelegate(new RowDelegate(_list));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setMouseTracking(true);
    _list->setUniformItemSizes(false);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->viewport()->setCursor(Qt::PointingHandCursor);
    _list->setStyleSheet(
        QStringLiteral("QListView { background: %1; border: none; }").arg(Theme::hex(Theme::BG)));
    col->addWidget(_list, 1);
    // The pointer moves the highlight; a click runs the row under it.
    connect(_list, &QListView::entered, this, [this](const QModelIndex& index) {
        if (index.flags() & Qt::ItemIsEnabled) _list->setCurrentIndex(index);
    });
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { _run_row(index.row()); });

    auto* hint = new QLabel(QStringLiteral("Type to filter  •  Esc to close  •  Click to run"), _panel);
    hint->setObjectName(QStringLiteral("paletteHint"));
    hint->setFont(Theme::FONT_XS);
    hint->setAlignment(Qt::AlignCenter);
    hint->setContentsMargins(0, 4, 0, 4);
    hint->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::FG_DIM)));
    col->addWidget(hint);

    connect(_search, &QLineEdit::textChanged, this, &CommandPalette::_filter);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && (now == _search || _panel->isAncestorOf(now))) return;
        QTimer::singleShot(100, this, [this] { _check_focus(); });
    });

    _filter(QString());
    main_window->installEventFilter(this);
    _place();
    show();
    raise();
    _search->setFocus(Qt::PopupFocusReason);
}

void CommandPalette::_place() {
    // The backdrop covers the main window; resizeEvent centres the panel.
    const QWidget* window = parentWidget();
    setGeometry(0, 0, window->width(), window->height());
}

void CommandPalette::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = std::min(WIDTH, width());
    const int h = std::min(HEIGHT, std::max(0, height() - TOP));
    _panel->setGeometry((width() - w) / 2, std::min(TOP, height() - h), w, h);
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
    if (watched == _search &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl_k = key->key() == Qt::Key_K && (key->modifiers() & Qt::ControlModifier);
        const bool ours = ctrl_k || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Up ||
                          key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
                          key->key() == Qt::Key_Enter || key->key() == Qt::Key_PageUp ||
                          key->key() == Qt::Key_PageDown;
        if (!ours) return QWidget::eventFilter(watched, event);
        if (event->type() == QEvent::ShortcutOverride) {
            // These keys belong to the panel, not to the window's shortcuts
            // (Escape would also leave focus mode, Ctrl+K reopen the panel).
            event->accept();
            return true;
        }
        switch (key->key()) {
            case Qt::Key_Up: _step(-1); break;
            case Qt::Key_Down: _step(+1); break;
            case Qt::Key_PageUp:
                for (int i = 0; i < 8; ++i) _step(-1);
                break;
            case Qt::Key_PageDown:
                for (int i = 0; i < 8; ++i) _step(+1);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter: _run_highlighted(); break;
            default: close_palette(); break;
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalette::mousePressEvent(QMouseEvent* event) {
    // A click on the backdrop, beside the panel, closes it.
    QWidget::mousePressEvent(event);
    close_palette();
}

void CommandPalette::_check_focus() {
    if (_closing) return;
    QWidget* now = QApplication::focusWidget();
    // Focus in another window of the program leaves the panel open; focus in
    // the main window outside the panel, or in no window of the program,
    // closes it.
    if (now && now->window() != window()) return;
    if (now && (now == _search || _panel->isAncestorOf(now))) return;
    close_palette();
}

void CommandPalette::_filter(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    _shown = palette_filter(_rows, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    for (int i = 0; i < static_cast<int>(_shown.size()); ++i)
        _list->setRowHidden(i, !_shown[static_cast<std::size_t>(i)]);
    // The highlight starts on the first command shown.
    const int first = palette_step(_rows, _shown, -1, +1);
    if (first >= 0) {
        _list->setCurrentIndex(_model->index(first, 0));
        _list->scrollTo(_model->index(first, 0));
    } else {
        _list->clearSelection();
        _list->setCurrentIndex(QModelIndex());
    }
}

void CommandPalette::_step(int step) {
    const int next = palette_step(_rows, _shown, _list->currentIndex().row(), step);
    if (next < 0) return;
    _list->setCurrentIndex(_model->index(next, 0));
    _list->scrollTo(_model->index(next, 0));
}

void CommandPalette::_run_highlighted() {
    const QModelIndex current = _list->currentIndex();
    if (!current.isValid() || !_list->selectionModel()->isSelected(current)) return;
    _run_row(current.row());
}

void CommandPalette::_run_row(int row) {
    if (row < 0 || row >= static_cast<int>(_rows.size()) || _rows[static_cast<std::size_t>(row)].separator)
        return;
    if (!_shown.empty() && !_shown[static_cast<std::size_t>(row)]) return;
    const QPointer<QAction> action = _actions[static_cast<std::size_t>(row)];
    QWidget* main_window = parentWidget();
    close_palette();
    QTimer::singleShot(RUN_DELAY_MS, main_window, [action] {
        if (action) action->trigger();
    });
}

void CommandPalette::close_palette() {
    if (_closing) return;
    _closing = true;
    Q_EMIT closed();
    hide();
    if (QWidget* main_window = parentWidget()) main_window->setFocus(Qt::OtherFocusReason);
    close();
}

std::vector<std::string> CommandPalette::shown_labels() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        if (_list->isRowHidden(static_cast<int>(i))) continue;
        out.push_back(_rows[i].separator ? std::string("|") : _rows[i].label);
    }
    return out;
}

std::string CommandPalette::highlighted_label() const {
    const QModelIndex current = _list->currentIndex();
    if (!current.isValid() || !_list->selectionModel()->isSelected(current)) return {};
    return _rows[static_cast<std::size_t>(current.row())].label;
}

}  // namespace tw::app
