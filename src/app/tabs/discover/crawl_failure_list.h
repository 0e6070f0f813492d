#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "core/crawler/crawl_entries.h"

class QListWidget;
class QPushButton;

namespace tw::app {

// The pages a crawl could not fetch, one row each ("Title — reason"), and the
// button that crawls them again ("🔁 Retry failed pages (N)"). Hidden while
// there are none; both take the keyboard focus.
class CrawlFailureList : public QWidget {
    Q_OBJECT

public:
    CrawlFailureList(QWidget* parent, std::function<void()> on_retry);

    // Shows these rows (hides the whole list when there are none).
    void show_failures(const std::vector<crawler::CrawlFailure>& failures);
    // Off while a discovery or crawl runs.
    void set_retry_enabled(bool enabled);

    QListWidget* list() const { return _list; }
    QPushButton* retry_button() const { return _retry; }

private:
    QListWidget* _list = nullptr;
    QPushButton* _retry = nullptr;
};

}  // namespace tw::app
