#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractTableModel>

#include "core/review/view_table.h"

namespace tw::app {

// The View & Export tab's entry table as a Qt table model over the rows that
// build_view_table made: the export switch (a check box) with the name, the
// token estimate, the trigger percentage (editable), and the duplicate and
// delete marks. The view paints only the rows it shows, so 20,000 entries
// cost one model reset.
class ViewTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        NAME_COLUMN,
        TOKENS_COLUMN,
        TRIGGER_COLUMN,
        ORDER_COLUMN,
        POSITION_COLUMN,
        DEPTH_COLUMN,
        PROBABILITY_COLUMN,
        DUPLICATE_COLUMN,
        DELETE_COLUMN,
        COLUMN_COUNT
    };
    // The entry field a column edits ("order", "position", "depth",
    // "probability"), or nullptr.
    static const char* field_of(int column);
    static constexpr int UID_ROLE = Qt::UserRole + 1;

    explicit ViewTableModel(QObject* parent = nullptr);

    // Replaces every row (one model reset).
    void set_rows(std::vector<ViewRow> rows);
    const std::vector<ViewRow>& rows() const { return _rows; }
    int row_of(Uid uid) const;
    Uid uid_at(int row) const { return _rows.at(static_cast<std::size_t>(row)).uid; }

    // Where a tick and a typed percentage go: the switch's new state; the
    // typed text, answered with the stored percentage or nothing when the
    // text was ignored.
    std::function<void(Uid, bool)> on_toggle;
    std::function<std::optional<int>(Uid, const QString&)> on_trigger;
    // A typed order, position, depth or probability: answered with the
    // stored value, or nothing when the text was refused.
    std::function<std::optional<int>(Uid, const char* field, const QString&)> on_field;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ViewRow> _rows;
};

}  // namespace tw::app
