/*
 * Places items in rows and works out the height for a width with one shared pass, do_layout(),
 * which either moves the items or only measures. Size hints and the minimum size are cached
 * between passes; takeAt() and invalidate() drop both.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

namespace tw::ui {

FlowLayout::FlowLayout(QWidget* parent, int h_spacing, int v_spacing)
    : QLayout(parent), h_spacing_(h_spacing), v_spacing_(v_spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    // Hints are keyed by address, and a new item may get the address of a deleted one.
    hints_.clear();
    min_size_ = QSize();
    return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }
bool FlowLayout::hasHeightForWidth() const { return true; }
int FlowLayout::heightForWidth(int width) const { return do_layout(QRect(0, 0, width, 0), true); }

QSize FlowLayout::cached_hint(QLayoutItem* item) const {
    auto it = hints_.constFind(item);
    if (it != hints_.constEnd()) return *it;
    const QSize hint = item->sizeHint();
    hints_.insert(item, hint);
    return hint;
}

void FlowLayout::invalidate() {
    hints_.clear();
    min_size_ = QSize();
    QLayout::invalidate();
}

QSize FlowLayout::minimumSize() const {
    if (min_size_.isValid()) return min_size_;
    QSize size(0, 0);
    for (QLayoutItem* item : items_) size = size.expandedTo(cached_hint(item));
    const QMargins m = contentsMargins();
    min_size_ = size + QSize(m.left() + m.right(), m.top() + m.bottom());
    return min_size_;
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    do_layout(rect, false);
}

int FlowLayout::do_layout(const QRect& rect, bool test_only) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int line_height = 0;
    for (QLayoutItem* item : items_) {
        // isVisibleTo() leaves out hidden widgets but counts those whose window is not shown yet.
        if (item->widget() && !item->widget()->isVisibleTo(item->widget()->parentWidget())) continue;
        const QSize hint = cached_hint(item);
        int next_x = x + hint.width() + h_spacing_;
        // right() is one less than x + width, hence the + 1: in width 100 with spacing 4, two
        // items of 48 end at exactly 100 and share a row. The line_height test keeps an item that
        // is too wide from wrapping off an empty row.
        if (next_x - h_spacing_ > area.right() + 1 && line_height > 0) {
            x = area.x();
            y += line_height + v_spacing_;
            next_x = x + hint.width() + h_spacing_;
            line_height = 0;
        }
        if (!test_only) item->setGeometry(QRect(QPoint(x, y), hint));
        x = next_x;
        line_height = std::max(line_height, hint.height());
    }
    // y already includes the top margin; two rows of 20 with spacing 4 and no margins give 24 + 20
    // = 44.
    return y + line_height - rect.y() + m.bottom();
}

}  // namespace tw::ui
