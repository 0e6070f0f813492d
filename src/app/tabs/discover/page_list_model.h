#pragma once

#include <cstddef>
#include <vector>

#include <QAbstractTableModel>

#include "core/crawler/discovery.h"

namespace tw::app {

// The Discover tab's page list: three columns (tick, category emoji, title)
// over the rows the core picked from the discovered pages. Holds row
// indices only; the pages stay with the tab.
class PageListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit PageListModel(const std::vector<crawler::DiscoveredPage>& pages, QObject* parent);

    // Replaces the rows (indices into the pages) in one reset.
    void set_rows(std::vector<std::size_t> rows);
    const std::vector<std::size_t>& rows() const { return _rows; }
    // Index into the pages of a row, or npos.
    std::size_t page_index(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<crawler::DiscoveredPage>& _pages;
    std::vector<std::size_t> _rows;
};

}  // namespace tw::app
