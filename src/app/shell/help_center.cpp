#include "app/shell/help_center.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/guidance/help_pages.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

constexpr int BODY_WRAP = 700;
constexpr int FEATURE_WRAP = 660;
constexpr int TIP_WRAP = 680;

QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QLabel* text_label(QWidget* parent, const QString& text, const QFont& font, const QColor& color,
                   const QColor& background = QColor()) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(
        background.isValid()
            ? QStringLiteral("color: %1; background: %2;").arg(Theme::hex(color), Theme::hex(background))
            : QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(color)));
    return label;
}

void add_wrapped(QVBoxLayout* column, QLabel* label, int wrap) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addLayout(ui::wrapped_label_row(label, wrap));
}

void add_heading(QVBoxLayout* column, QWidget* page, const char* text) {
    column->addWidget(text_label(page, QString::fromUtf8(text), Theme::ui_font(14, true), Theme::ACCENT));
    column->addSpacing(8);
}

void add_section(QVBoxLayout* column, QWidget* page, const HelpSection& section) {
    column->addSpacing(10);
    column->addWidget(text_label(page, q(section.title), Theme::ui_font(11, true), Theme::ACCENT));
    column->addSpacing(4);
    add_wrapped(column, text_label(page, q(section.body), Theme::FONT, Theme::FG), BODY_WRAP);
}

}  // namespace

const std::array<const char*, HelpCenter::PAGE_COUNT>& HelpCenter::page_titles() {
    static const std::array<const char*, PAGE_COUNT> titles = {
        "🚀 Quick Start", "📋 All Features", "📖 Tutorials", "💡 Tips & Tricks", "⌨️ Shortcuts"};
    return titles;
}

HelpCenter::HelpCenter(QWidget* parent, std::function<void(const QString&)> start_tutorial,
                       std::function<void()> show_rules)
    : QDialog(parent), _start_tutorial(std::move(start_tutorial)), _show_rules(std::move(show_rules)) {
    setObjectName(QStringLiteral("helpCenter"));
    setWindowTitle(QStringLiteral("Help Center - Tomewright v1.0"));
    setModal(true);
    setMinimumSize(750, 550);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::BG);
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(_build_header());
    root->addWidget(_build_page_bar());
    _stack = new QStackedWidget(this);
    for (int i = 0; i < PAGE_COUNT; ++i) {
        auto* area = new QScrollArea(_stack);
        area->setObjectName(QStringLiteral("helpPage%1").arg(i));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(Theme::hex(Theme::BG)));
        _areas[size_t(i)] = area;
        _stack->addWidget(area);
    }
    root->addWidget(_stack, 1);
    root->addWidget(_build_footer());

    show_page(0);
    ui::center_window(this, parent, 860, 700);
}

QWidget* HelpCenter::_build_header() {
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("helpHeader"));
    band->setFixedHeight(56);
    band->setAttribute(Qt::WA_StyledBackground, true);
    band->setStyleSheet(QStringLiteral("#helpHeader { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(20, 0, 12, 0);
    row->addWidget(
        text_label(band, QStringLiteral("📚 Help Center"), Theme::ui_font(16, true), Theme::ACCENT));
    row->addStretch(1);
    auto* close_x = new ui::FlatButton(
        band, QStringLiteral("✕"), [this] { close(); }, false, 36, 28);
    close_x->setObjectName(QStringLiteral("helpCloseX"));
    row->addWidget(close_x);
    return band;
}

QWidget* HelpCenter::_build_page_bar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("helpPageBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(4);
    for (int i = 0; i < PAGE_COUNT; ++i) {
        auto* label = new QLabel(QString::fromUtf8(page_titles()[size_t(i)]), bar);
        label->setObjectName(QStringLiteral("helpPageLabel%1").arg(i));
        label->setFont(Theme::FONT_SM);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        _page_labels[size_t(i)] = label;
        row->addWidget(label);
    }
    row->addStretch(1);
    return bar;
}

QWidget* HelpCenter::_build_footer() {
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("helpFooter"));
    band->setFixedHeight(50);
    band->setAttribute(Qt::WA_StyledBackground, true);
    band->setStyleSheet(QStringLiteral("#helpFooter { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    _tutorial_button = new ui::FlatButton(
        band, QStringLiteral("📖 Interactive Tutorial"),
        [this] { launch_tutorial(QStringLiteral("advanced")); }, true, 180, 32);
    _rules_button = new ui::FlatButton(
        band, QStringLiteral("📜 View Rules & Disclaimers"), [this] { view_rules(); }, false, 230, 32);
    _close_button = new ui::FlatButton(
        band, QStringLiteral("Close"), [this] { close(); }, false, 80, 32);
    row->addWidget(_tutorial_button);
    row->addWidget(_rules_button);
    row->addStretch(1);
    row->addWidget(_close_button);
    return band;
}

bool HelpCenter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < PAGE_COUNT; ++i) {
            if (watched == _page_labels[size_t(i)]) {
                show_page(i);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void HelpCenter::show_page(int index) {
    if (index < 0 || index >= PAGE_COUNT) return;
    if (!_built[size_t(index)]) _build_page(index);
    _current = index;
    _stack->setCurrentIndex(index);
    _paint_page_labels();
}

void HelpCenter::_paint_page_labels() {
    for (int i = 0; i < PAGE_COUNT; ++i) {
        const bool on = i == _current;
        _page_labels[size_t(i)]->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; padding: 6px 12px; }")
                .arg(Theme::hex(on ? Theme::FG_BRIGHT : Theme::FG),
                     Theme::hex(on ? Theme::ACCENT_DIM : Theme::BG_INPUT)));
    }
}

void HelpCenter::_build_page(int index) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("helpPageContent%1").arg(index));
    page->setStyleSheet(
        QStringLiteral("#helpPageContent%1 { background: %2; }").arg(index).arg(Theme::hex(Theme::BG)));
    auto* column = new QVBoxLayout(page);
    // The text runs 20 pixels short of the visible width.
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(0);
    switch (index) {
        case 0: _build_quick_start(page); break;
        case 1: _build_features(page); break;
        case 2: _build_tutorials(page); break;
        case 3: _build_tips(page); break;
        default: _build_shortcuts(page); break;
    }
    column->addStretch(1);
    _areas[size_t(index)]->setWidget(page);
    _built[size_t(index)] = true;
}

void HelpCenter::_build_quick_start(QWidget* page) {
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    add_heading(column, page, "Welcome to Tomewright!");
    add_wrapped(column,
                text_label(page,
                           QStringLiteral("Build rich lorebooks for SillyTavern from wiki pages, fanfiction, "
                                          "and your imagination."),
                           Theme::FONT, Theme::FG_DIM),
                BODY_WRAP);
    for (const HelpSection& section : help_quick_start()) add_section(column, page, section);
    column->addSpacing(16);
    _quick_start_tutorial = new ui::FlatButton(
        page, QStringLiteral("📖 Launch Interactive Tutorial"),
        [this] { launch_tutorial(QStringLiteral("quick")); }, true, 240, 36);
    _quick_start_tutorial->setObjectName(QStringLiteral("helpLaunchTutorial"));
    column->addWidget(_quick_start_tutorial, 0, Qt::AlignLeft);
}

void HelpCenter::_build_features(QWidget* page) {
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    add_heading(column, page, "Complete Feature List");
    for (const HelpFeatureGroup& group : help_feature_groups()) {
        column->addSpacing(10);
        column->addWidget(text_label(page, q(group.title), Theme::ui_font(11, true), Theme::ACCENT));
        column->addSpacing(2);
        for (std::string_view item : group.items) {
            auto* row = new QHBoxLayout();
            row->setContentsMargins(16, 1, 0, 1);
            row->setSpacing(6);
            auto* bullet = text_label(page, QStringLiteral("•"), Theme::FONT_SM, Theme::FG_DIM);
            bullet->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            row->addWidget(bullet, 0, Qt::AlignTop);
            auto* text = text_label(page, q(item), Theme::FONT_SM, Theme::FG);
            text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            row->addLayout(ui::wrapped_label_row(text, FEATURE_WRAP), 1);
            column->addLayout(row);
        }
    }
}

void HelpCenter::_build_tutorials(QWidget* page) {
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    add_heading(column, page, "In-Depth Tutorials");
    for (const HelpSection& section : help_tutorials()) add_section(column, page, section);
}

void HelpCenter::_build_tips(QWidget* page) {
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    add_heading(column, page, "Tips & Tricks");
    for (const HelpSection& tip : help_tips()) {
        auto* card = new QFrame(page);
        card->setObjectName(QStringLiteral("helpTipCard"));
        card->setStyleSheet(
            QStringLiteral("#helpTipCard { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(12, 8, 12, 8);
        inner->setSpacing(2);
        inner->addWidget(
            text_label(card, QStringLiteral("💡 ") + q(tip.title), Theme::ui_font(10, true), Theme::ACCENT));
        add_wrapped(inner, text_label(card, q(tip.body), Theme::FONT_SM, Theme::FG), TIP_WRAP);
        column->addWidget(card);
        column->addSpacing(3);
    }
}

void HelpCenter::_build_shortcuts(QWidget* page) {
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    add_heading(column, page, "Keyboard Shortcuts");
    QFont key_font = Theme::mono_font(10);
    key_font.setBold(true);
    QGridLayout* grid = nullptr;
    std::string_view group;
    int row = 0;
    for (const HelpShortcut& shortcut : help_shortcuts()) {
        if (!grid || shortcut.group != group) {
            group = shortcut.group;
            column->addSpacing(10);
            column->addWidget(text_label(page, q(group), Theme::ui_font(11, true), Theme::ACCENT));
            column->addSpacing(4);
            grid = new QGridLayout();
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setHorizontalSpacing(12);
            grid->setVerticalSpacing(4);
            grid->setColumnStretch(1, 1);
            column->addLayout(grid);
            row = 0;
        }
        auto* keys = text_label(page, q(shortcut.keys), key_font, Theme::FG_BRIGHT, Theme::BG_INPUT);
        keys->setContentsMargins(8, 2, 8, 2);
        grid->addWidget(keys, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(text_label(page, q(shortcut.description), Theme::FONT, Theme::FG), row, 1);
        ++row;
    }
}

void HelpCenter::launch_tutorial(const QString& mode) {
    auto start = _start_tutorial;
    close();
    if (start) start(mode);
}

void HelpCenter::view_rules() {
    auto rules = _show_rules;
    close();
    if (rules) rules();
}

}  // namespace tw::app
