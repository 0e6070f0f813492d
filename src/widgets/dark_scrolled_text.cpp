#include "widgets/dark_scrolled_text.h"

#include <QHBoxLayout>

namespace tw::ui {

namespace {

// A text box whose natural height is a number of lines.
class LinesTextEdit : public QPlainTextEdit {
public:
    LinesTextEdit(QWidget* parent, int lines) : QPlainTextEdit(parent), _lines(lines) {}
    void set_lines(int lines) {
        _lines = lines;
        updateGeometry();
    }
    QSize sizeHint() const override {
        QSize hint = QPlainTextEdit::sizeHint();
        const int margin = static_cast<int>(document()->documentMargin()) * 2;
        hint.setHeight(fontMetrics().lineSpacing() * _lines + margin + 2);
        return hint;
    }
    QSize minimumSizeHint() const override {
        return {QPlainTextEdit::minimumSizeHint().width(), fontMetrics().lineSpacing() * 2};
    }

private:
    int _lines;
};

}  // namespace

DarkScrolledText::DarkScrolledText(QWidget* parent, int height_lines, QFont font, QColor background,
                                   QColor foreground, QPlainTextEdit::LineWrapMode wrap, bool read_only)
    : QFrame(parent) {
    const QColor bg = background.isValid() ? background : Theme::BG_INPUT;
    const QColor fg = foreground.isValid() ? foreground : Theme::FG;
    setObjectName("twDarkScrolledText");
    setStyleSheet(QString("QFrame#twDarkScrolledText { background: %1; border: none; }").arg(Theme::hex(bg)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* text = new LinesTextEdit(this, height_lines);
    _text = text;
    _text->setFrameShape(QFrame::NoFrame);
    _text->setFont(font);
    _text->setLineWrapMode(wrap);
    _text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _text->setUndoRedoEnabled(true);
    _text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _text->setStyleSheet(
        QString("QPlainTextEdit { background: %1; color: %2; border: none;"
                " selection-background-color: %3; selection-color: %4; }")
            .arg(Theme::hex(bg), Theme::hex(fg), Theme::hex(Theme::ACCENT), Theme::hex(Theme::BG)));
    row->addWidget(_text);
    if (read_only) _text->setReadOnly(true);
}

void DarkScrolledText::insert_end(const QString& text) {
    QTextCursor cursor(_text->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void DarkScrolledText::set_height_lines(int lines) { static_cast<LinesTextEdit*>(_text)->set_lines(lines); }

}  // namespace tw::ui
