#pragma once

#include <array>
#include <functional>

#include <QDialog>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace tw::ui {
class FlatButton;
}

namespace tw::app {

// "📚 Help Center": reference pages (quick start, features, tutorials, tips,
// shortcuts) chosen in a bar of five labels. A page is built the first time
// it is shown and keeps its scroll position while others are shown. The
// Quick Start page's button starts the quick tour, the footer's the in-depth
// one; the footer also leads to the Rules tab. Each closes the window first.
class HelpCenter : public QDialog {
    Q_OBJECT

public:
    static constexpr int PAGE_COUNT = 5;

    // `start_tutorial` gets the tour's mode, "quick" or "advanced".
    HelpCenter(QWidget* parent, std::function<void(const QString&)> start_tutorial,
               std::function<void()> show_rules);

    // The page bar's labels, in order.
    static const std::array<const char*, PAGE_COUNT>& page_titles();
    void show_page(int index);
    int current_page() const { return _current; }
    QLabel* page_label(int index) const { return _page_labels[size_t(index)]; }
    // A page's scroll area; its content is built on the page's first show.
    QScrollArea* page_area(int index) const { return _areas[size_t(index)]; }
    bool page_built(int index) const { return _built[size_t(index)]; }

    ui::FlatButton* tutorial_button() const { return _tutorial_button; }
    ui::FlatButton* quick_start_tutorial_button() const { return _quick_start_tutorial; }
    ui::FlatButton* rules_button() const { return _rules_button; }
    ui::FlatButton* close_button() const { return _close_button; }

    // Closes the window, then starts the tour `mode` / shows the Rules tab.
    void launch_tutorial(const QString& mode);
    void view_rules();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _build_header();
    QWidget* _build_page_bar();
    QWidget* _build_footer();
    void _build_page(int index);
    void _build_quick_start(QWidget* page);
    void _build_features(QWidget* page);
    void _build_tutorials(QWidget* page);
    void _build_tips(QWidget* page);
    void _build_shortcuts(QWidget* page);
    void _paint_page_labels();

    std::function<void(const QString&)> _start_tutorial;
    std::function<void()> _show_rules;
    std::array<QLabel*, PAGE_COUNT> _page_labels{};
    std::array<QScrollArea*, PAGE_COUNT> _areas{};
    std::array<bool, PAGE_COUNT> _built{};
    QStackedWidget* _stack = nullptr;
    int _current = -1;
    ui::FlatButton* _quick_start_tutorial = nullptr;
    ui::FlatButton* _tutorial_button = nullptr;
    ui::FlatButton* _rules_button = nullptr;
    ui::FlatButton* _close_button = nullptr;
};

}  // namespace tw::app
