#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;

namespace tw::app {

// A label that opens an entry when clicked (hand cursor).
class EntryLinkLabel : public QLabel {
    Q_OBJECT

public:
    EntryLinkLabel(const QString& text, std::function<void()> on_click, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> _on_click;
};

// A result panel of the analysis tabs: background BG_INPUT with a BORDER
// ring, filled line by line and emptied before each run.
class ResultPanel : public QFrame {
    Q_OBJECT

public:
    ResultPanel(const QString& object_name, const QString& first_line, QWidget* parent);

    // _clear_display
    void clear();
    // Title line: bold 11, ACCENT, 8 px in, 8 above and 4 below.
    void add_title(const QString& text);
    QLabel* add_line(const QString& text, const QFont& font, const QColor& color, int indent = 8);
    // A clickable line that calls `on_click`.
    QLabel* add_link(const QString& text, const QFont& font, const QColor& color,
                     std::function<void()> on_click, int indent = 8);
    // _add_result_row: label (bold 9, 28 characters wide) and value.
    void add_result_row(const QString& label, const QString& value, const QColor& tag_color);
    // A row of widgets laid out by the caller.
    QHBoxLayout* add_row(int indent = 8);
    void add_spacer(int height);
    // Every text shown, in order (for tests and the command line's checks).
    QStringList texts() const;

private:
    QVBoxLayout* _layout;
};

}  // namespace tw::app
