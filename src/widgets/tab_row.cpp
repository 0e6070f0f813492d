#include "widgets/tab_row.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "widgets/emoji_pictures.h"
#include "widgets/theme.h"

#include <cmath>
#include <utility>
#include <vector>

namespace tw::ui {

namespace {

// Blank space above and below a tab label.
constexpr int V_PADDING = 8;

// Index of the blank after a leading emoji, or -1 without one.
qsizetype emoji_end(const QString& text) {
    if (text.isEmpty() || text.front().isLetterOrNumber()) return -1;
    return text.indexOf(' ');
}

// The sizes the row tries, widest first: the label font with shrinking
// padding, then the smaller theme fonts.
std::vector<std::pair<const QFont*, int>> fit_steps() {
    return {{&Theme::FONT, 14},   {&Theme::FONT, 12},   {&Theme::FONT, 10},
            {&Theme::FONT, 8},    {&Theme::FONT_SM, 8}, {&Theme::FONT_SM, 6},
            {&Theme::FONT_XS, 6}, {&Theme::FONT_XS, 4}, {&Theme::FONT_XS, 2}};
}

// The emoji font whose pictures stand as tall as the text's ascent.
QFont emoji_font_for(const QFont& text_font) {
    QFont font = Theme::emoji_font(10);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(QFontMetricsF(text_font).ascent()))));
    return font;
}

// Advance and tight box of an emoji, as fractions of the emoji font's pixel
// size. A colour emoji font holds one picture per emoji in a square of the
// same size: one reference emoji is measured, once, from its picture, and its
// shape scaled for every emoji and size.
struct EmojiShape {
    double advance = 0.0;
    double box_top = 0.0;
    double box_height = 0.0;
};

const EmojiShape& emoji_shape(const QFont& font, qreal dpr) {
    static const EmojiShape shape = [&font, dpr] {
        const double size = std::max(1, font.pixelSize());
        const QString book = QString::fromUtf8("\U0001F4D6");
        const auto picture = emoji_picture(book, font, dpr);
        if (!picture->image.isNull()) {
            return EmojiShape{picture->advance / size, picture->ink.top() / size,
                              picture->ink.height() / size};
        }
        const QFontMetricsF fm(font);
        const QRectF box = fm.tightBoundingRect(book);
        return EmojiShape{fm.horizontalAdvance(book) / size, box.top() / size, box.height() / size};
    }();
    return shape;
}

}  // namespace

TabButton::TabButton(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFont(Theme::FONT);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
}

void TabButton::set_selected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    update();
}

void TabButton::set_padding(int horizontal) {
    if (_padding == horizontal) return;
    _padding = horizontal;
    updateGeometry();
    update();
}

QColor TabButton::current_fill() const {
    if (_selected) return Theme::ACCENT_DIM;
    return _hovered ? Theme::BG_HOVER : Theme::BG_CARD;
}

QString TabButton::emoji() const {
    const qsizetype end = emoji_end(text());
    return end < 0 ? QString() : text().left(end);
}

QString TabButton::words() const {
    const qsizetype end = emoji_end(text());
    return end < 0 ? text() : text().mid(end + 1);
}

QFont TabButton::emoji_font() const { return emoji_font_for(font()); }

int TabButton::width_for(const QFont& text_font, int padding) const {
    const QString label = text();
    for (const Measured& m : _measured) {
        if (m.text == label && m.font == text_font) return m.width + 2 * padding;
    }
    const QFontMetricsF fm(text_font);
    double width = fm.horizontalAdvance(words());
    if (const QString e = emoji(); !e.isEmpty()) {
        const QFont ef = emoji_font_for(text_font);
        width += emoji_shape(ef, devicePixelRatioF()).advance * ef.pixelSize() + fm.horizontalAdvance(' ');
    }
    if (_measured.size() >= 4) _measured.removeFirst();  // the row tries three fonts
    _measured.append({text_font, label, static_cast<int>(std::ceil(width))});
    return _measured.back().width + 2 * padding;
}

QSize TabButton::sizeHint() const {
    return {width_for(font(), _padding), QFontMetrics(font()).height() + 2 * V_PADDING};
}

QSize TabButton::minimumSizeHint() const { return sizeHint(); }

void TabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), current_fill());
    painter.setPen(_selected ? Theme::FG_BRIGHT : Theme::FG);

    const QFontMetricsF fm(font());
    // Centre the text's line box; the emoji is centred on the capitals.
    const double baseline = (height() - fm.height()) / 2.0 + fm.ascent();
    const double content = width_for(font(), 0);
    double x = std::max<double>(_padding, (width() - content) / 2.0);
    if (const QString e = emoji(); !e.isEmpty()) {
        const QFont ef = emoji_font();
        const EmojiShape& shape = emoji_shape(ef, devicePixelRatioF());
        const double size = ef.pixelSize();
        const double cap_centre = baseline - fm.capHeight() / 2.0;
        const QPointF origin(x, cap_centre - (shape.box_top + shape.box_height / 2.0) * size);
        if (const auto picture = emoji_picture(e, ef, devicePixelRatioF()); !picture->image.isNull()) {
            draw_emoji(painter, origin, *picture);
        } else {
            painter.setFont(ef);
            painter.drawText(origin, e);
        }
        x += shape.advance * size + fm.horizontalAdvance(' ');
    }
    painter.setFont(font());
    painter.drawText(QPointF(x, baseline), words());
}

void TabButton::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QLabel::enterEvent(event);
}

void TabButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QLabel::leaveEvent(event);
}

void TabButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Q_EMIT clicked();
    QLabel::mousePressEvent(event);
}

TabRow::TabRow(QWidget* parent, int spacing) : QWidget(parent), _spacing(spacing) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TabButton* TabRow::add_button(const QString& text) {
    auto* button = new TabButton(text, this);
    _buttons.append(button);
    updateGeometry();
    // A hidden row is fitted when it is shown or resized: fitting measures
    // every button at each size it tries.
    if (isVisible()) fit();
    return button;
}

int TabRow::row_width(const QFont& font, int padding) const {
    int width = _buttons.isEmpty() ? 0 : _spacing * (static_cast<int>(_buttons.size()) - 1);
    for (const TabButton* b : _buttons) width += b->width_for(font, padding);
    return width;
}

QSize TabRow::sizeHint() const {
    const auto steps = fit_steps();
    return {row_width(*steps.front().first, steps.front().second),
            QFontMetrics(Theme::FONT).height() + 2 * V_PADDING};
}

QSize TabRow::minimumSizeHint() const {
    const auto steps = fit_steps();
    return {row_width(*steps.back().first, steps.back().second), sizeHint().height()};
}

void TabRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void TabRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fit();
}

void TabRow::fit() {
    const auto steps = fit_steps();
    auto chosen = steps.back();
    for (const auto& step : steps) {
        if (row_width(*step.first, step.second) <= width()) {
            chosen = step;
            break;
        }
    }
    int x = 0;
    for (TabButton* b : _buttons) {
        if (b->font() != *chosen.first) b->setFont(*chosen.first);
        b->set_padding(chosen.second);
        const int w = b->width_for(*chosen.first, chosen.second);
        b->setGeometry(x, 0, w, height());
        x += w + _spacing;
    }
}

}  // namespace tw::ui
