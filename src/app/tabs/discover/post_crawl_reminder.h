#pragma once

#include <cstddef>
#include <functional>

#include <QDialog>

class QCheckBox;

namespace tw::ui {
class FlatButton;
}

namespace tw::app {

// "Crawl Complete!": how many pages were crawled, a reminder to review the
// entries before summarizing them, "🔄 Crawl More" and "🧹 Review in Editor".
// Both buttons close it; the caller acts on the choice.
class PostCrawlReminder : public QDialog {
    Q_OBJECT

public:
    enum class Choice { CrawlMore, Review };

    PostCrawlReminder(QWidget* parent, int count, std::size_t total_entries,
                      std::function<void(Choice, bool dont_remind)> on_choice);

    QCheckBox* dont_remind_box() const { return _dont_remind; }
    ui::FlatButton* crawl_more_button() const { return _crawl_more; }
    ui::FlatButton* review_button() const { return _review; }
    void choose(Choice choice);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    // Closes with `result` and passes the choice on, once.
    void _close_with(Choice choice, int result);

    std::function<void(Choice, bool)> _on_choice;
    QCheckBox* _dont_remind = nullptr;
    ui::FlatButton* _crawl_more = nullptr;
    ui::FlatButton* _review = nullptr;
    bool _chosen = false;
};

}  // namespace tw::app
