#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "app/tabs/advanced_tools/tools_text.h"

#include <algorithm>

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/common/result_panel.h"
#include "app/common/tab_page.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/tabs/advanced_tools/restore_backup_dialog.h"
#include "core/ai/adapters.h"
#include "core/analyses/link_queue.h"
#include "core/analyses/maintenance.h"
#include "core/config/profile_manager.h"
#include "core/crawler/http_access.h"
#include "core/formats/backups.h"
#include "core/helpers/logs.h"
#include "core/util/clock.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"
#include "widgets/themed_progress_bar.h"

namespace tw::app {

using ui::Theme;

namespace {

using tools::css;
using tools::q;

QLabel* text_label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(css(color));
    l->setWordWrap(true);
    return l;
}

QLineEdit* plain_field(const QString& value, int chars, QWidget* parent) {
    auto* f = new QLineEdit(value, parent);
    f->setFrame(false);
    f->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; padding: 2px; }")
                         .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG)));
    f->setFixedWidth(QFontMetrics(f->font()).horizontalAdvance(QLatin1Char('0')) * chars + 12);
    return f;
}

QFrame* divider(QWidget* parent) {
    auto* d = new QFrame(parent);
    d->setFixedHeight(1);
    d->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::BORDER)));
    return d;
}

// A button and, 12 px to its right, its description wrapped at 350 px.
void tool_row(QVBoxLayout* inner, ui::FlatButton* button, const QString& description, QWidget* parent) {
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(button);
    auto* d = text_label(description, Theme::FONT_XS, Theme::FG_DIM, parent);
    d->setMaximumWidth(350);
    row->addWidget(d);
    row->addStretch(1);
    inner->addLayout(row);
}

}  // namespace

AdvancedToolsTab::AdvancedToolsTab(AppSession& session, QWidget* parent) : QFrame(parent), session_(session) {
    QVBoxLayout* layout =
        build_scrolling_tab_page(*this, QStringLiteral("advanced_tools"), QStringLiteral("toolsPage"));
    close_program = [this] {
        if (QWidget* w = window()) w->close();
    };
    _build_health_groups(layout);
    _build_entry_groups(layout);
    _build_settings_groups(layout);
    _build_end_groups(layout);
    layout->addStretch(1);
    _make_actions();
}

AdvancedToolsTab::~AdvancedToolsTab() {
    if (_links) _links->stop();
}

QVBoxLayout* AdvancedToolsTab::_group(QVBoxLayout* page, const QString& title) {
    return ui::add_group_box(page, this, title);
}

QMessageBox::StandardButton AdvancedToolsTab::_ask(const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::Icon icon) {
    return session_.prompts.ask(this, title, text, buttons, icon);
}

void AdvancedToolsTab::_build_health_groups(QVBoxLayout* page) {
    QVBoxLayout* inner = _group(page, QStringLiteral("Undo / Redo"));
    inner->addWidget(text_label(QStringLiteral("Step back or forward through your editing history."),
                                Theme::FONT_XS, Theme::FG_DIM, this));
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* undo = new ui::FlatButton(
        this, QStringLiteral("↩ Undo (Ctrl+Z)"), [this] { session_.document().undo(); }, false, 150, 32);
    undo->setObjectName("toolsUndoButton");
    auto* redo = new ui::FlatButton(
        this, QStringLiteral("↪ Redo (Ctrl+Y)"), [this] { session_.document().redo(); }, false, 150, 32);
    redo->setObjectName("toolsRedoButton");
    row->addWidget(undo);
    row->addWidget(redo);
    row->addStretch(1);
    inner->addLayout(row);

    inner = _group(page, QStringLiteral("App Health Check"));
    inner->addWidget(
        text_label(QStringLiteral("Scan for missing modules, corrupted entries, and config issues."),
                   Theme::FONT_XS, Theme::FG_DIM, this));
    row = new QHBoxLayout();
    row->setSpacing(12);
    auto* run = new ui::FlatButton(
        this, QStringLiteral("🏥 Run Health Check"), [this] { _run_health_check(); }, false, 180, 32);
    run->setObjectName("healthCheckButton");
    auto* fix = new ui::FlatButton(
        this, QStringLiteral("🔧 Auto-Fix"), [this] { _auto_fix_issues(); }, false, 120, 32);
    fix->setObjectName("autoFixButton");
    row->addWidget(run);
    row->addWidget(fix);
    row->addStretch(1);
    inner->addLayout(row);
    _health_panel =
        new ResultPanel(QStringLiteral("healthPanel"),
                        QStringLiteral("Click 'Run Health Check' to scan your app and lorebook."), this);
    inner->addWidget(_health_panel);
}

void AdvancedToolsTab::_build_entry_groups(QVBoxLayout* page) {
    QVBoxLayout* inner = _group(page, QStringLiteral("🔍 Entry Analysis"));
    auto* dup = new ui::FlatButton(
        this, QStringLiteral("🔍 Find Duplicates"), [this] { _find_duplicates(); }, false, 180, 32);
    dup->setObjectName("findDuplicatesButton");
    tool_row(inner, dup,
             QStringLiteral("Scans all entries for similar or overlapping names. Results appear below."),
             this);
    auto* links = new ui::FlatButton(
        this, QStringLiteral("🔗 Check Links"), [this] { _check_links(); }, false, 180, 32);
    links->setObjectName("checkLinksButton");
    tool_row(inner, links, QStringLiteral("Verifies source URLs for all crawled entries. Flags dead links."),
             this);
    auto* prog_row = new QHBoxLayout();
    _link_progress = new ui::ThemedProgressBar(this, 300, 18);
    _link_progress->setObjectName("linkProgress");
    _link_progress->hide();
    _link_stop = new ui::FlatButton(
        this, QStringLiteral("⏹ Stop"), [this] { _stop_link_check(); }, false, 80, 24);
    _link_stop->setObjectName("linkStopButton");
    _link_stop->hide();
    prog_row->addWidget(_link_progress);
    prog_row->addWidget(_link_stop);
    prog_row->addStretch(1);
    inner->addLayout(prog_row);
    auto* tokens = new ui::FlatButton(
        this, QStringLiteral("📊 Token Report"), [this] { _token_report(); }, false, 180, 32);
    tokens->setObjectName("tokenReportButton");
    tool_row(inner, tokens, QStringLiteral("Shows total token count and identifies oversized entries."),
             this);
    inner->addWidget(text_label(QStringLiteral("Duplicate Results:"), Theme::FONT_SM, Theme::FG_DIM, this));
    _dup_panel = new ResultPanel(QStringLiteral("duplicatesPanel"),
                                 QStringLiteral("Run 'Find Duplicates' to see results here."), this);
    inner->addWidget(_dup_panel);

    inner = _group(page, QStringLiteral("Entry Modification"));
    auto* norm = new ui::FlatButton(
        this, QStringLiteral("📏 Normalize Length"), [this] { _normalize_length(); }, false, 180, 32);
    norm->setObjectName("normalizeButton");
    tool_row(inner, norm,
             QStringLiteral("Uses AI to condense or expand the current entry to your target word count."),
             this);
    auto* strip = new ui::FlatButton(
        this, QStringLiteral("🧹 Strip Markdown"), [this] { _strip_markdown_all(); }, false, 180, 32);
    strip->setObjectName("stripMarkdownButton");
    tool_row(inner, strip,
             QStringLiteral("Removes markdown formatting (headers, bold, italic) from all entries."), this);
    auto* clear = new ui::FlatButton(
        this, QStringLiteral("🗑️ Clear All Entries"), [this] { _clear_all(); }, false, 180, 32);
    clear->setObjectName("clearAllButton");
    tool_row(inner, clear,
             QStringLiteral("Permanently deletes ALL entries. Cannot be undone after clearing undo history."),
             this);
}

void AdvancedToolsTab::_build_settings_groups(QVBoxLayout* page) {
    QVBoxLayout* inner = _group(page, QStringLiteral("📊 Entry Health"));
    inner->addWidget(
        text_label(QStringLiteral("Configure token thresholds for entry health indicators. Green = "
                                  "good, Yellow = warning, Red = over budget."),
                   Theme::FONT_XS, Theme::FG_DIM, this));
    auto* grid = new QGridLayout();
    warning_thresh_var = plain_field(session_.warning_thresh_var, 8, this);
    warning_thresh_var->setObjectName("warningThreshField");
    danger_thresh_var = plain_field(session_.danger_thresh_var, 8, this);
    danger_thresh_var->setObjectName("dangerThreshField");
    grid->addWidget(text_label(QStringLiteral("Warning threshold:"), Theme::FONT_SM, Theme::FG_DIM, this), 0,
                    0);
    grid->addWidget(warning_thresh_var, 0, 1);
    grid->addWidget(text_label(QStringLiteral("tokens"), Theme::FONT_SM, Theme::FG_DIM, this), 0, 2);
    grid->addWidget(text_label(QStringLiteral("Danger threshold:"), Theme::FONT_SM, Theme::FG_DIM, this), 1,
                    0);
    grid->addWidget(danger_thresh_var, 1, 1);
    grid->addWidget(text_label(QStringLiteral("tokens"), Theme::FONT_SM, Theme::FG_DIM, this), 1, 2);
    grid->setColumnStretch(3, 1);
    inner->addLayout(grid);
    connect(warning_thresh_var, &QLineEdit::textChanged, this,
            [this](const QString& t) { session_.set_health_thresholds(t, session_.danger_thresh_var); });
    connect(danger_thresh_var, &QLineEdit::textChanged, this,
            [this](const QString& t) { session_.set_health_thresholds(session_.warning_thresh_var, t); });
    inner->addWidget(text_label(QStringLiteral("Target entry length:"), Theme::FONT_SM, Theme::FG_DIM, this));
    auto* row = new QHBoxLayout();
    target_words_var = plain_field(QStringLiteral("300"), 8, this);
    target_words_var->setObjectName("targetWordsField");
    row->addWidget(target_words_var);
    row->addWidget(text_label(QStringLiteral("words (used by 'Normalize Length' tool)"), Theme::FONT_SM,
                              Theme::FG_DIM, this),
                   1);
    inner->addLayout(row);

    inner = _group(page, QStringLiteral("Crawl Filtering"));
    row = new QHBoxLayout();
    row->addWidget(text_label(QStringLiteral("Skip pages below:"), Theme::FONT_SM, Theme::FG_DIM, this));
    min_chars_var = plain_field(QStringLiteral("200"), 6, this);
    row->addWidget(min_chars_var);
    row->addWidget(text_label(QStringLiteral("characters"), Theme::FONT_SM, Theme::FG_DIM, this), 1);
    inner->addLayout(row);
    inner->addWidget(text_label(QStringLiteral("Skip pages containing keywords (comma-separated):"),
                                Theme::FONT_SM, Theme::FG_DIM, this));
    inner->addWidget(text_label(QStringLiteral("Suggestions: Gallery, Trivia, Image Gallery, Transcript"),
                                Theme::FONT_XS, Theme::FG_DIM, this));
    skip_keywords_entry = new ui::FlatEntry(this);
    inner->addWidget(skip_keywords_entry);
    inner->addWidget(divider(this));
    inner->addWidget(text_label(QStringLiteral("Regex Filters (advanced - applied during page discovery):"),
                                Theme::FONT_SM, Theme::FG_DIM, this));
    auto* grid2 = new QGridLayout();
    _regex_include_entry = new ui::FlatEntry(this, QStringLiteral("e.g. ^Character:.+"));
    _regex_exclude_entry = new ui::FlatEntry(this, QStringLiteral("e.g. \\(disambiguation\\)$"));
    grid2->addWidget(text_label(QStringLiteral("Include pattern:"), Theme::FONT_SM, Theme::FG_DIM, this), 0,
                     0);
    grid2->addWidget(_regex_include_entry, 0, 1);
    grid2->addWidget(text_label(QStringLiteral("Exclude pattern:"), Theme::FONT_SM, Theme::FG_DIM, this), 1,
                     0);
    grid2->addWidget(_regex_exclude_entry, 1, 1);
    grid2->setColumnStretch(1, 1);
    inner->addLayout(grid2);
    auto* note =
        text_label(QStringLiteral("Pages matching include are kept; pages matching exclude are dropped. "
                                  "Leave blank to skip. Applied to page titles."),
                   Theme::FONT_XS, Theme::FG_DIM, this);
    note->setMaximumWidth(500);
    inner->addWidget(note);
    inner->addWidget(divider(this));
    inner->addWidget(text_label(QStringLiteral("Banned Phrases (stripped from entry content after crawl):"),
                                Theme::FONT_SM, Theme::FG_DIM, this));
    _banned_phrases_entry = new ui::FlatEntry(this, QStringLiteral("TBD, see also, citation needed, stub"));
    inner->addWidget(_banned_phrases_entry);
    inner->addWidget(text_label(QStringLiteral("Allowed Characters:"), Theme::FONT_SM, Theme::FG_DIM, this));
    row = new QHBoxLayout();
    auto* group = new QButtonGroup(this);
    const char* labels[3] = {"All Characters", "ASCII Only", "ASCII + Emoji"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(labels[i]), this);
        b->setFont(Theme::FONT_XS);
        b->setStyleSheet(QStringLiteral("QRadioButton { color: %1; }").arg(Theme::hex(Theme::FG)));
        group->addButton(b, i);
        row->addWidget(b);
        _allowed_chars_buttons[i] = b;
    }
    _allowed_chars_buttons[0]->setChecked(true);
    row->addStretch(1);
    inner->addLayout(row);

    // The crawl reads these through the session.
    auto& filters = session_.crawl_filters;
    connect(min_chars_var, &QLineEdit::textChanged, this,
            [&filters](const QString& t) { filters.min_chars = t.toStdString(); });
    const auto follow = [this](ui::FlatEntry* field, std::string& value) {
        connect(field, &QLineEdit::textChanged, this,
                [field, &value] { value = field->get_value().toStdString(); });
    };
    follow(skip_keywords_entry, filters.skip_keywords);
    follow(_regex_include_entry, filters.include_pattern);
    follow(_regex_exclude_entry, filters.exclude_pattern);
    follow(_banned_phrases_entry, filters.banned_phrases);
    connect(group, &QButtonGroup::idToggled, this, [&filters](int id, bool on) {
        static const char* const MODES[3] = {"all", "ascii", "ascii+emoji"};
        if (on && id >= 0 && id < 3) filters.allowed_chars = MODES[id];
    });
}

void AdvancedToolsTab::_build_end_groups(QVBoxLayout* page) {
    if (session_.is_persistent) {
        QVBoxLayout* inner = _group(page, QStringLiteral("📝 Saved Logs"));
        inner->addWidget(
            text_label(QStringLiteral("Periodic auto-saves protect your work. If something goes wrong, "
                                      "restore from a recent save point."),
                       Theme::FONT_XS, Theme::FG_DIM, this));
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* save = new ui::FlatButton(
            this, QStringLiteral("💾 Save Backup"), [this] { session_.backups()._save_backup(); }, false, 150,
            32);
        save->setObjectName("saveBackupButton");
        auto* restore = new ui::FlatButton(
            this, QStringLiteral("📂 Restore Backup"), [this] { _restore_backup(); }, false, 160, 32);
        restore->setObjectName("restoreBackupButton");
        row->addWidget(save);
        row->addWidget(restore);
        row->addStretch(1);
        inner->addLayout(row);
        // Automatic backups beyond this many per profile are deleted, oldest first.
        auto* keep_row = new QHBoxLayout();
        keep_row->setSpacing(6);
        auto* keep_label = text_label(QStringLiteral("Automatic backups kept per profile:"), Theme::FONT_XS,
                                      Theme::FG_DIM, this);
        keep_label->setWordWrap(false);
        auto* keep = new QSpinBox(this);
        keep->setObjectName("backupsKeptBox");
        keep->setRange(BACKUPS_KEPT_MIN, BACKUPS_KEPT_MAX);
        keep->setValue(session_.settings_values().backups_to_keep());
        keep->setAccessibleName(QStringLiteral("Automatic backups kept per profile"));
        keep->setToolTip(
            QStringLiteral("The newest automatic backups of each profile that are kept; older ones "
                           "are deleted after each new backup."));
        keep_label->setBuddy(keep);
        connect(keep, &QSpinBox::valueChanged, this,
                [this](int count) { session_.settings().set_backups_kept(count); });
        connect(&session_.settings(), &SettingsObject::changed, keep, [this, keep](SettingsField field) {
            if (field != SettingsField::BackupsKept) return;
            const QSignalBlocker quiet(keep);
            keep->setValue(session_.settings_values().backups_to_keep());
        });
        keep_row->addWidget(keep_label);
        keep_row->addWidget(keep);
        keep_row->addStretch(1);
        inner->addLayout(keep_row);
    }
    QVBoxLayout* inner = _group(page, QStringLiteral("⚠️ Factory Reset"));
    auto* warn =
        text_label(QStringLiteral("This will permanently delete ALL saved data including profiles, API keys, "
                                  "entries, and settings. You will be returned to the initial setup."),
                   Theme::FONT_XS, Theme::ERROR, this);
    warn->setMaximumWidth(600);
    inner->addWidget(warn);
    auto* reset = new ui::FlatButton(
        this, QStringLiteral("🔥 Factory Reset"), [this] { _factory_reset(); }, false, 160, 36);
    reset->setObjectName("factoryResetButton");
    auto* row = new QHBoxLayout();
    row->addWidget(reset);
    row->addStretch(1);
    inner->addLayout(row);
}

// ---- health check ------------------------------------------------------------------

void AdvancedToolsTab::_run_health_check() {
    HealthCheckInput in;
    const bool png = QImageReader::supportedImageFormats().contains("png");
    in.components.push_back(
        {"Image support", png, "Icon loading, image processing", "the Qt image format plugins"});
    bool speech = false;
    for (const char* cmd : {"espeak-ng", "espeak", "spd-say", "say"})
        speech = speech || !QStandardPaths::findExecutable(QString::fromLatin1(cmd)).isEmpty();
    in.components.push_back(
        {"Text-to-speech", speech, "Screen reader / text-to-speech", "apt install espeak-ng"});
    in.config_keys = session_.settings_values().key_count(session_.is_persistent);
    const LoreDocument& doc = session_.document();
    in.trash_items = doc.trash_bin().size();
    in.history_entries = doc.entry_history().size();
    in.history_versions = doc.entry_history().version_count();
    in.persistent = session_.is_persistent;
    in.profile = session_.profile_name.value_or("");
    const HealthReport r = run_health_check(session_.document().entries(), in);

    _health_panel->clear();
    _health_panel
        ->add_line(q(r.summary), Theme::ui_font(10, true), r.errors > 0 ? Theme::ERROR : Theme::SUCCESS)
        ->setContentsMargins(0, 6, 0, 4);
    const int name_width = QFontMetrics(Theme::FONT_SM).horizontalAdvance(QLatin1Char('0')) * 12;
    for (const auto& row : r.rows) {
        QHBoxLayout* line = _health_panel->add_row(8);
        auto* name = text_label(q(row.icon + " " + row.name + ":"), Theme::FONT_SM, Theme::FG_BRIGHT, this);
        name->setWordWrap(false);
        name->setMinimumWidth(name_width);
        line->addWidget(name);
        line->addWidget(text_label(q(row.detail), Theme::FONT_XS, Theme::FG_DIM, this), 1);
    }
    _add_trigger_lint();
    _health_panel->add_spacer(6);
    session_.set_status(q(r.status));
}

void AdvancedToolsTab::_auto_fix_issues() {
    long long repairs = 0;
    session_.document().change(QStringLiteral("Auto-fix"),
                               [&](LorebookState& lore) { repairs = auto_fix_entries(lore.entries); });
    session_.set_status(q(auto_fix_status(repairs)));
    _run_health_check();
}

// ---- duplicates, token report -----------------------------------------------------------

void AdvancedToolsTab::_token_report() {
    const TokenReport r = token_report(session_.document().entries());
    session_.prompts.tell(this, QStringLiteral("Token Report"), q(r.text), QMessageBox::Information);
}

// ---- link check ---------------------------------------------------------------

void AdvancedToolsTab::_check_links() {
    if (_links) {
        session_.set_status(QStringLiteral("⏳ The link check is still running"));
        return;
    }
    std::vector<LinkCheckQueue::Item> items;
    session_.document().entries().for_each([&](Uid uid, const Entry& e) {
        if (!e.is_object()) return;
        auto p = e.find("_provenance");
        if (p == e.end() || !p->is_object()) return;
        auto u = p->find("source_url");
        if (u == p->end() || !u->is_string() || u->get_ref<const std::string&>().empty()) return;
        const std::string url = u->get<std::string>();
        items.push_back({uid, url, LinkCheckQueue::host_of(url)});
    });
    if (items.empty()) {
        session_.set_status(QStringLiteral("⚠ No URLs to check"));
        return;
    }
    _links_total = static_cast<int>(items.size());
    _links_done = 0;
    _links_dead = 0;
    session_.set_status(QStringLiteral("⏳ Checking %1 links...").arg(_links_total));
    _links = std::make_shared<LinkCheckQueue>(std::move(items), 2);
    _link_progress->set_progress(0.0, QStringLiteral("0/%1").arg(_links_total));
    _link_progress->show();
    _link_stop->show();
    // Up to eight requests at once, each worker taking the next address whose
    // host has room.
    _link_workers = std::min(8, _links_total);
    QPointer<QObject> guard(this);
    for (int w = 0; w < _link_workers; ++w) {
        std::shared_ptr<LinkCheckQueue> queue = _links;
        run_async(
            this,
            [queue, guard] {
                while (auto item = queue->next()) {
                    const std::string status = crawler::check_link_status(item->url);
                    queue->done(item->host);
                    const Uid uid = item->uid;
                    post_to_ui(guard, [guard, uid, status] {
                        if (auto* tab = qobject_cast<AdvancedToolsTab*>(guard.data()))
                            tab->_link_result(uid, status);
                    });
                }
            },
            [this] {
                if (--_link_workers == 0) _links_finished();
            });
    }
}

void AdvancedToolsTab::_link_result(long long uid, const std::string& status) {
    _link_statuses.emplace_back(uid, status);
    if (status == "dead") ++_links_dead;
    ++_links_done;
    _link_progress->set_progress(static_cast<double>(_links_done) / std::max(1, _links_total),
                                 QStringLiteral("%1/%2").arg(_links_done).arg(_links_total));
}

void AdvancedToolsTab::_stop_link_check() {
    if (!_links) return;
    _links->stop();
    session_.set_status(QStringLiteral("⏹ Stopping the link check..."));
}

void AdvancedToolsTab::_links_finished() {
    const bool stopped = _links && _links->stopped();
    _links.reset();
    // What was checked, stopped or not, is kept: one undo step for the run.
    const auto statuses = std::exchange(_link_statuses, {});
    session_.document().change(QStringLiteral("Link check"), [&](LorebookState& lore) {
        for (const auto& [uid, status] : statuses) {
            const Entry* stored = lore.entries.find(uid);
            if (!stored || !stored->is_object()) continue;
            Entry& e = *lore.entries.edit(uid);
            if (!e.contains("_provenance") || !e["_provenance"].is_object())
                e["_provenance"] = json::object();
            e["_provenance"]["link_status"] = status;
        }
    });
    _link_progress->hide();
    _link_stop->hide();
    if (stopped)
        session_.set_status(QStringLiteral("⏹ Link check stopped after %1 of %2 links - %3 dead")
                                .arg(_links_done)
                                .arg(_links_total)
                                .arg(_links_dead));
    else session_.set_status(QStringLiteral("✅ %1 dead links found").arg(_links_dead));
}

// ---- entry modification -------------------------------------------------------------

void AdvancedToolsTab::_normalize_length() {
    if (!session_.current_edit_uid || !session_.document().entries().contains(*session_.current_edit_uid)) {
        session_.set_status(QStringLiteral("⚠ Select an entry first"));
        return;
    }
    const Uid uid = *session_.current_edit_uid;
    const Entry& e = session_.document().entries().at(uid);
    const std::string title =
        e.is_object() && e.contains("comment") ? entry_comment(e) : std::string("Entry");
    const NormalizePlan plan =
        plan_normalize(entry_content(e), title, target_words_var->text().toStdString());
    if (plan.action != NormalizePlan::Action::Condense && plan.action != NormalizePlan::Action::Expand) {
        session_.set_status(q(plan.status));
        return;
    }
    const EditorAiSettings ai = session_.editor_ai_settings();
    if (ai.options.api_key.empty() || ai.options.model.empty()) {
        session_.set_status(QStringLiteral("⚠ Configure AI provider first"));
        return;
    }
    session_.set_status(q(plan.status));
    ai::AiRequest request;
    request.api_key = ai.options.api_key;
    request.model = ai.options.model;
    request.base_url = ai.options.base_url;
    request.prompt = plan.prompt;
    request.on_success = ai.options.on_success;
    request.on_failure = ai.options.on_failure;
    const std::string format = ai.options.api_format;
    const long long old_words = plan.current_words;
    run_async(
        this, [request, format] { return ai::call_with_format(format, request); },
        [this, uid, old_words](Result<ai::AiAnswer> answer) {
            if (!answer) {
                session_.set_status(QStringLiteral("❌ ") + q(answer.error()));
                return;
            }
            if (!session_.document().entries().contains(uid)) return;
            session_.document().change(QStringLiteral("Length normalisation"), [&](LorebookState& lore) {
                if (Entry* w = lore.entries.edit(uid)) (*w)["content"] = answer->text;
            });
            session_.set_status(q(normalize_done_status(old_words, answer->text)));
        });
}

// ---- backups ---------------------------------------------------------------------

void AdvancedToolsTab::_restore_backup() {
    const auto dir = session_.profile_manager().backups_dir();
    const std::vector<std::string> names = list_backups(dir, 20);
    if (names.empty()) {
        session_.set_status(QStringLiteral("⚠ No backups found"));
        return;
    }
    QStringList shown;
    for (const auto& n : names) shown << q(n);
    auto* dialog = new RestoreBackupDialog(
        window(), shown,
        [this, dir](const QString& name) {
            // Ask first: the lorebook is replaced (Undo brings it back).
            const auto answer = _ask(QStringLiteral("Restore Backup"),
                                     QStringLiteral("Replace the current lorebook (%1 entries) with %2?\n\n"
                                                    "Undo brings the current entries back.")
                                         .arg(session_.document().entries().size())
                                         .arg(name),
                                     QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes) return false;
            session_._restore_backup_file(QString::fromStdString((dir / name.toStdString()).string()));
            return true;
        },
        QStringLiteral("The newest %1 automatic backups of each profile are kept; older ones are deleted.")
            .arg(session_.settings_values().backups_to_keep()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    _restore_dialog = dialog;
}

void AdvancedToolsTab::_strip_markdown_all() {
    if (_ask(QStringLiteral("Strip Markdown"), QStringLiteral("Remove markdown from all entries?"),
             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    session_.document().change(QStringLiteral("Strip markdown"),
                               [](LorebookState& lore) { strip_markdown_all(lore.entries); });
    session_.set_status(QStringLiteral("✅ Markdown stripped"));
}

void AdvancedToolsTab::_clear_all() {
    const std::size_t count = session_.document().entries().size();
    if (count == 0) return;
    const auto answer =
        _ask(QStringLiteral("Clear All"),
             QStringLiteral("Move all %1 entries to trash?\n\nYes = Move to trash (recoverable)\nNo = "
                            "Permanently delete\nCancel = Abort")
                 .arg(count),
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Warning);
    if (answer != QMessageBox::Yes && answer != QMessageBox::No) return;
    const bool to_trash = answer == QMessageBox::Yes;
    session_.document().change(QStringLiteral("Clear all"), [&](LorebookState& lore) {
        if (to_trash) {
            const std::string now = iso_now();
            lore.entries.for_each([&](Uid uid, const Entry& e) {
                json record = e.is_object() ? e : json::object();
                record["_trashed_at"] = now;
                record["_original_uid"] = uid;
                lore.trash_bin.push_back(std::move(record));
            });
        }
        lore.entries.clear();
        lore.next_uid = 0;
    });
    if (to_trash) session_.set_status(QStringLiteral("🗑️ %1 entries moved to trash").arg(count));
    else session_.set_status(QStringLiteral("🗑️ %1 entries permanently deleted").arg(count));
    STATUS_LOG().info(std::string("All entries cleared (") + (to_trash ? "trashed" : "permanent") + ")");
}

void AdvancedToolsTab::_factory_reset() {
    if (_ask(QStringLiteral("⚠️ Factory Reset"),
             QStringLiteral(
                 "This will PERMANENTLY delete:\n\n• All profiles and settings\n• All saved API keys\n• All "
                 "entries in memory\n• All theme preferences\n\nThis cannot be undone. Continue?"),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning) != QMessageBox::Yes)
        return;
    if (_ask(QStringLiteral("⚠️ Are you sure?"),
             QStringLiteral("Last chance. Everything will be wiped.\nAre you absolutely sure?"),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning) != QMessageBox::Yes)
        return;
    // The keys kept in the desktop keyring go first, while the profile files
    // still name them.
    session_.keys()._forget_keyring_secrets();
    const Result<void> removed = remove_settings_folder(session_.profile_manager().settings_dir());
    if (!removed) {
        STATUS_LOG().error("Factory reset error: " + removed.error());
        session_.prompts.tell(this, QStringLiteral("Error"),
                              QStringLiteral("Reset failed: ") + q(removed.error()), QMessageBox::Critical);
        return;
    }
    session_.document().change(QStringLiteral("Factory reset"), [](LorebookState& lore) {
        lore.entries.clear();
        lore.next_uid = 0;
    });
    STATUS_LOG().info("Factory reset complete");
    session_.prompts.tell(this, QStringLiteral("Reset Complete"),
                          QStringLiteral("All data has been wiped.\nRestart the app to begin fresh."),
                          QMessageBox::Information);
    if (close_program) close_program();
}

}  // namespace tw::app
