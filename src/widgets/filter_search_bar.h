#pragma once

#include <QFrame>
#include <QStringList>
#include <functional>

class QLabel;
class QMenu;

namespace tw::ui {

class FlatEntry;

// A gear button that opens a filter (and sort) menu, and a search field.
// Every key release in the field and every menu choice calls on_change.
class FilterSearchBar : public QFrame {
    Q_OBJECT
public:
    explicit FilterSearchBar(QWidget* parent, std::function<void()> on_change = {}, bool show_sort = true,
                             QStringList filter_options = {}, QStringList sort_options = {});

    QString get_search() const;
    QString get_filter() const { return _filter; }
    QString get_sort() const { return _sort; }
    // Set the current labels without calling on_change.
    void set_filter(const QString& filter) { _filter = filter; }
    void set_sort(const QString& sort) { _sort = sort; }

    FlatEntry* search_field() const { return _search; }
    QLabel* gear_button() const { return _gear; }
    QStringList filter_options() const { return _filters; }
    QStringList sort_options() const { return _sorts; }

    // The menu the gear opens (parented to the bar, deleted when closed).
    QMenu* build_menu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _changed();

    std::function<void()> _on_change;
    bool _show_sort;
    QStringList _filters, _sorts;
    QString _filter = "All";
    QString _sort = "Alphabetical A-Z";
    QLabel* _gear;
    FlatEntry* _search;
};

}  // namespace tw::ui
