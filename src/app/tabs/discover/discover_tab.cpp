#include "app/tabs/discover/discover_tab.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/tabs/discover/crawl_failure_list.h"
#include "app/tabs/discover/page_list_model.h"
#include "app/tabs/discover/post_crawl_reminder.h"
#include "app/tabs/discover/progress_mailbox.h"
#include "app/tabs/discover/recrawl_choice.h"
#include "core/crawler/crawl_entries.h"
#include "core/crawler/http_access.h"
#include "core/crawler/page_fetch.h"
#include "core/crawler/text_utils.h"
#include "core/editor/editor_rows.h"
#include "core/helpers/logs.h"
#include "core/util/clock.h"
#include "core/util/utf8.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/emoji_check_box.h"
#include "widgets/filter_search_bar.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/outline_button.h"
#include "widgets/theme.h"
#include "widgets/themed_progress_bar.h"

namespace tw::app {

using crawler::DiscoveredPage;
using ui::Theme;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QSpinBox* spin(QWidget* parent, int lo, int hi, int step, int value, int chars) {
    auto* s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    s->setValue(value);
    s->setFont(Theme::FONT_SM);
    s->setMinimumWidth(s->fontMetrics().horizontalAdvance(QString(chars + 1, QLatin1Char('0'))) + 28);
    s->setStyleSheet(QStringLiteral("QSpinBox { background: %1; color: %2; border: 1px solid %3; }")
                         .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG), Theme::hex(Theme::BORDER)));
    return s;
}

// "1m 05s" / "12s".
QString duration_text(double seconds) {
    const long long s = static_cast<long long>(seconds + 0.5);
    if (s >= 60) return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1s").arg(s);
}

}  // namespace

DiscoverTab::DiscoverTab(AppSession& session, QWidget* parent) : QFrame(parent), _session(session) {
    setObjectName(QStringLiteral("tabFrame_discover"));
    setStyleSheet(QStringLiteral("DiscoverTab { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    col->addWidget(ui::named(ui::text_label(this, QStringLiteral("🔍 Discover Wiki Pages"),
                                            Theme::ui_font(11, true), Theme::ACCENT),
                             QStringLiteral("discoverHeading")));
    col->addWidget(
        ui::text_label(this, QStringLiteral("Wiki URL or Category"), Theme::FONT_SM, Theme::FG_DIM));

    auto* address_row = new QHBoxLayout();
    _address = new ui::FlatEntry(
        this, QStringLiteral("https://yourwiki.fandom.com/wiki/Category:Characters  or  Portal:PageName"));
    _address->setObjectName(QStringLiteral("discoverAddress"));
    _address->setMinimumWidth(_address->fontMetrics().averageCharWidth() * 30);
    connect(_address, &QLineEdit::returnPressed, this, [this] { discover_pages(); });
    address_row->addWidget(_address, 1);
    _discover_button = new ui::FlatButton(
        this, QStringLiteral("🔍 Discover"), [this] { discover_pages(); }, true, 120, 34);
    _discover_button->setObjectName(QStringLiteral("discoverButton"));
    address_row->addWidget(_discover_button);
    col->addLayout(address_row);

    auto* options = new QHBoxLayout();
    options->setSpacing(6);
    options->addWidget(ui::named(ui::text_label(this, QStringLiteral("Depth:"), Theme::FONT_SM, Theme::FG),
                                 QStringLiteral("discoverDepthLabel")));
    _depth = spin(this, 0, 5, 1, 1, 4);
    options->addWidget(_depth);
    options->addSpacing(8);
    options->addWidget(
        ui::named(ui::text_label(this, QStringLiteral("Max pages:"), Theme::FONT_SM, Theme::FG),
                  QStringLiteral("discoverMaxPagesLabel")));
    _max_pages = spin(this, 10, 10000, 50, 100, 6);
    options->addWidget(_max_pages);
    options->addSpacing(8);
    options->addWidget(
        ui::named(ui::text_label(this, QStringLiteral("Delay (s):"), Theme::FONT_SM, Theme::FG),
                  QStringLiteral("discoverDelayLabel")));
    _delay = new QSlider(Qt::Horizontal, this);
    _delay->setRange(2, 30);
    _delay->setValue(10);
    _delay->setFixedWidth(80);
    options->addWidget(_delay);
    _delay_value = ui::text_label(this, QStringLiteral("1.0"), Theme::FONT_SM, Theme::FG);
    _delay_value->setMinimumWidth(_delay_value->fontMetrics().horizontalAdvance(QStringLiteral("3.0 ")));
    connect(_delay, &QSlider::valueChanged, this,
            [this](int v) { _delay_value->setText(QString::number(v / 10.0, 'f', 1)); });
    options->addWidget(_delay_value);
    options->addSpacing(8);
    _parallel = new ui::EmojiCheckBox(QStringLiteral("⚡ Parallel"), this);
    _parallel->setObjectName(QStringLiteral("discoverParallel"));
    _parallel->setFont(Theme::FONT_SM);
    _parallel->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hex(Theme::WARNING)));
    options->addWidget(_parallel);
    options->addWidget(ui::text_label(this, QStringLiteral("Workers:"), Theme::FONT_SM, Theme::FG));
    _workers = spin(this, 2, 8, 1, 3, 3);
    _workers->setObjectName(QStringLiteral("discoverWorkers"));
    options->addWidget(_workers);
    options->addStretch(1);
    col->addLayout(options);

    // The panes join the splitter empty and are filled afterwards: the
    // splitter measures its panes whenever one joins or the sizes are set,
    // and filled panes measured before they are styled are measured again
    // once shown.
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setHandleWidth(8);
    split->setChildrenCollapsible(false);
    auto* left = new QWidget(split);
    left->setMinimumWidth(300);
    auto* right = new QWidget(split);
    right->setMinimumWidth(260);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({350, 500});
    _build_left(left);
    _build_right(right);
    col->addWidget(split, 1);

    // The crawl row: status and cost on the left, progress and Stop while a
    // job runs, the two crawl buttons on the right.
    auto* crawl_row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    _crawl_status = ui::text_label(this, QString(), Theme::FONT_SM, Theme::FG_DIM);
    _cost_label = ui::text_label(this, QString(), Theme::FONT_XS, Theme::SUCCESS);
    texts->addWidget(_crawl_status);
    texts->addWidget(_cost_label);
    crawl_row->addLayout(texts, 1);
    _progress = new ui::ThemedProgressBar(this, 220, 24);
    _progress->setMinimumWidth(140);
    _progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _progress->hide();
    crawl_row->addWidget(_progress, 1);
    _stop_button = new ui::FlatButton(
        this, QStringLiteral("⏹ Stop"), [this] { stop(); }, false, 90, 38);
    _stop_button->hide();
    crawl_row->addWidget(_stop_button);
    _crawl_button = new ui::FlatButton(
        this, QStringLiteral("🚀 Crawl Selected → Editor"), [this] { crawl_selected(); }, true, 240, 38);
    _crawl_button->setObjectName(QStringLiteral("discoverCrawlButton"));
    crawl_row->addWidget(_crawl_button);
    crawl_row->addWidget(
        ui::named(new ui::FlatButton(
                      this, QStringLiteral("💰 Est. Cost"), [this] { _show_cost_estimate(); }, false, 110, 38),
                  QStringLiteral("discoverCostButton")));
    col->addLayout(crawl_row);
    // The pages the last crawl could not fetch, shown once it ends.
    _failure_list = new CrawlFailureList(this, [this] { retry_failed_pages(); });
    col->addWidget(_failure_list);

    _preview_timer = new QTimer(this);
    _preview_timer->setSingleShot(true);
    // Moving through the list with the keys loads only the row it stops on.
    _preview_timer->setInterval(120);
    connect(_preview_timer, &QTimer::timeout, this, [this] { _load_preview(); });
}

DiscoverTab::~DiscoverTab() {
    if (_cancel) _cancel->cancel();
}

void DiscoverTab::_build_left(QWidget* left) {
    auto* col = new QVBoxLayout(left);
    col->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout();
    header->addWidget(ui::text_label(left, QStringLiteral("Pages Found"), Theme::FONT_BOLD, Theme::FG));
    _count_label = ui::text_label(left, QStringLiteral("(0)"), Theme::FONT_SM, Theme::FG_DIM);
    header->addWidget(_count_label);
    header->addStretch(1);
    header->addWidget(ui::named(new ui::OutlineButton(left, QStringLiteral("All"), [this] { _select_all(); }),
                                QStringLiteral("discoverSelectAll")));
    header->addWidget(
        ui::named(new ui::OutlineButton(left, QStringLiteral("None"), [this] { _select_none(); }),
                  QStringLiteral("discoverSelectNone")));
    header->addWidget(ui::named(
        new ui::OutlineButton(left, QStringLiteral("🗑 Delete"), [this] { _delete_selected_pages(); }),
        QStringLiteral("discoverDeletePages")));
    col->addLayout(header);

    QStringList filters, sorts;
    for (const char* f : crawler::PAGE_FILTERS) filters << QString::fromUtf8(f);
    for (const char* s : crawler::PAGE_SORTS) sorts << QString::fromUtf8(s);
    _search_bar = new ui::FilterSearchBar(
        left, [this] { _refresh_page_list(); }, true, filters, sorts);
    col->addWidget(_search_bar);

    _model = new PageListModel(_pages, this);
    _tree = new QTreeView(left);
    _tree->setObjectName(QStringLiteral("discoverPageList"));
    _tree->setModel(_model);
    _tree->setHeaderHidden(true);
    _tree->setRootIsDecorated(false);
    _tree->setUniformRowHeights(true);  // lays out the visible rows only
    _tree->setSelectionMode(QAbstractItemView::SingleSelection);
    _tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _tree->setFont(Theme::FONT);
    _tree->header()->setStretchLastSection(true);
    _tree->header()->setSectionResizeMode(QHeaderView::Fixed);
    _tree->setColumnWidth(0, 30);
    _tree->setColumnWidth(1, 28);
    _tree->setMinimumHeight(_tree->fontMetrics().height() * 6);
    _tree->installEventFilter(this);
    // A press on the tick flips it; a press elsewhere on the row only
    // selects the page for its preview and keeps its tick.
    connect(_tree, &QTreeView::pressed, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.column() == 0) _on_tree_click(index.row());
    });
    connect(_tree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) _on_tree_select(current.row());
            });
    col->addWidget(_tree, 1);
}

void DiscoverTab::_build_right(QWidget* right) {
    auto* col = new QVBoxLayout(right);
    col->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout();
    header->addWidget(ui::text_label(right, QStringLiteral("Preview"), Theme::FONT_BOLD, Theme::FG));
    header->addStretch(1);
    header->addWidget(ui::named(new ui::FlatButton(
                                    right, QStringLiteral("🌐 Open in Browser"),
                                    [this] { _open_preview_in_browser(); }, false, 160, 26),
                                QStringLiteral("discoverOpenInBrowser")));
    col->addLayout(header);
    _preview_title =
        ui::text_label(right, QStringLiteral("Select a page"), Theme::FONT_SM_BOLD, Theme::ACCENT);
    _preview_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long title is elided by the layout rather than widening the pane.
    _preview_title->setMinimumWidth(1);
    _preview_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(_preview_title);
    _preview = new ui::DarkScrolledText(right, 15, Theme::FONT, {}, {}, QPlainTextEdit::WidgetWidth, true);
    _preview->setObjectName(QStringLiteral("discoverPreview"));
    _preview->text()->setMinimumHeight(_preview->fontMetrics().height() * 4);
    col->addWidget(_preview, 1);
}

bool DiscoverTab::eventFilter(QObject* watched, QEvent* event) {
    // Space ticks the current row, as a click does.
    if (watched == _tree && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        if (_tree->currentIndex().isValid()) _on_tree_click(_tree->currentIndex().row());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

PostCrawlReminder* DiscoverTab::reminder() const { return _reminder.data(); }

double DiscoverTab::delay_seconds() const { return delay_override.value_or(_delay->value() / 10.0); }

// --- page list ---------------------------------------------------------------

void DiscoverTab::set_discovered_pages(std::vector<DiscoveredPage> pages) {
    _pages = std::move(pages);
    _lower_titles.clear();
    _lower_titles.reserve(_pages.size());
    for (const auto& p : _pages) _lower_titles.push_back(utf8_lower(p.title));
    _preview_page.reset();
    _clear_preview();
    _refresh_page_list();
}

// A page of an earlier list must not stay in the preview.
void DiscoverTab::_clear_preview() {
    ++_preview_generation;  // an answer still on its way is now stale
    _preview_timer->stop();
    _preview_title->setText(QStringLiteral("Select a page"));
    _preview->set(QString());
}

void DiscoverTab::_refresh_page_list() {
    crawler::PageListQuery query;
    query.search = _search_bar->get_search().toStdString();
    query.filter = _search_bar->get_filter().toStdString();
    query.sort = _search_bar->get_sort().toStdString();
    _model->set_rows(crawler::page_list_rows(_pages, query, _lower_titles));
    _count_label->setText(q(crawler::page_count_label(_pages)));
    // Keep the previewed page selected when it is still listed
    // (_on_tree_select does not load it again).
    if (_preview_page) {
        const auto& rows = _model->rows();
        const auto it = std::find(rows.begin(), rows.end(), *_preview_page);
        if (it != rows.end()) {
            const QModelIndex index = _model->index(static_cast<int>(it - rows.begin()), 0);
            _tree->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
}

void DiscoverTab::_on_tree_click(int row) {
    const std::size_t i = _model->page_index(row);
    if (i >= _pages.size()) return;
    const std::string title = _pages[i].title;
    for (auto& p : _pages) {
        if (p.title == title) {
            p.selected = !p.selected;
            break;
        }
    }
    _refresh_page_list();
}

void DiscoverTab::_select_all() {
    for (std::size_t i : _model->rows()) _pages[i].selected = true;
    _refresh_page_list();
}

void DiscoverTab::_select_none() {
    for (auto& p : _pages) p.selected = false;
    _refresh_page_list();
}

void DiscoverTab::_delete_selected_pages() {
    std::vector<DiscoveredPage> kept;
    std::vector<std::string> lower;
    std::optional<std::size_t> preview;
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        if (_pages[i].selected) continue;
        if (_preview_page == i) preview = kept.size();
        kept.push_back(std::move(_pages[i]));
        lower.push_back(std::move(_lower_titles[i]));
    }
    const std::size_t removed = _pages.size() - kept.size();
    _pages = std::move(kept);
    _lower_titles = std::move(lower);
    if (_preview_page && !preview) _clear_preview();
    _preview_page = preview;
    _refresh_page_list();
    _session.set_status(QStringLiteral("🗑️ Removed %1 pages").arg(removed));
}

// --- address and preview ---------------------------------------------------------

std::optional<std::string> DiscoverTab::_get_wiki_base_url() {
    const std::string text = trim(_address->get_value().toStdString());
    if (crawler::is_full_url(text)) _session._last_wiki_base = crawler::wiki_root(text);
    return _session._last_wiki_base;
}

void DiscoverTab::_on_tree_select(int row) {
    const std::size_t i = _model->page_index(row);
    if (i >= _pages.size() || _preview_page == i) return;
    _preview_page = i;
    const QString title = q(_pages[i].title);
    if (!_session.live_preview_var) {
        _preview_title->setText(QStringLiteral("📄 ") + title);
        _preview->set(QStringLiteral("(Live preview disabled - use 🌐 Open in Browser)"));
        return;
    }
    _preview_title->setText(QStringLiteral("Loading ") + title + QStringLiteral("..."));
    ++_preview_generation;  // an answer still on its way is now stale
    _preview_timer->start();
}

void DiscoverTab::_load_preview() {
    if (!_preview_page || *_preview_page >= _pages.size()) return;
    const std::string title = _pages[*_preview_page].title;
    const auto root = _get_wiki_base_url();
    if (!root) {
        _preview_title->setText(QStringLiteral("❌ No wiki base URL"));
        return;
    }
    _preview->set(QStringLiteral("Loading..."));
    const int generation = ++_preview_generation;
    const std::string url = crawler::page_address(*root, title);
    run_async(
        this,
        [url] {
            // Cut on the worker: the box never gets more than the limit.
            std::optional<std::string> text = crawler::safe_fetch_page(url, 0.0);
            if (text && !text->empty()) text = crawler::preview_text(*text);
            return text;
        },
        [this, generation, title](std::optional<std::string> text) {
            if (generation != _preview_generation) return;  // a newer selection wins
            if (text && !text->empty()) {
                _preview->set(q(*text));
                _preview_title->setText(QStringLiteral("📄 ") + q(title));
            } else {
                _preview->set(QStringLiteral("Could not load preview"));
                _preview_title->setText(QStringLiteral("❌ ") + q(title));
            }
        });
}

void DiscoverTab::_open_preview_in_browser() {
    if (!_preview_page || *_preview_page >= _pages.size()) {
        _session.set_status(QStringLiteral("⚠ Select a page first"));
        return;
    }
    const auto root = _get_wiki_base_url();
    if (!root) {
        _session.set_status(QStringLiteral(
            "⚠ Enter a full wiki URL first (e.g. https://yourwiki.fandom.com/wiki/Page_Name)"));
        return;
    }
    const std::string& title = _pages[*_preview_page].title;
    const QUrl url(q(crawler::page_address(*root, title)));
    // Only web addresses are ever handed to the desktop.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return;
    QDesktopServices::openUrl(url);
    _session.set_status(QStringLiteral("🌐 Opened %1 in browser").arg(q(title)));
}

// --- jobs ------------------------------------------------------------------------------

bool DiscoverTab::_begin_job() {
    if (_cancel) {
        _session.set_status(
            QStringLiteral("⚠ A discovery or crawl is already running - wait for it or press ⏹ Stop"));
        return false;
    }
    _cancel = std::make_shared<crawler::CancelToken>();
    _job_started = std::chrono::steady_clock::now();
    _progress->set_progress(0.0, QStringLiteral("Starting..."));
    _progress->show();
    _stop_button->show();
    _discover_button->set_disabled(true);
    _crawl_button->set_disabled(true);
    _failure_list->set_retry_enabled(false);
    return true;
}

void DiscoverTab::_end_job() {
    _cancel.reset();
    _progress->hide();
    _progress->reset();
    _stop_button->hide();
    _discover_button->set_disabled(false);
    _crawl_button->set_disabled(false);
    _failure_list->set_retry_enabled(true);
}

void DiscoverTab::stop() {
    if (!_cancel || _cancel->cancelled()) return;
    _cancel->cancel();
    _session.set_status(QStringLiteral("⏹ Stopping..."));
}

void DiscoverTab::_show_progress(std::size_t done, std::size_t total) {
    if (!_cancel || total == 0) return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - _job_started).count();
    QString caption = QStringLiteral("%1 / %2").arg(done).arg(total);
    if (done > 0 && done < total)
        caption += QStringLiteral("  ·  ~%1 left").arg(duration_text(elapsed / done * (total - done)));
    _progress->set_progress(static_cast<double>(done) / total, caption);
}

void DiscoverTab::discover_pages() {
    if (_session._check_safe_mode(QStringLiteral("Discover"))) return;
    if (_cancel) {
        _begin_job();  // says why nothing starts
        return;
    }
    const auto resolved =
        crawler::resolve_discover_address(_address->get_value().toStdString(), _session._last_wiki_base);
    if (!resolved) {
        _session.set_status(q(resolved.error()));
        return;
    }
    if (!resolved->log_line.empty()) {
        STATUS_LOG().info(resolved->log_line);
        _address->set_value(q(resolved->address));
    }
    if (!_begin_job()) return;
    _session._last_wiki_base = resolved->root;
    _session.set_status(QStringLiteral("⏳ Discovering pages..."));
    STATUS_LOG().info("Discovering pages from " + resolved->address);

    const std::string address = resolved->address;
    const int depth = _depth->value();
    const int max_pages = _max_pages->value();
    auto cancel = _cancel;
    auto mailbox = std::make_shared<ProgressMailbox>(
        this, 0, [this](const std::string& status, std::size_t done, std::size_t total) {
            if (!status.empty()) _session.set_status(q(status));
            _show_progress(done, total);
        });
    const crawler::EngineCallbacks cb = mailbox->callbacks();
    run_async(
        this,
        [address, depth, max_pages, cb, cancel] {
            return crawler::run_discovery(address, depth, max_pages, cb, cancel.get());
        },
        [this, mailbox, cancel](Result<crawler::Discovery> result) {
            mailbox->flush();
            const bool stopped = cancel->cancelled();
            _end_job();
            if (!result) {
                _session.set_status(q(result.error()));
                return;
            }
            if (result->pages.empty()) {
                set_discovered_pages({});
                _session.set_status(QStringLiteral("⚠ No pages found at that address"));
                return;
            }
            const int limit = result->limit;
            const std::optional<long long> total = result->known_total;
            set_discovered_pages(std::move(result->pages));
            QString status = q(crawler::discovery_done_status(_pages, limit, total));
            if (stopped) status = QStringLiteral("⏹ Discovery stopped - ") + status.mid(2);
            _session.set_status(status);
        });
}

void DiscoverTab::crawl_selected() {
    if (_session._check_safe_mode(QStringLiteral("Crawl"))) return;
    if (_cancel) {
        _begin_job();  // says why nothing starts
        return;
    }
    std::vector<DiscoveredPage> ticked;
    for (const auto& p : _pages)
        if (p.selected) ticked.push_back(p);
    if (ticked.empty()) {
        _session.set_status(QStringLiteral("⚠ No pages selected"));
        return;
    }
    const crawler::CrawlFilters filters = _session.crawl_filters;
    int dropped = 0;
    ticked = crawler::pages_passing_title_filters(ticked, filters, dropped);
    if (dropped > 0) STATUS_LOG().info("Regex filters skipped " + std::to_string(dropped) + " pages");
    if (ticked.empty()) {
        _session.set_status(QStringLiteral("⚠ All selected pages were filtered out by regex rules"));
        return;
    }
    const auto root = _get_wiki_base_url();
    if (!root) {
        _session.set_status(QStringLiteral("⚠ Enter a full wiki URL first"));
        return;
    }
    _start_crawl(std::move(ticked), *root,
                 crawler::crawl_extraction_method(trim(_address->get_value().toStdString())), dropped, false);
}

void DiscoverTab::retry_failed_pages() {
    if (_session._check_safe_mode(QStringLiteral("Crawl"))) return;
    if (_cancel) {
        _begin_job();  // says why nothing starts
        return;
    }
    if (_failures.empty()) return;
    // The failed pages of one crawl share its wiki.
    _start_crawl(crawler::retry_pages(_failures), crawler::wiki_root(_failures.front().url), _failures_method,
                 0, true);
}

void DiscoverTab::_start_crawl(std::vector<DiscoveredPage> pages, const std::string& root,
                               const std::string& method, int dropped, bool retry) {
    const crawler::CrawlFilters filters = _session.crawl_filters;
    auto updates = std::make_shared<crawler::RecrawlUpdates>();
    if (!choose_recrawl(_session, this, root, pages, *updates)) return;
    const std::size_t n = pages.size();
    if (!_begin_job()) return;
    _session.set_status(QStringLiteral("⏳ Crawling %1 pages...").arg(n));
    STATUS_LOG().info("Starting crawl of " + std::to_string(n) + " pages");

    crawler::CrawlRequest request;
    request.pages = std::move(pages);
    request.wiki_root = root;
    request.delay = delay_seconds();
    request.parallel = _parallel->isChecked();
    request.workers = _workers->value();
    const bool parallel = request.parallel;

    auto cancel = _cancel;
    auto mailbox = std::make_shared<ProgressMailbox>(
        this, n, [this](const std::string& status, std::size_t done, std::size_t total) {
            if (!status.empty()) _crawl_status->setText(q(status));
            _show_progress(done, total);
        });
    const crawler::EngineCallbacks cb = mailbox->callbacks();
    // The crawled pages join the lorebook as they come, in page order, so
    // the editor lists them during the crawl. They are one undo step, taken
    // when the first page lands: an entry edited meanwhile keeps its own
    // step, and the crawl goes on in a step of its own after it.
    _crawl_summary = std::make_shared<crawler::CrawlSummary>();
    _crawl_summary->skipped = dropped;
    _crawl_step = LoreDocument::Step{};
    const QPointer<QObject> guard(this);
    const QString label = retry ? QStringLiteral("Retry of %1 failed pages").arg(n)
                                : QStringLiteral("Crawl of %1 pages").arg(n);
    auto summary = _crawl_summary;
    _crawl_updated = 0;
    crawler::OutcomesReady ready = [guard, summary, label,
                                    updates](std::vector<crawler::CrawledPage> outcomes) {
        post_to_ui(guard, [guard, summary, label, updates, outcomes = std::move(outcomes)]() mutable {
            auto* tab = static_cast<DiscoverTab*>(guard.data());
            tab->_session.document().change(
                label,
                [&](LorebookState& lore) {
                    tab->_crawl_updated += crawler::update_recrawled_entries(outcomes, lore, *updates,
                                                                             *summary, iso_now(), log_at);
                    crawler::add_crawled_pages(outcomes, lore.entries, lore.next_uid, *summary, log_at);
                },
                tab->_crawl_step);
        });
    };
    run_async(
        this,
        [request, filters, method, cb, cancel, mailbox, ready] {
            return crawler::crawl_into_outcomes(
                request, filters, method, cb, *cancel,
                crawler::stoppable_fetcher(*cancel, [mailbox] { mailbox->page_done(); }), ready);
        },
        [this, mailbox, cancel, n, parallel, method, retry](std::vector<crawler::CrawledPage>) {
            // The pages posted before this have joined the lorebook (one queue).
            mailbox->flush();
            const bool stopped = cancel->cancelled();
            _end_job();
            const crawler::CrawlSummary summary = *std::exchange(_crawl_summary, nullptr);
            // A retry keeps the rows that failed again (or were never
            // started); any other crawl lists its own failures.
            _failures = retry ? crawler::failures_after_retry(_failures, summary) : summary.failures;
            _failures_method = method;
            _failure_list->show_failures(_failures);
            if (stopped) {
                _session.set_status(QStringLiteral("⏹ Crawl stopped: %1 crawled, %2 failed, %3 skipped")
                                        .arg(summary.crawled)
                                        .arg(summary.failed)
                                        .arg(summary.skipped));
                _crawl_status->setText(QStringLiteral("Stopped"));
                STATUS_LOG().info(_session.status_var().toStdString());
                return;
            }
            // The check mark only for a crawl in which nothing failed; a
            // crawl that added nothing says so and congratulates nobody.
            const bool nothing = summary.crawled == 0 && _crawl_updated == 0;
            const QString mark = summary.failed == 0 && !nothing ? QStringLiteral("✅")
                                 : nothing && summary.failed > 0 ? QStringLiteral("❌")
                                                                 : QStringLiteral("⚠");
            QString status = QStringLiteral("%1 Crawled %2/%3 pages").arg(mark).arg(summary.crawled).arg(n);
            if (parallel) status += QStringLiteral(" ⚡");
            if (_crawl_updated > 0) status += QStringLiteral(" (%1 updated)").arg(_crawl_updated);
            if (summary.failed > 0)
                status += QStringLiteral(" (%1 failed — see the list below)").arg(summary.failed);
            if (summary.skipped > 0) status += QStringLiteral(" (%1 skipped)").arg(summary.skipped);
            _session.set_status(status);
            _crawl_status->setText(QStringLiteral("Done!"));
            _session._log_activity("crawl");
            _session._play_sound(QStringLiteral("complete"));
            if (!nothing) _show_post_crawl_reminder(summary.crawled);
        });
}

// --- cost and reminder ------------------------------------------------------------

void DiscoverTab::_show_cost_estimate() {
    const auto ticked = std::count_if(_pages.begin(), _pages.end(), [](const auto& p) { return p.selected; });
    if (ticked == 0) {
        _session.set_status(QStringLiteral("⚠ Select pages first to estimate cost"));
        return;
    }
    std::string model = _session.editor_ai_settings().options.model;
    if (trim(model).empty()) model = "gpt-4.1-mini";
    const auto est = crawler::estimate_crawl_cost(ticked, 2000, model);
    const QString cost = QString::number(est.estimated_cost, 'f', 4);
    const QString text =
        QStringLiteral(
            "📊 Cost Estimate for %1 pages:\n\nModel: %2\nInput tokens: ~%3\nOutput tokens: ~%4\n\n"
            "💰 Estimated cost: $%5\n\n(This is a rough estimate. Actual costs may vary.)")
            .arg(ticked)
            .arg(q(model), q(tw::with_thousands(est.input_tokens)), q(tw::with_thousands(est.output_tokens)),
                 cost);
    if (_session.prompts.tell)
        _session.prompts.tell(this, QStringLiteral("Cost Estimate"), text, QMessageBox::Information);
    _cost_label->setText(QStringLiteral("~$") + cost);
}

void DiscoverTab::_show_post_crawl_reminder(int count) {
    if (_session._crawl_reminder_off) return;
    if (_reminder) _reminder->deleteLater();
    QWidget* owner = _session.dialog_parent() ? _session.dialog_parent() : window();
    _reminder = new PostCrawlReminder(
        owner, count, _session.document().entries().size(),
        [this](PostCrawlReminder::Choice choice, bool dont_remind) {
            if (dont_remind) _session._crawl_reminder_off = true;
            if (choice == PostCrawlReminder::Choice::CrawlMore) {
                _address->set_value(QString());
                _address->setFocus();
                _session.set_status(QStringLiteral("🔗 Paste another URL to crawl more pages"));
            } else {
                _session.request_tab("editor");
            }
        });
    _reminder->setAttribute(Qt::WA_DeleteOnClose);
    _reminder->setWindowModality(Qt::WindowModal);
    ui::center_window(_reminder, owner, 680, 520);
    _reminder->open();
}

}  // namespace tw::app
