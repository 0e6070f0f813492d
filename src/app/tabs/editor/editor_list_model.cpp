#include "app/tabs/editor/editor_list_model.h"

#include "widgets/theme.h"

namespace tw::app {

EditorListModel::EditorListModel(QObject* parent) : QAbstractListModel(parent) {}

void EditorListModel::set_rows(std::vector<EditorRow> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int EditorListModel::row_of(Uid uid) const {
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].uid == uid) return static_cast<int>(i);
    return -1;
}

int EditorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant EditorListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const EditorRow& r = _rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(r.text);
        case Qt::ForegroundRole:
            return r.disabled ? ui::Theme::FG_DIM
                              : QColor(QLatin1String(r.health_color.data(),
                                                     static_cast<int>(r.health_color.size())));
        case UID_ROLE: return QVariant::fromValue<qlonglong>(r.uid);
        default: return {};
    }
}

}  // namespace tw::app
