#pragma once

#include <QWidget>

namespace tw::ui {

// A rounded progress bar drawn by hand: track BG_INPUT/BORDER, fill ACCENT
// (at least one height wide once above zero), caption or percentage centred.
// Colours are read at every drawing.
class ThemedProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ThemedProgressBar(QWidget* parent, int width = 300, int height = 24);

    // Clamps to 0..1 (NaN counts as 0), keeps the caption, redraws.
    void set_progress(double value, const QString& caption = {});
    void reset();
    double progress() const { return _progress; }
    // What is drawn in the middle: the caption, else the truncated percentage.
    QString caption_text() const;
    // Width of the accent fill in pixels; 0 when nothing is filled.
    int filled_width() const;

    QSize sizeHint() const override { return {_width, _height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _progress = 0.0;
    QString _text;
    int _width, _height;
};

}  // namespace tw::ui
