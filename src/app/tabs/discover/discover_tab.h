#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QString>

#include "app/session/lore_document.h"
#include "core/crawler/crawl_engine.h"
#include "core/crawler/crawl_entries.h"
#include "core/crawler/discovery.h"

class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;
class QTimer;
class QTreeView;

namespace tw::ui {
class DarkScrolledText;
class FilterSearchBar;
class FlatButton;
class FlatEntry;
class OutlineButton;
class ThemedProgressBar;
}  // namespace tw::ui

namespace tw::app {

class AppSession;
class CrawlFailureList;
class PageListModel;
class PostCrawlReminder;

// The Discover tab: a wiki address, the pages it leads to (a filtered,
// sorted, tickable list with a preview) and the crawl of the ticked pages
// into raw entries. Discovery, previews and the crawl run on workers; one
// discovery or crawl at a time, with a progress bar and a Stop button.
class DiscoverTab : public QFrame {
    Q_OBJECT

public:
    DiscoverTab(AppSession& session, QWidget* parent);
    ~DiscoverTab() override;

    // --- actions -------------------------------------------------------------
    void discover_pages();
    void crawl_selected();
    // Crawls the pages the last crawl could not fetch again, as a crawl of
    // its own (one undo step; pages already in the lorebook are asked about).
    void retry_failed_pages();
    // Ends the running discovery or crawl (what is done so far is kept).
    void stop();
    void _refresh_page_list();
    void _select_all();
    void _select_none();
    void _delete_selected_pages();
    void _open_preview_in_browser();
    void _show_cost_estimate();
    // Flips the tick of the page shown in `row` (the first page with its title).
    void _on_tree_click(int row);
    // Loads the preview of the page shown in `row`.
    void _on_tree_select(int row);
    std::optional<std::string> _get_wiki_base_url();
    void _show_post_crawl_reminder(int count);

    // --- state (user-interface thread) ---------------------------------------
    const std::vector<crawler::DiscoveredPage>& discovered_pages() const { return _pages; }
    void set_discovered_pages(std::vector<crawler::DiscoveredPage> pages);
    bool busy() const { return _cancel != nullptr; }

    // --- widgets (tests and the screenshot tools drive them) ----------------
    ui::FlatEntry* address_field() const { return _address; }
    QSpinBox* depth_spin() const { return _depth; }
    QSpinBox* max_pages_spin() const { return _max_pages; }
    QSlider* delay_scale() const { return _delay; }
    QCheckBox* parallel_box() const { return _parallel; }
    QSpinBox* workers_spin() const { return _workers; }
    QTreeView* page_view() const { return _tree; }
    PageListModel* page_model() const { return _model; }
    ui::FilterSearchBar* search_bar() const { return _search_bar; }
    QLabel* count_label() const { return _count_label; }
    QLabel* preview_title() const { return _preview_title; }
    ui::DarkScrolledText* preview() const { return _preview; }
    QLabel* crawl_status() const { return _crawl_status; }
    QLabel* cost_label() const { return _cost_label; }
    ui::ThemedProgressBar* progress_bar() const { return _progress; }
    ui::FlatButton* stop_button() const { return _stop_button; }
    ui::FlatButton* discover_button() const { return _discover_button; }
    ui::FlatButton* crawl_button() const { return _crawl_button; }
    CrawlFailureList* failure_list() const { return _failure_list; }
    PostCrawlReminder* reminder() const;
    // The crawl's delay in seconds: the scale's value, or the override.
    double delay_seconds() const;
    // A delay below the scale's range (benchmarks of the crawl's pacing).
    std::optional<double> delay_override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_left(QWidget* left);
    void _build_right(QWidget* right);
    // Starts a discovery or crawl's progress display; false (and a status)
    // when one is already running.
    bool _begin_job();
    void _end_job();
    void _show_progress(std::size_t done, std::size_t total);
    // The crawl of `pages` (a crawl of the ticked pages, or a retry of the
    // failed ones): asks about pages crawled before, then runs it.
    void _start_crawl(std::vector<crawler::DiscoveredPage> pages, const std::string& root,
                      const std::string& method, int dropped, bool retry);
    void _load_preview();
    void _clear_preview();

    AppSession& _session;
    std::vector<crawler::DiscoveredPage> _pages;
    std::vector<std::string> _lower_titles;
    PageListModel* _model = nullptr;

    ui::FlatEntry* _address = nullptr;
    ui::FlatButton* _discover_button = nullptr;
    QSpinBox* _depth = nullptr;
    QSpinBox* _max_pages = nullptr;
    QSlider* _delay = nullptr;
    QLabel* _delay_value = nullptr;
    QCheckBox* _parallel = nullptr;
    QSpinBox* _workers = nullptr;
    QLabel* _count_label = nullptr;
    ui::FilterSearchBar* _search_bar = nullptr;
    QTreeView* _tree = nullptr;
    QLabel* _preview_title = nullptr;
    ui::DarkScrolledText* _preview = nullptr;
    QLabel* _crawl_status = nullptr;
    // The running crawl's counts and the undo step its pages join.
    std::shared_ptr<crawler::CrawlSummary> _crawl_summary;
    LoreDocument::Step _crawl_step;
    std::size_t _crawl_updated = 0;  // entries the running crawl updated
    QLabel* _cost_label = nullptr;
    ui::ThemedProgressBar* _progress = nullptr;
    ui::FlatButton* _stop_button = nullptr;
    ui::FlatButton* _crawl_button = nullptr;
    QPointer<PostCrawlReminder> _reminder;
    // The pages the last crawl could not fetch, and that crawl's
    // extraction method (a retry's entries get the same).
    CrawlFailureList* _failure_list = nullptr;
    std::vector<crawler::CrawlFailure> _failures;
    std::string _failures_method;

    // The running discovery or crawl (null when none runs).
    std::shared_ptr<crawler::CancelToken> _cancel;
    std::chrono::steady_clock::time_point _job_started;
    // The page whose preview shows or loads, and the number of the newest
    // request: an older answer that arrives late is dropped.
    std::optional<std::size_t> _preview_page;
    int _preview_generation = 0;
    QTimer* _preview_timer = nullptr;
};

}  // namespace tw::app
