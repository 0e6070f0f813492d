#pragma once

#include <QFrame>

class QLabel;

namespace tw::ui {

// A titled section whose content the user folds with a click on its header.
class CollapsibleSection : public QFrame {
    Q_OBJECT
public:
    CollapsibleSection(QWidget* parent, const QString& title, bool initially_open = true);

    // The frame the owner fills (give it a layout).
    QWidget* content() const { return _content; }
    QWidget* header() const { return _header; }
    QString arrow_text() const;
    void toggle();
    bool is_open() const { return _open; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _open;
    QFrame* _header;
    QLabel* _arrow;
    QLabel* _title;
    QWidget* _body;
    QFrame* _content;
};

}  // namespace tw::ui
