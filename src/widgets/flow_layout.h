#pragma once

#include <QHash>
#include <QLayout>
#include <QList>

namespace tw::ui {

// Lays its items out left to right and wraps to a new row when the width
// runs out (the tab bar uses it so that no tab label is ever cut).
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int h_spacing = 4, int v_spacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    int do_layout(const QRect& rect, bool test_only) const;

    // Size hints are asked for many times per layout pass; they are kept
    // until the layout is invalidated.
    QSize cached_hint(QLayoutItem* item) const;
    mutable QHash<QLayoutItem*, QSize> hints_;
    mutable QSize min_size_;

    QList<QLayoutItem*> items_;
    int h_spacing_;
    int v_spacing_;
};

}  // namespace tw::ui
