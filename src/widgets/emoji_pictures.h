#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class QPainter;

namespace tw::ui {

// Colour emoji drawn from pictures.
//
// Qt draws a character the text's font lacks with a fallback font, and each
// size and weight of text that shows a colour emoji loads the emoji font once
// more: a match over every installed font, the font file, and the decoding of
// each emoji's compressed picture. On the first screen that was a quarter of
// the work before the first paint. Here each emoji is drawn once per font, by
// Qt and exactly as Qt draws it, into a picture kept with its measures in the
// user's cache folder; later runs read the picture and never load the emoji
// font. A symbol drawn in one colour (by a fallback font that takes the pen's
// colour) is remembered as such and left to Qt.
struct EmojiPicture {
    QImage image;  // null: not a colour picture; drawn by Qt as text
    // In logical pixels: the advance, and the ascent and descent of the font
    // that draws the emoji (the line box grows to hold them).
    double advance = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    // The line box of the emoji alone in the font asked for (which holds
    // that font's box too), so a line of emoji alone never loads that font.
    double line_ascent = 0.0;
    double line_descent = 0.0;
    // The emoji's tight box, relative to the pen position on the baseline.
    QRectF ink;
};

// The picture of `emoji` (one emoji with its modifiers) as `font` draws it at
// device pixel ratio `dpr`. Kept for the run; read from the cache folder or
// drawn and saved there on first use. Call on the user-interface thread.
std::shared_ptr<const EmojiPicture> emoji_picture(const QString& emoji, const QFont& font, qreal dpr);

// Forgets the pictures kept for the run; the cache folder keeps its files.
void forget_emoji_pictures();

// Draws a colour picture with the pen position at `origin` (on the baseline).
void draw_emoji(QPainter& painter, QPointF origin, const EmojiPicture& picture);

// Text whose colour emoji come from pictures; words are drawn in the font.
// Measures and places each line as QPainter::drawText does: a line's width is
// the sum of its advances, its box holds the tallest font on it, and each
// line starts on a whole pixel after the font's leading.
class EmojiText {
public:
    EmojiText() = default;
    EmojiText(const QString& text, const QFont& font, qreal dpr);

    // Whether any emoji is drawn from a picture (otherwise Qt can draw the
    // text as it is, at no extra cost).
    bool has_pictures() const { return _pictures > 0; }
    // The box QFontMetrics::boundingRect gives for the text.
    QSize size() const;

    // Draws the text in `rect` as QPainter::drawText(rect, alignment, text) places it.
    void draw_in(QPainter& painter, const QRectF& rect, int alignment) const;
    // Draws one line of text with its pen position at `origin` (on the baseline).
    void draw(QPainter& painter, QPointF origin) const;

private:
    struct Piece {
        QString text;
        std::shared_ptr<const EmojiPicture> picture;  // none: words
        double advance = 0.0;                         // as a line lays it out
        double align_advance = 0.0;                   // as QFontMetricsF measures it
    };
    struct Line {
        QList<Piece> pieces;
        double width = 0.0, align_width = 0.0, ascent = 0.0, descent = 0.0;
        double top = 0.0;  // from the top of the text
    };
    void draw_line(QPainter& painter, const Line& line, QPointF origin) const;

    QFont _font;
    QList<Line> _lines;
    int _pictures = 0;
    double _width = 0.0, _height = 0.0;
};

// A widget's text as EmojiText, kept until the text, the font or the pixel
// ratio changes.
class KeptEmojiText {
public:
    // The text with its emoji as pictures, or null when it has none (text
    // with no character that may be an emoji is not laid out at all).
    const EmojiText* get(const QString& text, const QFont& font, qreal dpr);

private:
    QString _text;
    QFont _font;
    qreal _dpr = 0;
    std::optional<EmojiText> _line;
};

}  // namespace tw::ui
