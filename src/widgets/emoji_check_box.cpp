#include "widgets/emoji_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace tw::ui {

const EmojiText* EmojiCheckBox::_emoji_text() const {
    const QString words = text();
    if (words.contains(QLatin1Char('&')) || !icon().isNull()) return nullptr;
    return _pictured.get(words, font(), devicePixelRatioF());
}

QSize EmojiCheckBox::sizeHint() const {
    ensurePolished();  // a style sheet may set the font
    const EmojiText* line = _emoji_text();
    if (!line) return QCheckBox::sizeHint();
    // As QCheckBox: the label's box (with room for an etched shadow, which
    // QCheckBox always leaves when the style etches disabled text), grown by
    // the style for the indicator.
    QStyleOptionButton option;
    initStyleOption(&option);
    QSize box = line->size();
    if (style()->styleHint(QStyle::SH_EtchDisabledText)) box += QSize(1, 1);
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, box, this);
}

void EmojiCheckBox::paintEvent(QPaintEvent* event) {
    const EmojiText* line = _emoji_text();
    if (!line) {
        QCheckBox::paintEvent(event);
        return;
    }
    // The indicator as QCheckBox draws it, with no label; then the label where
    // the style puts it, and the focus frame around the label.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const bool focus_frame = option.state & QStyle::State_HasFocus;
    QStyleOptionButton bare = option;
    bare.text.clear();
    bare.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_CheckBox, bare);
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    const int align = QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter);
    painter.setPen(QPen(option.palette.brush(QPalette::WindowText), 0));
    line->draw_in(painter, contents, align);
    if (focus_frame) {
        const QSize size = line->size();
        QRect label = QStyle::alignedRect(option.direction, Qt::AlignLeft | Qt::AlignVCenter, size, contents);
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(option);
        frame.rect = label.adjusted(-3, -1, 3, 1).intersected(rect());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
    }
}

}  // namespace tw::ui
