#include "app/tabs/discover/page_list_model.h"

namespace tw::app {

PageListModel::PageListModel(const std::vector<crawler::DiscoveredPage>& pages, QObject* parent)
    : QAbstractTableModel(parent), _pages(pages) {}

void PageListModel::set_rows(std::vector<std::size_t> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

std::size_t PageListModel::page_index(int row) const {
    if (row < 0 || row >= static_cast<int>(_rows.size())) return static_cast<std::size_t>(-1);
    return _rows[static_cast<std::size_t>(row)];
}

int PageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

int PageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant PageListModel::data(const QModelIndex& index, int role) const {
    const std::size_t i = page_index(index.row());
    if (i >= _pages.size()) return {};
    const auto& page = _pages[i];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0: return page.selected ? QStringLiteral("☑") : QStringLiteral("☐");
            case 1: return QString::fromStdString(crawler::category_label(page.category));
            default: return QString::fromStdString(page.title);
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() < 2) return int(Qt::AlignCenter);
    if (role == Qt::ToolTipRole && index.column() == 2 && !page.section.empty())
        return QString::fromStdString(page.section);
    return {};
}

}  // namespace tw::app
