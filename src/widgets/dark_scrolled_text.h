#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPlainTextEdit>

#include "widgets/theme.h"

namespace tw::ui {

// A frame holding a flat multi-line text box with its vertical scroll bar at
// the right. The box keeps its own undo history; its natural height is the
// given number of lines. Invalid colours mean the Theme defaults (BG_INPUT,
// FG; the cursor follows the text colour).
class DarkScrolledText : public QFrame {
    Q_OBJECT
public:
    explicit DarkScrolledText(QWidget* parent, int height_lines = 15, QFont font = Theme::FONT,
                              QColor background = {}, QColor foreground = {},
                              QPlainTextEdit::LineWrapMode wrap = QPlainTextEdit::WidgetWidth,
                              bool read_only = false);

    QPlainTextEdit* text() const { return _text; }
    // Convenience pass-throughs to the text box.
    QString get() const { return _text->toPlainText(); }
    void set(const QString& text) { _text->setPlainText(text); }
    void insert_end(const QString& text);
    void set_height_lines(int lines);

private:
    QPlainTextEdit* _text;
};

}  // namespace tw::ui
