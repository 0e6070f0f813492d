#include "app/common/result_panel.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

int PanelLabel::heightForWidth(int width) const {
    // Everything the height depends on is part of the key.
    Measure now;
    now.width = width;
    now.text = text();
    now.font = font().key();
    now.wrap = wordWrap();
    now.margins = contentsMargins();
    now.margin = margin();
    now.indent = indent();
    for (const Measure& m : _measured)
        if (m.width == now.width && m.wrap == now.wrap && m.margin == now.margin && m.indent == now.indent &&
            m.margins == now.margins && m.text == now.text && m.font == now.font)
            return m.height;
    now.height = QLabel::heightForWidth(width);
    _measured[_next] = std::move(now);
    _next = 1 - _next;
    return _measured[1 - _next].height;
}

EntryLinkLabel::EntryLinkLabel(const QString& text, std::function<void()> on_click, QWidget* parent)
    : PanelLabel(text, parent), _on_click(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
}

void EntryLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _on_click) {
        _on_click();
        return;
    }
    PanelLabel::mousePressEvent(event);
}

namespace {

constexpr const char* FULL_TEXT = "tw_full_text";  // a split line's whole text
constexpr const char* TINT = "tw_tint";            // a label's colour, a rule of its panel

QString tint_rule(int rule, const QString& color) {
    return QStringLiteral("QLabel[%1=\"%2\"] { color: %3; background: transparent; }")
        .arg(QLatin1String(TINT), QString::number(rule), color);
}

bool is_emoji(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x2B00 && c <= 0x2BFF);
}

// Keeps an emoji picture level with its text: the text label's top and
// bottom margins (a title's, say) are copied to the picture.
class MarginFollower : public QObject {
public:
    MarginFollower(QLabel* text, QLabel* mark) : QObject(text), _mark(mark) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ContentsRectChange)
            if (auto* text = qobject_cast<QLabel*>(watched)) {
                const QMargins m = text->contentsMargins();
                _mark->setContentsMargins(0, m.top(), 0, m.bottom());
            }
        return false;
    }

private:
    QLabel* _mark;
};

}  // namespace

std::pair<QString, QString> split_leading_emoji(const QString& line) {
    qsizetype i = 0;
    while (i < line.size() && line[i] == QLatin1Char(' ')) ++i;
    if (i >= line.size()) return {QString(), line};
    const char32_t c = line[i].isHighSurrogate() && i + 1 < line.size()
                           ? QChar::surrogateToUcs4(line[i], line[i + 1])
                           : static_cast<char32_t>(line[i].unicode());
    if (!is_emoji(c)) return {QString(), line};
    i += c > 0xFFFF ? 2 : 1;
    if (i < line.size() && line[i].unicode() == 0xFE0F) ++i;
    return {line.left(i), line.mid(i)};
}

QPixmap emoji_picture(const QString& text, const QFont& font, const QColor& color) {
    static QHash<QString, QPixmap> cache;
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    const QString key = text + QLatin1Char('|') + font.key() + QLatin1Char('|') + color.name() +
                        QLatin1Char('|') + QString::number(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    const QFontMetrics fm(font);
    const QSize size(std::max(1, fm.horizontalAdvance(text)), fm.height());
    QPixmap pic(size * dpr);
    pic.setDevicePixelRatio(dpr);
    pic.fill(Qt::transparent);
    {
        QPainter painter(&pic);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPoint(0, fm.ascent()), text);
    }
    cache.insert(key, pic);
    return pic;
}

ResultPanel::ResultPanel(const QString& object_name, const QString& first_line, QWidget* parent)
    : QFrame(parent) {
    setObjectName(object_name);
    QString style = QStringLiteral("#%1 { background: %2; border: 1px solid %3; }")
                        .arg(object_name, Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::BORDER));
    // The colours the panels use, so that a run seldom adds a rule (which
    // polishes the panel's labels again).
    for (const QColor& c : {Theme::FG, Theme::FG_DIM, Theme::FG_BRIGHT, Theme::ACCENT, Theme::SUCCESS,
                            Theme::WARNING, Theme::ERROR}) {
        const QString name = Theme::hex(c);
        if (_tints.contains(name)) continue;
        _tints.insert(name, _rules);
        style += tint_rule(_rules++, name);
    }
    setStyleSheet(style);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(1, 1, 1, 1);
    _layout->setSpacing(1);
    add_line(first_line, Theme::FONT_XS, Theme::FG_DIM)->setContentsMargins(0, 8, 0, 8);
}

namespace {
// Detached at once (so the panel no longer lists it) and deleted later (it
// may be the widget whose click led here).
void discard(QWidget* w) {
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}
}  // namespace

void ResultPanel::clear() {
    while (QLayoutItem* item = _layout->takeAt(0)) {
        if (QWidget* w = item->widget()) discard(w);
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) discard(w);
                delete inner;
            }
        }
        delete item;
    }
}

void ResultPanel::tint(QLabel* label, const QColor& color) {
    const QString name = Theme::hex(color);
    auto it = _tints.constFind(name);
    if (it == _tints.constEnd()) {
        it = _tints.insert(name, _rules);
        setStyleSheet(styleSheet() + tint_rule(_rules++, name));
    }
    label->setProperty(TINT, QString::number(*it));
}

void ResultPanel::recolor(const tw::ColorMap& map) {
    setStyleSheet(ui::recolor_style_sheet(styleSheet(), map));
    // The rules now hold the new colours; a colour asked for from now on
    // gets a rule of its own.
    _tints.clear();
}

void ResultPanel::add_title(const QString& text) {
    QLabel* l = add_line(text, Theme::ui_font(11, true), Theme::ACCENT);
    l->setContentsMargins(0, 8, 0, 4);
}

QLabel* ResultPanel::add_text(QHBoxLayout* row, const QString& text, const QFont& font, const QColor& color,
                              std::function<void()> on_click, int stretch) {
    const auto [lead, rest] = split_leading_emoji(text);
    const auto make = [&](const QString& shown) -> QLabel* {
        if (on_click) return new EntryLinkLabel(shown, on_click, this);
        return new PanelLabel(shown, this);
    };
    if (!lead.isEmpty()) {
        QLabel* mark = make(QString());
        mark->setPixmap(emoji_picture(lead, font, color));
        tint(mark, color);
        mark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(mark, 0, Qt::AlignTop);
    }
    QLabel* l = make(rest);
    l->setFont(font);
    tint(l, color);
    l->setTextFormat(Qt::PlainText);
    if (!lead.isEmpty()) {
        l->setProperty(FULL_TEXT, text);
        auto* mark = qobject_cast<QLabel*>(row->itemAt(row->count() - 1)->widget());
        l->installEventFilter(new MarginFollower(l, mark));
    }
    row->addWidget(l, stretch);
    return l;
}

QLabel* ResultPanel::add_line(const QString& text, const QFont& font, const QColor& color, int indent) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(indent, 0, 8, 0);
    row->setSpacing(0);
    QLabel* l = add_text(row, text, font, color, {}, 1);
    l->setWordWrap(true);
    _layout->addLayout(row);
    return l;
}

QLabel* ResultPanel::add_link(const QString& text, const QFont& font, const QColor& color,
                              std::function<void()> on_click, int indent) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(indent, 0, 8, 0);
    row->setSpacing(0);
    QLabel* l = add_text(row, text, font, color, std::move(on_click));
    row->addStretch(1);
    _layout->addLayout(row);
    return l;
}

void ResultPanel::add_result_row(const QString& label, const QString& value, const QColor& tag_color) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 1, 8, 1);
    auto* l = new PanelLabel(label, this);
    l->setFont(Theme::ui_font(9, true));
    tint(l, tag_color);
    l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('0')) * 28);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* v = new PanelLabel(value, this);
    v->setFont(Theme::FONT_XS);
    tint(v, Theme::FG);
    v->setWordWrap(true);
    v->setMaximumWidth(450);
    row->addWidget(l);
    row->addWidget(v);
    row->addStretch(1);
    _layout->addLayout(row);
}

QHBoxLayout* ResultPanel::add_row(int indent) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(indent, 1, 8, 1);
    row->setSpacing(4);
    _layout->addLayout(row);
    return row;
}

void ResultPanel::add_spacer(int height) { _layout->addSpacing(height); }

QStringList ResultPanel::texts() const {
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>()) {
        const QVariant full = l->property(FULL_TEXT);
        if (full.isValid()) out << full.toString();
        else if (!l->text().isEmpty()) out << l->text();
    }
    return out;
}

QLabel* ResultPanel::find_line(const QString& text) const {
    for (QLabel* l : findChildren<QLabel*>()) {
        const QVariant full = l->property(FULL_TEXT);
        if (full.isValid() ? full.toString() == text : l->text() == text) return l;
    }
    return nullptr;
}

}  // namespace tw::app
