#include "app/tabs/editor/editor_list_model.h"

#include "core/editor/activation_fields.h"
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
        case Qt::ToolTipRole: {
            // The row's text stays as it is; where and when the entry goes
            // into the prompt is told here.
            const auto& places = find_activation_field("position")->choices;
            const QString place = r.position >= 0 && r.position < static_cast<int>(places.size())
                                      ? QString::fromUtf8(places[static_cast<std::size_t>(r.position)])
                                      : QString::number(r.position);
            return QStringLiteral("Order %1 · %2 · ~%3 tokens").arg(r.order).arg(place).arg(r.tokens);
        }
        case UID_ROLE: return QVariant::fromValue<qlonglong>(r.uid);
        default: return {};
    }
}

}  // namespace tw::app
