#include "app/tabs/treatise/treatise_tab.h"

#include <algorithm>
#include <filesystem>

#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/common/tab_page.h"
#include "app/session/app_session.h"
#include "core/documents/document_loader.h"
#include "core/documents/treatise.h"
#include "core/formats/project_file.h"
#include "core/helpers/logs.h"
#include "core/util/fs.h"
#include "core/util/invalid_utf8.h"
#include "core/util/utf8.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

int chars_wide(int n) { return QFontMetrics(Theme::FONT).horizontalAdvance(QLatin1Char('x')) * n + 16; }

// What a load hands back to the user-interface thread: the source, and the
// preview and status texts (worked out on the worker, since counting the
// words of a large book takes a while).
struct LoadOut {
    std::string text;
    std::vector<ChatMessage> messages;
    std::string preview;
    std::string status;
    std::string error;
    std::string warning;
    std::size_t words = 0;
    bool blank = false;  // nothing but white space (checked here: a book runs to megabytes)
};

}  // namespace

TreatiseTab::TreatiseTab(AppSession& session, QWidget* parent) : QFrame(parent), _session(session) {
    QVBoxLayout* page =
        build_scrolling_tab_page(*this, QStringLiteral("treatise"), QStringLiteral("treatisePage"));
    page->setContentsMargins(16, 16, 16, 16);
    page->addWidget(ui::text_label(this, QStringLiteral("📜 Treatise - Lore from Written Works"),
                                   Theme::ui_font(13, true), Theme::ACCENT));
    page->addWidget(ui::text_label(
        this, QStringLiteral("Extract lorebook entries from fanfiction, ebooks, chat logs, and more."),
        Theme::FONT_SM, Theme::FG_DIM));
    _build_load_block(page);
    _build_preview_block(page);
    _build_items_block(page);
    _build_analyze_block(page);
    _build_sources_block(page);
    page->addStretch(1);
}

void TreatiseTab::_build_load_block(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("📂 Load Source Material"));
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto button = [&](const QString& text, const char* name, std::function<void()> fn) {
        auto* b = new ui::FlatButton(this, text, std::move(fn), false, 180, 32);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
    };
    button(QStringLiteral("📂 Load File"), "treatiseLoadButton", [this] { load_file(); });
    button(QStringLiteral("📋 Paste / Type"), "treatisePasteButton", [this] { paste_source(); });
    button(QStringLiteral("💬 SillyTavern Chat"), "treatiseChatButton", [this] { load_chat(); });
    row->addStretch(1);
    inner->addLayout(row);

    auto* formats = new QFrame(this);
    formats->setObjectName(QStringLiteral("treatiseFormats"));
    formats->setStyleSheet(QStringLiteral("#treatiseFormats { background: %1; border: 1px solid %2; }")
                               .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::BORDER)));
    auto* fl = new QVBoxLayout(formats);
    fl->setContentsMargins(8, 6, 8, 6);
    fl->addWidget(ui::text_label(
        formats,
        QStringLiteral(
            "Supported formats:  TXT  ·  HTML  ·  EPUB  ·  PDF  ·  DOCX  ·  ODT  ·  JSON/JSONL  ·  "
            "MD  ·  Direct paste"),
        Theme::FONT_XS, Theme::FG_DIM));
    fl->addWidget(ui::text_label(
        formats, QStringLiteral("MOBI / AZW3 - Convert to EPUB first using Calibre (free), then load here"),
        Theme::FONT_XS, Theme::FG_DIM));
    inner->addWidget(formats);

    auto* status_row = new QHBoxLayout();
    _status = ui::text_label(this, QStringLiteral("No source loaded"), Theme::FONT_SM, Theme::FG_DIM);
    _status->setObjectName(QStringLiteral("treatiseStatus"));
    _status->setWordWrap(true);
    status_row->addWidget(_status, 1);
    _load_bar = new QProgressBar(this);
    _load_bar->setObjectName(QStringLiteral("treatiseLoadBar"));
    _load_bar->setRange(0, 0);  // busy: a load reports no steps
    _load_bar->setTextVisible(false);
    _load_bar->setFixedSize(160, 10);
    _load_bar->hide();
    status_row->addWidget(_load_bar);
    inner->addLayout(status_row);
}

void TreatiseTab::_build_preview_block(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("📄 Content Preview"));
    _preview = new ui::DarkScrolledText(this, 10, Theme::FONT);
    _preview->setObjectName(QStringLiteral("treatisePreview"));
    inner->addWidget(_preview);
    inner->addWidget(
        ui::text_label(this, QStringLiteral("You can also type or paste original writing directly here."),
                       Theme::FONT_XS, Theme::FG_DIM));
}

void TreatiseTab::_build_items_block(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("📋 What to Extract"));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    int i = 0;
    for (const TreatiseItem& item : TREATISE_ITEMS) {
        auto* cell = new QVBoxLayout();
        cell->setSpacing(0);
        // "&" would mark a keyboard shortcut in a check box label.
        auto* box = new QCheckBox(
            QString::fromUtf8(item.label).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        box->setObjectName(QStringLiteral("treatiseItem_%1").arg(QLatin1String(item.key)));
        box->setFont(Theme::FONT_SM);
        box->setStyleSheet(
            QStringLiteral("QCheckBox { color: %1; background: transparent; }").arg(Theme::hex(Theme::FG)));
        box->setChecked(i == 0);
        _items[item.key] = box;
        cell->addWidget(box);
        auto* desc = ui::text_label(this, QString::fromUtf8(item.description), Theme::FONT_XS, Theme::FG_DIM);
        desc->setContentsMargins(20, 0, 0, 0);
        cell->addWidget(desc);
        grid->addLayout(cell, i / 2, i % 2);
        ++i;
    }
    grid->setColumnStretch(2, 1);
    inner->addLayout(grid);
    auto* note = ui::text_label(
        this,
        QStringLiteral("Note: Theme analysis provides an outside reading of narrative intent - it's "
                       "meant as a creative tool, not a definitive interpretation."),
        Theme::FONT_XS, Theme::FG_DIM);
    inner->addLayout(ui::wrapped_label_row(note, 600));
    auto* range = new QHBoxLayout();
    range->setSpacing(6);
    range->addWidget(
        ui::text_label(this, QStringLiteral("Section range (line numbers):"), Theme::FONT_SM, Theme::FG_DIM));
    _start = new ui::FlatEntry(this, QStringLiteral("Start"));
    _start->setObjectName(QStringLiteral("treatiseStart"));
    _start->setFixedWidth(chars_wide(8));
    range->addWidget(_start);
    range->addWidget(ui::text_label(this, QStringLiteral("to"), Theme::FONT_SM, Theme::FG_DIM));
    _end = new ui::FlatEntry(this, QStringLiteral("End"));
    _end->setObjectName(QStringLiteral("treatiseEnd"));
    _end->setFixedWidth(chars_wide(8));
    range->addWidget(_end);
    range->addStretch(1);
    inner->addLayout(range);
}

void TreatiseTab::_build_analyze_block(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("✨ Analyze"));
    auto* focus_row = new QHBoxLayout();
    focus_row->addWidget(
        ui::text_label(this, QStringLiteral("Focus character (optional):"), Theme::FONT_SM, Theme::FG_DIM));
    _focus = new ui::FlatEntry(this, QStringLiteral("Character name..."));
    _focus->setObjectName(QStringLiteral("treatiseFocus"));
    _focus->setFixedWidth(chars_wide(25));
    focus_row->addWidget(_focus);
    focus_row->addStretch(1);
    inner->addLayout(focus_row);

    auto* run_row = new QHBoxLayout();
    run_row->setSpacing(8);
    _analyze = new ui::FlatButton(
        this, QStringLiteral("✨ Analyze & Create Entries"), [this] { analyze(); }, true, 240, 36);
    _analyze->setObjectName(QStringLiteral("treatiseAnalyzeButton"));
    run_row->addWidget(_analyze);
    _stop = new ui::FlatButton(
        this, QStringLiteral("⏹ Stop"), [this] { stop_analysis(); }, false, 90, 36);
    _stop->setObjectName(QStringLiteral("treatiseStopButton"));
    _stop->hide();
    run_row->addWidget(_stop);
    _progress = ui::text_label(this, QString(), Theme::FONT_SM, Theme::FG);
    _progress->setObjectName(QStringLiteral("treatiseProgress"));
    run_row->addWidget(_progress);
    run_row->addWidget(ui::text_label(this, QStringLiteral("Uses AI - each checked item = 1 API call"),
                                      Theme::FONT_XS, Theme::FG_DIM));
    run_row->addStretch(1);
    inner->addLayout(run_row);
}

void TreatiseTab::_build_sources_block(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("🌐 Suggested Sources"));
    const std::pair<const char*, const char*> sources[] = {
        {"Archive of Our Own (AO3)", "Download as HTML, EPUB, MOBI, PDF, or AZW3"},
        {"Wattpad", "Copy-paste chapters or download via third-party tools"},
        {"FanFiction.net", "Copy-paste chapters directly into the text area"},
        {"Reddit Stories", "r/WritingPrompts, r/HFY, r/nosleep - copy-paste posts"},
        {"Royal Road", "Copy-paste chapters from web reader"},
        {"Ebooks (personal)", "Load EPUB/PDF of books you own for personal lorebook use"},
    };
    for (const auto& [name, note] : sources) {
        auto* row = new QHBoxLayout();
        row->setSpacing(4);
        row->addWidget(ui::text_label(this, QStringLiteral("  ") + QString::fromUtf8(name),
                                      Theme::ui_font(10, true), Theme::FG));
        row->addWidget(ui::text_label(this, QStringLiteral("- ") + QString::fromUtf8(note), Theme::FONT_XS,
                                      Theme::FG_DIM));
        row->addStretch(1);
        inner->addLayout(row);
    }
    auto* warn_box = new QFrame(this);
    warn_box->setObjectName(QStringLiteral("treatiseWarning"));
    warn_box->setStyleSheet(
        QStringLiteral("#treatiseWarning { background: %1; }").arg(Theme::hex(Theme::BG_HOVER)));
    auto* wl = new QVBoxLayout(warn_box);
    wl->setContentsMargins(8, 6, 8, 6);
    auto* warn = ui::text_label(
        warn_box,
        QStringLiteral("⚠️  Lorebooks created from others' works are for personal roleplay use only. "
                       "Do not publish, redistribute, or claim ownership of content derived from "
                       "works you didn't write. Respect the original creators."),
        Theme::FONT_XS, Theme::WARNING);
    wl->addLayout(ui::wrapped_label_row(warn, 580));
    inner->addWidget(warn_box);
}

QString TreatiseTab::status_text() const { return _status->text(); }
QString TreatiseTab::progress_text() const { return _progress->text(); }

QCheckBox* TreatiseTab::item_box(const std::string& key) const {
    auto it = _items.find(key);
    return it == _items.end() ? nullptr : it->second;
}

void TreatiseTab::_set_status(const QString& text) { _status->setText(text); }

void TreatiseTab::_set_loading(bool on) {
    _loading = on;
    _load_bar->setVisible(on);
}

void TreatiseTab::_set_source(std::string text, std::vector<ChatMessage> messages) {
    _full_text = std::move(text);
    _chat_messages = std::move(messages);
}

void TreatiseTab::load_file() {
    const QString path = _session.prompts.open_path(
        _session.dialog_parent(), QStringLiteral("Load Source Material"),
        QStringLiteral(
            "All Supported (*.txt *.html *.htm *.epub *.pdf *.docx *.odt *.json *.jsonl *.md);;Text Files "
            "(*.txt "
            "*.md);;HTML (*.html *.htm);;EPUB (*.epub);;PDF (*.pdf);;Word / OpenDocument (*.docx *.odt);;"
            "JSON/JSONL (*.json *.jsonl);;All Files (*)"));
    if (!path.isEmpty()) load_path(path);
}

void TreatiseTab::load_path(const QString& path) {
    if (_loading) return;
    const std::string name = s(QFileInfo(path).fileName());
    _set_loading(true);
    _set_status(QStringLiteral("⏳ Loading %1...").arg(q(name)));
    const std::filesystem::path file(s(path));
    run_async(
        this,
        [file, name] {
            LoadOut out;
            auto doc = load_document(file);
            if (!doc) {
                out.error = doc.error();
                return out;
            }
            out.warning = doc->warning;
            out.blank = is_blank(doc->text);
            out.preview = preview_text(doc->text);
            out.words = count_words(doc->text);
            out.status = "Loaded: " + name + " - " + format_thousands(out.words) + " words, " +
                         format_thousands(codepoint_count(doc->text)) + " chars";
            out.text = std::move(doc->text);
            out.messages = std::move(doc->messages);
            return out;
        },
        [this, name](LoadOut out) {
            _set_loading(false);
            if (!out.error.empty()) {
                _set_status(QStringLiteral("⚠ Error: ") + q(utf8_prefix(out.error, 60)));
                STATUS_LOG().error("Treatise load error: " + out.error);
            } else if (out.blank) {
                _set_status(QStringLiteral("⚠ File was empty or unreadable"));
            } else {
                _preview->set(q(out.preview));
                _set_status(q(out.status));
                STATUS_LOG().info("Treatise loaded: " + name + " (" + std::to_string(out.words) + " words)");
                _set_source(std::move(out.text), std::move(out.messages));
            }
            Q_EMIT load_finished();
        });
}

void TreatiseTab::paste_source() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) {
        _set_status(QStringLiteral("⚠ Nothing in clipboard"));
        return;
    }
    _preview->set(text);
    std::string source = s(text);
    ChatParseResult parsed = parse_chat_log(source);
    if (parsed.messages.size() > 2) {
        _set_status(QStringLiteral("Pasted chat: ~%1 messages").arg(parsed.messages.size()));
        _set_source(std::move(source), std::move(parsed.messages));
    } else {
        _set_status(QStringLiteral("Pasted: ") + q(format_thousands(count_words(source))) +
                    QStringLiteral(" words"));
        _set_source(std::move(source), {});
    }
}

void TreatiseTab::load_chat() {
    const QString path =
        _session.prompts.open_path(_session.dialog_parent(), QStringLiteral("Load SillyTavern Chat"),
                                   QStringLiteral("Chat Files (*.json *.jsonl *.txt);;JSON (*.json);;"
                                                  "JSONL (*.jsonl)"));
    if (!path.isEmpty()) load_chat_path(path);
}

void TreatiseTab::load_chat_path(const QString& path) {
    if (_loading) return;
    _set_loading(true);
    _set_status(QStringLiteral("⏳ Loading %1...").arg(QFileInfo(path).fileName()));
    const std::filesystem::path file(s(path));
    run_async(
        this,
        [file] {
            LoadOut out;
            auto raw = read_file(file, CHAT_FILE_LIMIT);
            if (!raw) {
                out.error = raw.error();
                return out;
            }
            ChatParseResult parsed = parse_chat_log(make_valid_utf8(*raw));
            out.text = messages_as_text(parsed.messages);
            out.preview = utf8_prefix(out.text, PREVIEW_CHARS);
            out.messages = std::move(parsed.messages);
            return out;
        },
        [this](LoadOut out) {
            _set_loading(false);
            if (!out.error.empty()) {
                _set_status(QStringLiteral("❌ Failed to load: ") + q(out.error));
            } else {
                _preview->set(q(out.preview));
                _set_status(QStringLiteral("Loaded chat: %1 messages").arg(out.messages.size()));
                const std::vector<std::string> names = extract_character_names(out.messages);
                if (!names.empty()) _focus->set_value(q(names.front()));
                _set_source(std::move(out.text), std::move(out.messages));
            }
            Q_EMIT load_finished();
        });
}

void TreatiseTab::analyze() {
    if (_session._check_safe_mode(QStringLiteral("Treatise Analysis"))) return;
    // A refusal is said beside the Analyze button's tab status and on the
    // status bar, where the user looks after the click.
    auto refuse = [this](const QString& text) {
        _set_status(text);
        _session.set_status(text);
    };
    if (_running) {
        refuse(QStringLiteral("⏳ An analysis is already running"));
        return;
    }
    const std::string box = trim(s(_preview->get()));
    if (box.empty()) {
        refuse(QStringLiteral("⚠ No content to analyze - load or paste something first"));
        return;
    }
    std::vector<std::string> keys;
    for (const TreatiseItem& item : TREATISE_ITEMS)
        if (_items.at(item.key)->isChecked()) keys.emplace_back(item.key);
    if (keys.empty()) {
        refuse(QStringLiteral("⚠ Check at least one extraction criteria"));
        return;
    }
    const ai::SummarizeOptions o = _session.editor_ai_settings().options;
    if (o.api_key.empty() || o.model.empty()) {
        refuse(QStringLiteral("⚠ Configure AI first (left panel)"));
        return;
    }
    // The kept text of the last load or paste; the box itself only when
    // nothing was loaded (typed-in writing).
    std::string source = _full_text ? *_full_text : s(_preview->get());
    TreatiseJob job;
    job.item_keys = keys;
    job.target = treatise_target(s(_focus->get_value()));
    job.material = treatise_material(source, _chat_messages);
    job.api_format = o.api_format;
    job.api_key = o.api_key;
    job.model = o.model;
    job.base_url = o.base_url;
    job.on_success = o.on_success;
    job.on_failure = o.on_failure;
    const bool wants_section = std::find(keys.begin(), keys.end(), "message_range") != keys.end();
    const std::string start = s(_start->get_value()), end = s(_end->get_value());

    const std::size_t total = keys.size();
    _running = true;
    _stop_flag = std::make_shared<std::atomic<bool>>(false);
    _stop->set_disabled(false);
    _stop->show();
    _progress->setText(QStringLiteral("0/%1 items").arg(total));
    const QString started = QStringLiteral("⏳ Analyzing %1 criteria...").arg(total);
    _set_status(started);
    _session.set_status(started);
    _session.save_config();

    auto created = std::make_shared<std::size_t>(0);
    auto done = std::make_shared<std::size_t>(0);
    QPointer<QObject> guard(this);
    run_async(
        this,
        [job = std::move(job), source = std::move(source), wants_section, start, end, stop = _stop_flag,
         guard, created, done, total, this]() mutable {
            if (wants_section) job.section = treatise_section(source, start, end);
            source.clear();
            run_treatise(
                job,
                [&](TreatiseItemResult r) {
                    // An item's entries join the lorebook on the user-interface
                    // thread as soon as its answer is read, as one undo step.
                    post_to_ui(guard, [this, r = std::move(r), created, done, total]() mutable {
                        if (!r.entries.empty())
                            _session.document().change(q("Treatise " + r.key), [&](LorebookState& lore) {
                                for (Entry& e : r.entries)
                                    add_entry(lore.entries, lore.next_uid, std::move(e));
                            });
                        *created += r.entries.size();
                        if (r.error) {
                            const QString text = QStringLiteral("❌ ") + q(*r.error);
                            _set_status(text);
                            _session.set_status(text);
                            STATUS_LOG().error("Treatise " + r.key + " failed: " + *r.error);
                        }
                        ++*done;
                        _progress->setText(QStringLiteral("%1/%2 items").arg(*done).arg(total));
                    });
                },
                stop.get());
        },
        [this, created, done, total, stop = _stop_flag] {
            // Creations posted before this step arrive first (one queue).
            QTimer::singleShot(100, this, [this, created, done, total, stopped = stop->load()] {
                _finish_analysis(*created, *done, total, stopped);
            });
        });
}

void TreatiseTab::stop_analysis() {
    if (!_running || !_stop_flag) return;
    _stop_flag->store(true);
    _stop->set_disabled(true);
    _set_status(QStringLiteral("⏹ Stopping after the current request..."));
}

void TreatiseTab::_finish_analysis(std::size_t created, std::size_t done, std::size_t total, bool stopped) {
    QString text =
        QStringLiteral("✅ Created %1 entries from treatise → edit them in Editor tab").arg(created);
    if (stopped && done < total)
        text = QStringLiteral(
                   "⏹ Stopped after %1/%2 items - created %3 entries from treatise → edit them in Editor "
                   "tab")
                   .arg(done)
                   .arg(total)
                   .arg(created);
    _set_status(text);
    _session.set_status(text);
    STATUS_LOG().success(s(text));
    _running = false;
    _stop->hide();
    Q_EMIT analysis_finished();
}

}  // namespace tw::app
