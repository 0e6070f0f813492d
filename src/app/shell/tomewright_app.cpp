#include "app/shell/tomewright_app.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/action_registry.h"
#include "app/common/assets.h"
#include "app/common/tooltips.h"
#include "app/session/app_session.h"
#include "app/settings_panel/settings_panel.h"
#include "app/shell/command_palette.h"
#include "app/shell/first_run_notices.h"
#include "app/shell/help_center.h"
#include "app/shell/profile_switch_dialog.h"
#include "app/shell/tab_registry.h"
#include "app/shell/tutorial_steps.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/plain_label.h"
#include "widgets/status_log_panel.h"
#include "widgets/tab_row.h"
#include "widgets/theme.h"
#include "widgets/theme_css.h"
#include "widgets/tooltip.h"
#include "widgets/tutorial_overlay.h"

namespace tw::app {

using ui::Theme;

namespace {

QString css_color(const QColor& c) { return Theme::hex(c); }

}  // namespace

TomewrightApp::TomewrightApp(const std::string& mode, std::optional<std::string> profile,
                             ProfileManager* profiles, AppPrompts app_prompts, QWidget* parent)
    : QWidget(parent),
      session_(new AppSession(mode, std::move(profile), profiles ? *profiles : tw::profile_manager(),
                              std::move(app_prompts), this)) {
    session_->set_dialog_parent(this);
    setWindowTitle(QStringLiteral("Tomewright v1"));
    resize(1250, 900);
    setMinimumSize(1000, 700);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TomewrightApp { background: %1; }").arg(ui::CSS_BG));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::BG);
    setPalette(pal);

    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ui::setup_scrollbar_style(app);
    }

    // The commands first: a tab built from here on finds its own.
    _register_commands();
    build_ui();
    connect_session();
    setup_bindings();
    _setup_all_tooltips();
    setWindowTitle(QString::fromStdString(session_->window_title()));
    // The start-up clean-up ran before there was a status bar to say so.
    if (const int cleaned = session_->cleaned_at_start(); cleaned > 0)
        session_->set_status(
            QStringLiteral("🧹 Cleaned %1 contaminated provider entries (a key stored under another "
                           "provider's name as well)")
                .arg(cleaned));
}

TomewrightApp::~TomewrightApp() = default;

void TomewrightApp::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The window icon is decoded after the first paint: the window system
    // shows it a moment later instead of the window itself.
    if (!_icon_requested) {
        _icon_requested = true;
        QTimer::singleShot(0, this, [this] { _set_app_icon(); });
    }
}

void TomewrightApp::connect_session() {
    // One line on the bar, never cut inside it by the sender: a text of
    // several lines shows its first, and the whole text is the tooltip.
    connect(session_, &AppSession::status_changed, status_label, [this](const QString& text) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        status_label->setText(end < 0 ? text : text.left(end).trimmed() + QStringLiteral(" …"));
        status_label->setToolTip(text);
    });
    connect(session_, &AppSession::entry_count_changed, entry_count_label, &QLabel::setText);
    connect(session_, &AppSession::status_log_toggled, log_panel, &QWidget::setVisible);
    // The title names the profile, the open project and whether it holds
    // unsaved changes.
    const auto retitle = [this] { setWindowTitle(QString::fromStdString(session_->window_title())); };
    connect(session_, &AppSession::profile_switched, this, retitle);
    connect(&session_->document(), &LoreDocument::project_modified_changed, this, retitle);
    connect(&session_->document(), &LoreDocument::project_path_changed, this, retitle);
    connect(session_, &AppSession::profile_switch_requested, this, [this] { _switch_profile(); });
    connect(session_, &AppSession::tab_requested, this,
            [this](const QString& id) { switch_tab(id.toStdString()); });
    connect(session_, &AppSession::tutorial_requested, this, [this] { _start_tutorial(); });
}

void TomewrightApp::build_ui() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(_build_header());
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setObjectName("headerLine");
    line->setStyleSheet(QStringLiteral("background: %1;").arg(css_color(Theme::BORDER)));
    root->addWidget(line);

    _main_pane = new QWidget(this);
    _main_pane->setObjectName("mainPane");
    _main_pane->setStyleSheet(QStringLiteral("#mainPane { background: %1; }").arg(ui::CSS_BG));
    auto* pane_layout = new QHBoxLayout(_main_pane);
    pane_layout->setContentsMargins(12, 12, 12, 12);
    pane_layout->setSpacing(12);
    root->addWidget(_main_pane, 1);

    settings_panel = new SettingsPanel(*session_, _main_pane);
    pane_layout->addWidget(settings_panel);

    auto* right = new QWidget(_main_pane);
    right->setObjectName("rightPanel");
    right->setStyleSheet(QStringLiteral("#rightPanel { background: %1; }").arg(ui::CSS_BG));
    right_layout_ = new QVBoxLayout(right);
    right_layout_->setContentsMargins(0, 0, 0, 0);
    right_layout_->setSpacing(0);
    pane_layout->addWidget(right, 1);

    _focus_mode = false;
    right_layout_->addWidget(_build_tab_bar());
    right_layout_->addSpacing(8);
    tab_content = new QWidget(right);
    tab_content->setObjectName("tabContent");
    auto* content_layout = new QVBoxLayout(tab_content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(0);
    right_layout_->addWidget(tab_content, 1);
    tab_frames.clear();

    right_layout_->addSpacing(8);
    right_layout_->addWidget(_build_bottom_bar());
    log_panel = new ui::StatusLogPanel(right, STATUS_LOG());
    log_panel->setObjectName("statusLogPanel");
    right_layout_->addSpacing(8);
    right_layout_->addWidget(log_panel);

    // Only the first tab is built now; the others when first shown.
    switch_tab("discover");
}

QWidget* TomewrightApp::_build_header() {
    auto* band = new QWidget(this);
    band->setObjectName("headerBand");
    band->setFixedHeight(56);
    band->setAttribute(Qt::WA_StyledBackground, true);
    band->setStyleSheet(QStringLiteral("#headerBand { background: %1; }").arg(ui::CSS_BG_CARD));
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(0);

    auto* book = new ui::PlainLabel(QStringLiteral("📚"), band);
    book->setFont(Theme::FONT_EMOJI_SM);
    book->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(Theme::ACCENT)));
    layout->addWidget(book);
    layout->addSpacing(8);
    // The title and "v1.0" share a baseline: both are drawn from their tops,
    // the smaller one lowered by the difference of the two ascents.
    auto* title_box = new QWidget(band);
    auto* title_row = new QHBoxLayout(title_box);
    title_row->setContentsMargins(0, 0, 0, 0);
    title_row->setSpacing(8);
    auto* title = new ui::PlainLabel(QStringLiteral("Tomewright"), title_box);
    title->setObjectName("appTitle");
    title->setFont(Theme::FONT_TITLE);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(Theme::FG_BRIGHT)));
    auto* version = new ui::PlainLabel(QStringLiteral("v1.0"), title_box);
    version->setObjectName("appVersion");
    version->setFont(Theme::FONT_SM);
    version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    version->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(Theme::FG_DIM)));
    version->setContentsMargins(
        0, QFontMetrics(Theme::FONT_TITLE).ascent() - QFontMetrics(Theme::FONT_SM).ascent(), 0, 0);
    title_row->addWidget(title, 0, Qt::AlignTop);
    title_row->addWidget(version, 0, Qt::AlignTop);
    layout->addWidget(title_box, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    auto* help = new ui::FlatButton(
        band, QStringLiteral("Help"), [this] { _show_help(); }, false, 70, 32);
    help->setObjectName("helpButton");
    layout->addWidget(help);
    return band;
}

QWidget* TomewrightApp::_build_tab_bar() {
    // One row at every window width: the buttons give up padding, then font
    // size, rather than wrap or cut their labels.
    auto* row = new ui::TabRow(this, 4);
    row->setObjectName("tabBar");
    tab_bar = row;
    tabs.clear();
    for (const TabEntry& t : tab_registry()) {
        ui::TabButton* button = row->add_button(QString::fromUtf8(t.label));
        button->setObjectName(QStringLiteral("tab_%1").arg(t.id));
        const std::string id = t.id;
        connect(button, &ui::TabButton::clicked, this, [this, id] { switch_tab(id); });
        tabs[id] = button;
    }
    return tab_bar;
}

QWidget* TomewrightApp::_build_bottom_bar() {
    auto* bar = new QWidget(this);
    bar->setObjectName("bottomBar");
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 16, 0);
    status_label = new ui::PlainLabel(session_->status_var(), bar);
    status_label->setObjectName("statusBar");
    status_label->setFont(Theme::FONT_SM);
    status_label->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(Theme::FG_DIM)));
    status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_label->setMinimumWidth(0);
    status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    entry_count_label = new ui::PlainLabel(session_->entry_count_var(), bar);
    entry_count_label->setObjectName("entryCount");
    entry_count_label->setFont(Theme::FONT_SM);
    entry_count_label->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(Theme::FG_DIM)));
    layout->addWidget(status_label, 1);
    layout->addWidget(entry_count_label, 0, Qt::AlignRight);
    return bar;
}

QWidget* TomewrightApp::_build_tab(const std::string& id) {
    const TabEntry* tab = find_tab(id);
    if (!tab) return nullptr;
    QWidget* frame = tab->factory(*session_, tab_content);
    frame->setParent(tab_content);
    frame->hide();
    tab_content->layout()->addWidget(frame);
    tab_frames[id] = frame;
    _commands->tab_built(id, frame);
    // A tab's controls get their tooltips as soon as they exist, whenever
    // the tab is first shown.
    attach_tooltips(frame, TooltipArea::Tab, id);
    // A tab built after the start-up binding gets Ctrl+A in its fields too.
    if (select_all_bound_) bind_select_all_in_text_fields(frame);
    return frame;
}

QWidget* TomewrightApp::tab_page(const std::string& tab_id) const {
    const auto it = tab_frames.find(tab_id);
    return it == tab_frames.end() ? nullptr : it->second;
}

void TomewrightApp::build_all_tabs() {
    std::vector<const TabEntry*> order;
    for (const TabEntry& tab : tab_registry()) order.push_back(&tab);
    std::sort(order.begin(), order.end(),
              [](const TabEntry* a, const TabEntry* b) { return a->build_order < b->build_order; });
    for (const TabEntry* tab : order) {
        if (!tab_page(tab->id)) _build_tab(tab->id);
    }
}

void TomewrightApp::switch_tab(const std::string& tab_id) {
    current_tab_ = tab_id;
    if (!tab_page(tab_id)) _build_tab(tab_id);
    for (auto& [id, button] : tabs) button->set_selected(id == tab_id);
    for (auto& [id, frame] : tab_frames) frame->setVisible(id == tab_id);
}

void TomewrightApp::closeEvent(QCloseEvent* event) {
    if (closing_ || session_->_safe_exit()) {
        // What was typed into the settings since the last save goes into the
        // profile before the window goes.
        if (!closing_) session_->_save_profile_quietly();
        closing_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void TomewrightApp::_set_app_icon() {
    for (const QString& dir : get_asset_dirs()) {
        const QString png = dir + "/app_icon.png";
        const QString ico = dir + "/app_icon.ico";
        if (QFile::exists(png)) {
            // The window system asks for the sizes it needs (16 to 256 pixels);
            // the icon scales the picture smoothly on demand.
            QIcon icon(png);
            if (icon.isNull()) return;
            setWindowIcon(icon);
            QApplication::setWindowIcon(icon);
            return;
        }
        if (QFile::exists(ico)) {
            QIcon icon(ico);
            if (!icon.isNull()) {
                setWindowIcon(icon);
                QApplication::setWindowIcon(icon);
            }
            return;
        }
    }
}

QStringList TomewrightApp::greetings() {
    return {QStringLiteral("Welcome back, tomewright!"), QStringLiteral("Ready to build worlds!"),
            QStringLiteral("The lore awaits..."), QStringLiteral("Time to craft some entries!"),
            QStringLiteral("Your lorebook needs you!")};
}

const std::vector<std::pair<QString, QString>>& TomewrightApp::words_of_the_day() {
    static const std::vector<std::pair<QString, QString>> words = {
        {"Mythopoeic", "relating to the making of myths"},
        {"Apocryphal", "of doubtful authenticity, though widely circulated"},
        {"Eldritch", "weird, sinister, ghostly"},
        {"Palimpsest", "something reused but bearing traces of its earlier form"},
        {"Murkwell", "things lasting a very short time"},
        {"Arcanum", "a deep secret or mystery"},
        {"Grimoire", "a book of magic and spells"},
        {"Simulacrum", "an image or representation of someone"},
        {"Penumbra", "the partially shaded outer region of a shadow"},
        {"Chrysalis", "a transitional state of becoming"},
        {"Sempiternal", "eternal and unchanging; everlasting"},
        {"Revenant", "one who returns after death or a long absence"},
        {"Liminal", "relating to a transitional stage or threshold"},
        {"Wyrd", "fate or personal destiny in Anglo-Saxon belief"},
        {"Numinous", "having a strong spiritual quality; divine"},
        {"Chthonic", "relating to the underworld"},
        {"Verisimilitude", "the appearance of being true or real"},
        {"Thaumaturgy", "the working of wonders or miracles; magic"},
        {"Anamnesis", "recollection, especially of a supposed previous existence"},
        {"Eidolon", "an idealized person or thing; a phantom"},
    };
    return words;
}

void TomewrightApp::_show_welcome() {
    const auto& words = words_of_the_day();
    const QStringList greets = greetings();
    const auto& word = words[QRandomGenerator::global()->bounded(static_cast<int>(words.size()))];
    const QString& greet = greets[QRandomGenerator::global()->bounded(greets.size())];
    session_->set_status(greet + QStringLiteral("  ✦  Word of the Day: ") + word.first +
                         QStringLiteral(" - ") + word.second);
}

void TomewrightApp::setup_bindings() {
    // The keys are the shortcuts of the window's actions (_register_commands).
    QTimer::singleShot(600, this, [this] { _show_welcome(); });
    QTimer::singleShot(100, this, [this] {
        select_all_bound_ = true;
        bind_select_all_in_text_fields();
    });
}

void TomewrightApp::bind_select_all_in_text_fields(QWidget* root) {
    if (!root) root = this;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) {
            w->removeEventFilter(this);
            w->installEventFilter(this);
        }
    }
}

namespace {

// Whether the text field `w` has typing of its own that Ctrl+Z (`redo`:
// Ctrl+Y) would take back; a field without any, or a read-only one, leaves
// the key to the lorebook's undo.
bool field_can(QObject* w, bool redo) {
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return !line->isReadOnly() && (redo ? line->isRedoAvailable() : line->isUndoAvailable());
    QTextDocument* doc = nullptr;
    bool read_only = false;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        doc = plain->document();
        read_only = plain->isReadOnly();
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        doc = rich->document();
        read_only = rich->isReadOnly();
    }
    if (!doc || read_only) return false;
    return redo ? doc->isRedoAvailable() : doc->isUndoAvailable();
}

}  // namespace

bool TomewrightApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        const bool redo = key->matches(QKeySequence::Redo);
        // The field keeps Ctrl+Z while it has typing of its own to undo;
        // otherwise the key reaches the window's undo of the lorebook.
        if ((undo || redo) && !field_can(watched, redo)) {
            event->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+K opens the palette from a text field too, which would take it
        // as "delete to the end of the line".
        if (key->key() == Qt::Key_K && key->modifiers() == Qt::ControlModifier) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->ignore();
                return true;
            }
            _commands->action("command_palette")->trigger();
            return true;
        }
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier) &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return false;
            }
            if (auto* line = qobject_cast<QLineEdit*>(watched)) line->selectAll();
            else if (auto* plain = qobject_cast<QPlainTextEdit*>(watched)) plain->selectAll();
            else if (auto* rich = qobject_cast<QTextEdit*>(watched)) rich->selectAll();
            return true;  // the key goes no further
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TomewrightApp::_switch_profile() {
    const auto names = session_->profile_manager().list_profiles();
    if (names.empty()) {
        session_->prompts.tell(this, QStringLiteral("No Profiles"),
                               QStringLiteral("No other profiles available."), QMessageBox::Information);
        return;
    }
    ProfileSwitchDialog dialog(this, *session_, names);
    dialog.exec();
}

void TomewrightApp::_setup_all_tooltips() {
    // The User tab's "Show tooltips:" starts at "On Hover" in every run.
    ui::set_tooltip_mode(ui::TooltipMode::OnHover);
    attach_tooltips(settings_panel, TooltipArea::SettingsPanel);
    // The tabs' content is searched by tab, when each tab is built.
    attach_tooltips(this, TooltipArea::Window, {}, tab_content);
    for (const TooltipRule& rule : tooltip_rules()) {
        if (rule.area != TooltipArea::TabButton) continue;
        const auto it = tabs.find(std::string(rule.tab_id));
        if (it != tabs.end()) {
            ui::add_tooltip(it->second, QString::fromUtf8(rule.text.data(), qsizetype(rule.text.size())));
        }
    }
    for (const auto& [id, frame] : tab_frames) attach_tooltips(frame, TooltipArea::Tab, id);
}

HelpCenter* TomewrightApp::help_window() const { return _help_win.data(); }

void TomewrightApp::_show_help() {
    if (_help_win) {
        _help_win->raise();
        _help_win->activateWindow();
        return;
    }
    // Built on demand: the window costs nothing at start-up.
    _help_win = new HelpCenter(
        this, [this](const QString& mode) { _start_tutorial(mode); }, [this] { switch_tab("rules"); });
    _help_win->setAttribute(Qt::WA_DeleteOnClose);
    _help_win->show();
}

void TomewrightApp::_start_tutorial(const QString& mode) {
    if (_tutorial && _tutorial->is_active()) {
        if (QWidget* card = _tutorial->card()) {
            card->raise();
            card->activateWindow();
        }
        return;
    }
    if (_tutorial) _tutorial->deleteLater();
    // Built only now: a run that never tours pays nothing for it.
    _tutorial = new ui::TutorialOverlay(
        this, quick_tutorial_steps(), [this](const QString& tab) { switch_tab(tab.toStdString()); },
        advanced_tutorial_steps(), [this] { _show_dev_note(); });
    if (mode.isEmpty()) _tutorial->start();
    else _tutorial->start_mode(mode);
}

ui::TutorialOverlay* TomewrightApp::tutorial() const {
    return _tutorial && _tutorial->is_active() ? _tutorial : nullptr;
}

QWidget* TomewrightApp::notice_window() const { return _notice.data(); }

void TomewrightApp::_show_dev_note() {
    if (_notice && _notice->isVisible()) return;
    if (session_->settings_values().dev_note_seen.value_or(false)) {
        _show_disclaimer();
        return;
    }
    auto* note = new DevNoteDialog(this, *session_, [this] { _show_disclaimer(); });
    _notice = note;
    note->open();
}

void TomewrightApp::_show_disclaimer() {
    if (session_->settings_values().disclaimer_acked.value_or(false)) return;
    // The note hands over while it is still closing.
    if (_notice && _notice->isVisible()) return;
    auto* disclaimer = new DisclaimerDialog(this, *session_);
    _notice = disclaimer;
    disclaimer->open();
}

void TomewrightApp::arm_first_run_notices() {
    QTimer::singleShot(800, this, [this] { _show_first_run_notices(); });
}

void TomewrightApp::_show_first_run_notices() {
    if (session_->settings_values().disclaimer_acked.value_or(false)) return;
    // The tutorial prompt or a tour comes first; the tour shows the notices
    // itself when it ends, the prompt's "No thanks" leaves them to this.
    if (tutorial() || _notice || QApplication::activeModalWidget()) {
        QTimer::singleShot(300, this, [this] { _show_first_run_notices(); });
        return;
    }
    _show_dev_note();
}

}  // namespace tw::app
