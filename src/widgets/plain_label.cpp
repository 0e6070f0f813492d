#include "widgets/plain_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

namespace tw::ui {

bool PlainLabel::measures_itself() const {
    if (wordWrap() || text().isEmpty() || buddy() || movie() || !pixmap().isNull() || !picture().isNull()) {
        return false;
    }
    switch (textFormat()) {
        case Qt::PlainText: return true;
        case Qt::AutoText: return !Qt::mightBeRichText(text());
        default: return false;
    }
}

std::optional<QSize> PlainLabel::_plain_hint() const {
    if (!measures_itself()) return std::nullopt;
    ensurePolished();  // a style sheet may set the font or the margins
    const QString words = text();
    const QFont used = font();
    const int align = static_cast<int>(alignment());
    const QMargins margins = contentsMargins();
    Measure& m = _measured;
    if (m.valid && m.text == words && m.alignment == align && m.margin == margin() && m.indent == indent() &&
        m.frame == frameWidth() && m.margins == margins && m.minimum == minimumSize() && m.font == used) {
        return m.size;
    }
    // As QLabel works out an unwrapped text's size: the margin on each side,
    // the indent on the aligned side (a framed label without one indents by
    // the width of an "x"), the text's box and the contents margins.
    const QFontMetrics fm(used, this);
    int hextra = 2 * margin();
    int vextra = hextra;
    int shift = indent();
    if (shift < 0 && frameWidth()) shift = fm.horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    if (shift > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight)) hextra += shift;
        if (align & (Qt::AlignTop | Qt::AlignBottom)) vextra += shift;
    }
    const int flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const int horizontal = margins.left() + margins.right();
    const int vertical = margins.top() + margins.bottom();
    const EmojiText* pictured = _emoji_text();
    const QSize box = pictured
                          ? pictured->size()
                          : fm.boundingRect(0, 0, 2000 - (hextra + horizontal), 2000, flags, words).size();
    const QSize size(box.width() + hextra + horizontal, box.height() + vextra + vertical);
    m = Measure{words,    used,          align,
                margin(), indent(),      frameWidth(),
                margins,  minimumSize(), size.expandedTo(minimumSize()),
                true};
    return m.size;
}

const EmojiText* PlainLabel::_emoji_text() const {
    return measures_itself() ? _pictured.get(text(), font(), devicePixelRatioF()) : nullptr;
}

void PlainLabel::paintEvent(QPaintEvent* event) {
    const EmojiText* line = _emoji_text();
    if (!line) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel draws plain text: the frame, then the text in the contents
    // less the margin and the indent, in the palette's colour for the state.
    QPainter painter(this);
    drawFrame(&painter);
    QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int align = QStyle::visualAlignment(layoutDirection(), alignment());
    int shift = indent();
    if (shift < 0 && frameWidth()) shift = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (shift > 0) {
        if (align & Qt::AlignLeft) box.setLeft(box.left() + shift);
        if (align & Qt::AlignRight) box.setRight(box.right() - shift);
        if (align & Qt::AlignTop) box.setTop(box.top() + shift);
        if (align & Qt::AlignBottom) box.setBottom(box.bottom() - shift);
    }
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), 0));
    line->draw_in(painter, box, align);
}

QSize PlainLabel::sizeHint() const {
    const std::optional<QSize> hint = _plain_hint();
    return hint ? *hint : QLabel::sizeHint();
}

QSize PlainLabel::minimumSizeHint() const {
    const std::optional<QSize> hint = _plain_hint();
    return hint ? *hint : QLabel::minimumSizeHint();
}

}  // namespace tw::ui
