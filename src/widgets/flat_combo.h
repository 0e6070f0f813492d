#pragma once

#include <QComboBox>

namespace tw::ui {

// A combo box that builds its drop-down list when the list is first needed.
// QComboBox builds the list (a frame holding a list view with its viewport,
// scroll bars and scrollers: nine widgets) on its first change of font or
// style, so every combo box given the kit's font and style made a list at
// once, opened or not. A font or style that arrives before the list exists
// and before the size is worked out has nothing to update: the list is built
// with them, and the size is worked out with them.
class FlatCombo : public QComboBox {
    Q_OBJECT

public:
    explicit FlatCombo(QWidget* parent = nullptr) : QComboBox(parent) {}

    // Whether the drop-down list has been built.
    bool has_list() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    mutable bool _measured = false;
};

}  // namespace tw::ui
