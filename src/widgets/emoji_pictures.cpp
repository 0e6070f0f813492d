#include "widgets/emoji_pictures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "widgets/kit_functions.h"

namespace tw::ui {

namespace {

// Room around a drawn emoji, in logical pixels: a picture may reach a little
// past its advance or its font's line box.
constexpr int MARGIN = 2;

// The folder's number goes up whenever the way pictures are drawn or stored
// changes.
QString picture_path(const QString& key) {
    static const QString folder = cache_folder(QStringLiteral("emoji-1"));
    if (folder.isEmpty()) return {};
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(hash.left(32)) + QStringLiteral(".png");
}

double screen_dpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// Where the baseline runs in a picture, in logical pixels from its top: on a
// whole device pixel, as Qt puts the baseline of text it draws.
double picture_baseline(double ascent, qreal dpr) { return std::ceil((MARGIN + ascent) * dpr) / dpr; }

// A length in logical pixels moved to the nearest whole device pixel.
double snapped(double v, qreal dpr) { return std::floor(v * dpr + 0.5) / dpr; }

bool blank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 0) return false;
        }
    }
    return true;
}

// The measures a picture file keeps beside the picture, by name.
constexpr const char* MEASURE_NAMES[] = {"advance",  "ascent",  "descent",   "line ascent", "line descent",
                                         "ink left", "ink top", "ink width", "ink height"};
using Measures = std::array<double, std::size(MEASURE_NAMES)>;

Measures measures_of(const EmojiPicture& p) {
    return {p.advance,    p.ascent,    p.descent,     p.line_ascent, p.line_descent,
            p.ink.left(), p.ink.top(), p.ink.width(), p.ink.height()};
}

void set_measures(EmojiPicture& p, const Measures& v) {
    p.advance = v[0];
    p.ascent = v[1];
    p.descent = v[2];
    p.line_ascent = v[3];
    p.line_descent = v[4];
    p.ink = QRectF(v[5], v[6], v[7], v[8]);
}

bool read_saved(const QString& path, qreal dpr, EmojiPicture& out) {
    if (path.isEmpty() || !QFile::exists(path)) return false;
    QImage image = read_png(path);
    if (image.isNull()) return false;
    Measures v;
    for (std::size_t i = 0; i < v.size(); ++i) {
        bool ok = false;
        v[i] = image.text(QString::fromLatin1(MEASURE_NAMES[i])).toDouble(&ok);
        if (!ok) return false;
    }
    set_measures(out, v);
    if (image.text(QStringLiteral("colour")) == QLatin1String("1")) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        out.image = std::move(image);
    }
    return true;
}

// Draws `emoji` as Qt draws it in `font`, twice, in two pen colours: a
// colour picture comes out the same both times.
EmojiPicture draw_picture(const QString& emoji, const QFont& font, qreal dpr) {
    EmojiPicture out;
    QTextLayout layout(emoji, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return out;
    out.advance = line.naturalTextWidth();
    out.line_ascent = line.ascent();
    out.line_descent = line.descent();
    // The line holds the asked font's box and that of the font that draws
    // the emoji; the latter is what the emoji adds to a line.
    for (const QGlyphRun& run : layout.glyphRuns()) {
        out.ascent = std::max(out.ascent, run.rawFont().ascent());
        out.descent = std::max(out.descent, run.rawFont().descent());
    }
    const QSize size(static_cast<int>(std::ceil((out.advance + 2 * MARGIN) * dpr)),
                     static_cast<int>(std::ceil((out.ascent + out.descent + 2 * MARGIN) * dpr)) + 1);
    if (size.isEmpty()) return out;
    // Point sizes turn into pixels at the screen's dots per inch.
    const double dpi = screen_dpi();
    auto draw = [&](const QColor& pen) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(pen);
        painter.drawText(QPointF(MARGIN, picture_baseline(out.ascent, dpr)), emoji);
        return image;
    };
    out.ink = QFontMetricsF(font).tightBoundingRect(emoji);
    QImage dark = draw(Qt::black);
    if (!blank(dark) && dark == draw(Qt::white)) out.image = std::move(dark);
    return out;
}

// Saves whole or not at all, so a run starting meanwhile never reads half a file.
void save_picture(const QString& path, const EmojiPicture& picture) {
    if (path.isEmpty()) return;
    QImage image = picture.image.isNull() ? QImage(1, 1, QImage::Format_ARGB32_Premultiplied) : picture.image;
    if (picture.image.isNull()) image.fill(Qt::transparent);
    const Measures v = measures_of(picture);
    for (std::size_t i = 0; i < v.size(); ++i) {
        image.setText(QString::fromLatin1(MEASURE_NAMES[i]), QString::number(v[i], 'g', 17));
    }
    image.setText(QStringLiteral("colour"),
                  picture.image.isNull() ? QStringLiteral("0") : QStringLiteral("1"));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG")) file.commit();
}

// Whether `text` holds a character that may begin a colour emoji.
bool may_hold_emoji(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x2000) return true;
    }
    return false;
}

// The characters that begin an emoji: symbols (the regional indicators that
// make flags among them). Whether one is drawn in colour is found out when its
// picture is first drawn.
bool may_begin_emoji(char32_t c) { return c >= 0x2000 && QChar::category(c) == QChar::Symbol_Other; }

// What may follow the first character of an emoji: variation selectors, skin
// tones, the keycap, tags, and a joiner with the next character.
qsizetype emoji_end(const QString& text, qsizetype at) {
    while (at < text.size()) {
        const bool wide = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
        const qsizetype len = wide ? 2 : 1;
        const char32_t cp = wide ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
        if (cp == 0xFE0F || cp == 0xFE0E || cp == 0x20E3 || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
            (cp >= 0xE0020 && cp <= 0xE007F)) {
            at += len;
        } else if (cp == 0x200D && at + 1 < text.size()) {
            at += 1;
            at += text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        } else if (cp >= 0x1F1E6 && cp <= 0x1F1FF) {
            at += len;  // the second indicator of a flag
            break;
        } else {
            break;
        }
    }
    return at;
}

// The advance of words as a line of text lays them out (QFontMetrics may
// differ from it by a pixel), with or without the blanks they end with.
double advance_of(const QString& words, const QFont& font, bool with_end_blanks) {
    QTextLayout layout(words, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return with_end_blanks ? line.horizontalAdvance() : line.naturalTextWidth();
}

QHash<QString, std::shared_ptr<const EmojiPicture>>& kept_pictures() {
    static QHash<QString, std::shared_ptr<const EmojiPicture>> pictures;
    return pictures;
}

// The installed fonts, roughly: a picture drawn before fonts were added or
// removed is drawn again, as another font may draw it now.
QString fonts_mark() {
    static const QString mark = QString::number(QFontDatabase::families().size());
    return mark;
}

}  // namespace

void forget_emoji_pictures() { kept_pictures().clear(); }

std::shared_ptr<const EmojiPicture> emoji_picture(const QString& emoji, const QFont& font, qreal dpr) {
    auto& pictures = kept_pictures();
    // The font as asked for, the dots per inch its point size is counted in,
    // the pixel ratio and the installed fonts. (Asking the font for its pixel
    // size would load it, and an emoji font is what this spares loading.)
    const QString key = emoji + QLatin1Char('|') + font.key() + QLatin1Char('|') +
                        QString::number(screen_dpi()) + QLatin1Char('|') + QString::number(dpr) +
                        QLatin1Char('|') + fonts_mark();
    if (const auto found = pictures.constFind(key); found != pictures.cend()) return *found;
    auto picture = std::make_shared<EmojiPicture>();
    const QString path = picture_path(key);
    if (!read_saved(path, dpr, *picture)) {
        *picture = draw_picture(emoji, font, dpr);
        save_picture(path, *picture);
    }
    pictures.insert(key, picture);
    return picture;
}

void draw_emoji(QPainter& painter, QPointF origin, const EmojiPicture& picture) {
    // Where Qt draws a glyph: from the device pixel at or left of its pen
    // position, on the device pixel row nearest its baseline.
    const qreal dpr = picture.image.devicePixelRatio();
    painter.drawImage(QPointF(std::floor(origin.x() * dpr) / dpr - MARGIN,
                              snapped(origin.y(), dpr) - picture_baseline(picture.ascent, dpr)),
                      picture.image);
}

const EmojiText* KeptEmojiText::get(const QString& text, const QFont& font, qreal dpr) {
    if (!may_hold_emoji(text)) return nullptr;  // spares laying out plain text
    if (!_line || _text != text || _font != font || _dpr != dpr) {
        _line.emplace(text, font, dpr);
        _text = text;
        _font = font;
        _dpr = dpr;
    }
    return _line->has_pictures() ? &*_line : nullptr;
}

EmojiText::EmojiText(const QString& text, const QFont& font, qreal dpr) : _font(font) {
    // The font's own measures only when it draws words: for a line of emoji
    // alone it may be the emoji font itself.
    std::optional<QFontMetricsF> fm;
    auto measures = [&]() -> const QFontMetricsF& {
        if (!fm) fm.emplace(font);
        return *fm;
    };
    for (const QString& row : text.split(QLatin1Char('\n'))) {
        Line line;
        QString words;
        auto end_words = [&] {
            if (words.isEmpty()) return;
            line.pieces.append(
                {words, {}, advance_of(words, font, true), measures().horizontalAdvance(words)});
            words.clear();
        };
        for (qsizetype i = 0; i < row.size();) {
            const bool wide = row[i].isHighSurrogate() && i + 1 < row.size() && row[i + 1].isLowSurrogate();
            const char32_t cp = wide ? QChar::surrogateToUcs4(row[i], row[i + 1]) : row[i].unicode();
            const qsizetype next = i + (wide ? 2 : 1);
            if (!may_begin_emoji(cp)) {
                words += row.mid(i, next - i);
                i = next;
                continue;
            }
            const qsizetype end = emoji_end(row, next);
            const QString emoji = row.mid(i, end - i);
            std::shared_ptr<const EmojiPicture> picture = emoji_picture(emoji, font, dpr);
            if (picture->image.isNull()) {
                words += emoji;
            } else {
                end_words();
                line.ascent = std::max(line.ascent, picture->line_ascent);
                line.descent = std::max(line.descent, picture->line_descent);
                line.pieces.append({QString(), picture, picture->advance, picture->advance});
                ++_pictures;
            }
            i = end;
        }
        end_words();
        // A line's width leaves out the blanks it ends with.
        if (!line.pieces.isEmpty() && !line.pieces.back().picture) {
            Piece& last = line.pieces.back();
            last.advance = advance_of(last.text, font, false);
            QString words = last.text;
            while (!words.isEmpty() && words.back().isSpace()) words.chop(1);
            last.align_advance = measures().horizontalAdvance(words);
        }
        // A line with words, or none at all, holds the font's own box.
        if (line.pieces.isEmpty() || std::any_of(line.pieces.cbegin(), line.pieces.cend(),
                                                 [](const Piece& p) { return !p.picture; })) {
            line.ascent = std::max(line.ascent, measures().ascent());
            line.descent = std::max(line.descent, measures().descent());
        }
        for (const Piece& piece : line.pieces) {
            line.width += piece.advance;
            line.align_width += piece.align_advance;
        }
        _lines.append(std::move(line));
    }
    // As QPainter places lines: each after the one above and the font's
    // leading, on a whole pixel.
    const double leading = _lines.size() > 1 ? measures().leading() : 0.0;
    for (Line& line : _lines) {
        if (&line != &_lines.front()) line.top = std::ceil(_height + leading);
        _height = line.top + line.ascent + line.descent;
        _width = std::max(_width, line.width);
    }
}

QSize EmojiText::size() const { return QRectF(0, 0, _width, _height).toAlignedRect().size(); }

void EmojiText::draw_line(QPainter& painter, const Line& line, QPointF origin) const {
    double x = origin.x();
    for (const Piece& piece : line.pieces) {
        if (piece.picture) {
            draw_emoji(painter, QPointF(x, origin.y()), *piece.picture);
        } else {
            painter.drawText(QPointF(x, origin.y()), piece.text);
        }
        x += piece.advance;
    }
}

void EmojiText::draw(QPainter& painter, QPointF origin) const {
    if (_lines.isEmpty()) return;
    painter.setFont(_font);
    draw_line(painter, _lines.front(), origin);
}

void EmojiText::draw_in(QPainter& painter, const QRectF& rect, int alignment) const {
    double y = rect.y();
    if (alignment & Qt::AlignBottom) y += rect.height() - _height;
    else if (alignment & Qt::AlignVCenter) y += (rect.height() - _height) / 2;
    // QPainter aligns a line by its width as QFontMetricsF measures it, which
    // may be a pixel short of the width it lays out.
    QList<double> lefts;
    QRectF bounds(rect.x(), y, 0, _height);
    for (const Line& line : _lines) {
        double x = rect.x();
        if (alignment & Qt::AlignRight) x += rect.width() - line.align_width;
        else if (alignment & Qt::AlignHCenter) x += (rect.width() - line.align_width) / 2;
        lefts.append(x);
        bounds |= QRectF(x, y, line.width, _height);
    }
    // Text that reaches out of the rectangle is cut at it.
    const bool clip = !rect.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    painter.setFont(_font);
    for (qsizetype i = 0; i < _lines.size(); ++i) {
        const Line& line = _lines[i];
        draw_line(painter, line, QPointF(lefts[i], y + line.top + line.ascent));
    }
    if (clip) painter.restore();
}

}  // namespace tw::ui
