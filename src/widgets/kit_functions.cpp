#include "widgets/kit_functions.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <QScreen>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWidget>

#include "core/theme/palette.h"
#include "widgets/plain_label.h"
#include "widgets/theme.h"
#include "widgets/theme_css.h"

#include <functional>

namespace tw::ui {

QString cache_folder(const QString& name) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString dir = base + "/tomewright/" + name;
    return !base.isEmpty() && QDir().mkpath(dir) ? dir : QString();
}

namespace {

QString h(const QColor& c) { return Theme::hex(c); }

// Pictures for style sheets, which take them as image files only: each is
// drawn once, at twice the size it is shown for sharp edges, into the user's
// cache folder, where later runs find it (drawing and saving a dozen of them
// took a few milliseconds of every start). The number in the folder's name
// goes up whenever a drawing below changes. When the cache cannot be written,
// a private temporary folder serves the run.
QString picture_folder() {
    static const QString folder = cache_folder(QStringLiteral("pictures-1"));
    return folder;
}

QString temporary_picture_folder() {
    static QTemporaryDir folder(QDir::tempPath() + "/tomewright-pictures-XXXXXX");
    return folder.path();
}

QString picture_file(const QString& name, const std::function<void(QPainter&)>& draw) {
    const QString file_name = "/" + name + ".png";
    const QString cached = picture_folder().isEmpty() ? QString() : picture_folder() + file_name;
    if (!cached.isEmpty() && QFile::exists(cached)) return cached;
    const int size = 16;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    // Quality 100 stores the few pixels uncompressed. Written whole or not at
    // all, so a run starting at the same time never reads half a picture.
    if (!cached.isEmpty()) {
        QSaveFile file(cached);
        if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG", 100) && file.commit()) return cached;
    }
    const QString path = temporary_picture_folder() + file_name;
    if (!QFile::exists(path)) image.save(path, "PNG", 100);
    return path;
}

// A small triangle pointing `direction` ('u', 'd', 'l', 'r') in `color`.
QString arrow_image(const QColor& color, char direction) {
    return picture_file(QString("arrow_%1_%2").arg(QChar(direction)).arg(h(color).mid(1)),
                        [&](QPainter& painter) {
                            painter.setPen(Qt::NoPen);
                            painter.setBrush(color);
                            QPolygonF tri;
                            switch (direction) {
                                case 'u': tri << QPointF(2, 12) << QPointF(14, 12) << QPointF(8, 4); break;
                                case 'l': tri << QPointF(12, 2) << QPointF(12, 14) << QPointF(4, 8); break;
                                case 'r': tri << QPointF(4, 2) << QPointF(4, 14) << QPointF(12, 8); break;
                                default: tri << QPointF(2, 4) << QPointF(14, 4) << QPointF(8, 12); break;
                            }
                            painter.drawPolygon(tri);
                        });
}

// The tick mark of ticked check boxes. It shows in BG on the accent fill of
// the box, and BG is the fixed base mixed with the accent: the base drawn at
// the opacity (1 - tint strength) over the accent gives BG for every accent,
// so one picture serves them all.
QString tick_image() {
    QColor color(tw::BG_TINT_BASE);
    color.setAlphaF(1.0 - tw::BG_TINT_STRENGTH);
    return picture_file(
        QString("tick_%1_%2").arg(h(color).mid(1)).arg(color.alpha()), [&](QPainter& painter) {
            QPen pen(color, 2.6);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.drawPolyline(QPolygonF() << QPointF(3, 8.5) << QPointF(6.5, 12) << QPointF(13, 4));
        });
}

// The shared sheet names the colours that follow the accent by their roles in
// the application palette (see dark_palette()), so its text stays the same
// when the accent changes: a new application sheet would re-polish every
// widget of the program, while a new application palette only needs the
// widgets these rules style polished again (recolor_program() does that).
const QString& P_BG = CSS_BG;
const QString& P_CARD = CSS_BG_CARD;
const QString& P_INPUT = CSS_BG_INPUT;
const QString& P_HOVER = CSS_BG_HOVER;
const QString& P_BORDER = CSS_BORDER;
const QString& P_ACCENT = CSS_ACCENT;
const QString& P_ACCENT_DIM = CSS_ACCENT_DIM;

QString arrow_rule(const QString& selector, const QColor& color, char direction) {
    return QString("%1 { image: url(%2); width: 8px; height: 8px; }\n")
        .arg(selector, arrow_image(color, direction));
}

QString scrollbar_sheet() {
    QString s;
    for (const char* dir : {"vertical", "horizontal"}) {
        const bool vertical = QString(dir) == "vertical";
        const QString bar = QString("QScrollBar:%1").arg(dir);
        s += QString("%1 { background: %2; border: 0px solid %2; %3: 10px; margin: 0px; }\n")
                 .arg(bar, P_INPUT, vertical ? "width" : "height");
        s += QString("%1[%2=\"dark\"] { border: 1px solid %3; }\n").arg(bar, kVariantProperty, P_BORDER);
        s += QString("QScrollBar::handle:%1 { background: %2; border: none; min-%3: 20px; }\n")
                 .arg(dir, P_HOVER, vertical ? "height" : "width");
        s += QString("QScrollBar::handle:%1:hover { background: %2; }\n").arg(dir, P_ACCENT_DIM);
        s += QString("QScrollBar::handle:%1:pressed { background: %2; }\n").arg(dir, P_ACCENT);
        s += QString("QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: none; }\n").arg(dir);
        s += QString(
                 "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { background: %2;"
                 " border: none; %3: 10px; subcontrol-origin: margin; }\n")
                 .arg(dir, P_INPUT, vertical ? "height" : "width");
    }
    s += arrow_rule("QScrollBar::up-arrow:vertical", Theme::FG_DIM, 'u');
    s += arrow_rule("QScrollBar::down-arrow:vertical", Theme::FG_DIM, 'd');
    s += arrow_rule("QScrollBar::left-arrow:horizontal", Theme::FG_DIM, 'l');
    s += arrow_rule("QScrollBar::right-arrow:horizontal", Theme::FG_DIM, 'r');
    return s;
}

QString views_sheet() {
    QString s;
    s += QString(
             "QTreeView, QListView, QTableView { background: %1; color: %2; border: none;"
             " selection-background-color: %3; selection-color: %4;"
             " alternate-background-color: %1; outline: 0; }\n")
             .arg(P_INPUT, h(Theme::FG), P_ACCENT, P_BG);
    s += QString("QTreeView::item:selected, QListView::item:selected { background: %1; color: %2; }\n")
             .arg(P_ACCENT, P_BG);
    s += QString("QTreeView[%1=\"dark\"], QListView[%1=\"dark\"] { border: 1px solid %2; }\n")
             .arg(kVariantProperty, P_BORDER);
    s += QString("QHeaderView { background: %1; border: none; }\n").arg(P_CARD);
    s += QString(
             "QHeaderView::section { background: %1; color: %2; border: none;"
             " padding: 3px 6px; }\n")
             .arg(P_CARD, h(Theme::FG_DIM));
    s += QString("QHeaderView::section:hover { background: %1; }\n").arg(P_HOVER);
    return s;
}

QString combo_sheet() {
    QString s;
    s += QString(
             "QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 2px 6px;"
             " selection-background-color: %4; selection-color: %5; }\n")
             .arg(P_INPUT, h(Theme::FG), P_BORDER, P_ACCENT, P_BG);
    s += QString("QComboBox::drop-down { background: %1; border: none; width: 18px; }\n").arg(P_HOVER);
    s += QString("QComboBox::drop-down:hover { background: %1; }\n").arg(P_ACCENT_DIM);
    s += arrow_rule("QComboBox::down-arrow", Theme::FG_DIM, 'd');
    s += QString(
             "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
             " selection-background-color: %4; selection-color: %5; outline: 0; }\n")
             .arg(P_INPUT, h(Theme::FG), P_BORDER, P_ACCENT, P_BG);
    return s;
}

// Flat check boxes and radio buttons: a box in the input colour, filled with
// the accent when ticked; a ticked check box shows a tick mark.
QString indicator_sheet() {
    QString s;
    s += QString(
             "QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px;"
             " background: %1; border: 1px solid %2; }\n")
             .arg(P_INPUT, h(Theme::FG_DIM));
    s += QString("QRadioButton::indicator { border-radius: 7px; }\n");
    s += QString(
             "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %1;"
             " border: 1px solid %1; }\n")
             .arg(P_ACCENT);
    s += QString("QCheckBox::indicator:checked { image: url(%1); }\n").arg(tick_image());
    s += QString("QCheckBox::indicator:hover, QRadioButton::indicator:hover { border: 1px solid %1; }\n")
             .arg(P_ACCENT);
    return s;
}

// Spin boxes: two flat step buttons at the right edge, each with its arrow.
QString spin_box_sheet() {
    QString s;
    s += "QAbstractSpinBox { padding-right: 15px; }\n";
    for (const char* part : {"up", "down"}) {
        s += QString(
                 "QAbstractSpinBox::%1-button { subcontrol-origin: padding;"
                 " subcontrol-position: %2 right; width: 14px; background: %3; border: none;"
                 " border-left: 1px solid %4; }\n")
                 .arg(part, QString(part) == "up" ? "top" : "bottom", P_HOVER, P_BORDER);
        s += QString("QAbstractSpinBox::%1-button:hover { background: %2; }\n").arg(part, P_ACCENT_DIM);
        s += QString("QAbstractSpinBox::%1-button:pressed { background: %2; }\n").arg(part, P_ACCENT);
        const char dir = QString(part) == "up" ? 'u' : 'd';
        s += QString("QAbstractSpinBox::%1-arrow { image: url(%2); width: 7px; height: 7px; }\n")
                 .arg(part, arrow_image(Theme::FG, dir));
        s += QString(
                 "QAbstractSpinBox::%1-arrow:disabled, QAbstractSpinBox::%1-arrow:off"
                 " { image: url(%2); }\n")
                 .arg(part, arrow_image(Theme::FG_DIM, dir));
    }
    return s;
}

// Sliders: a trough in the input colour with an outline that shows on the
// card colour, the part before the handle and the handle in the accent.
QString slider_sheet() {
    QString s;
    s += QString(
             "QSlider::groove:horizontal { background: %1; border: 1px solid %2; height: 4px;"
             " border-radius: 3px; }\n")
             .arg(P_INPUT, h(Theme::FG_DIM));
    s += QString(
             "QSlider::sub-page:horizontal { background: %1; border: 1px solid %1;"
             " border-radius: 3px; }\n")
             .arg(P_ACCENT);
    s += QString(
             "QSlider::handle:horizontal { background: %1; width: 12px; margin: -5px 0;"
             " border-radius: 6px; }\n")
             .arg(P_ACCENT);
    s += QString("QSlider::handle:horizontal:hover { background: %1; }\n").arg(h(Theme::FG_BRIGHT));
    return s;
}

QPalette dark_palette() {
    QPalette p;
    p.setColor(QPalette::Window, Theme::BG);
    p.setColor(QPalette::WindowText, Theme::FG);
    p.setColor(QPalette::Base, Theme::BG_INPUT);
    p.setColor(QPalette::AlternateBase, Theme::BG_CARD);
    p.setColor(QPalette::Text, Theme::FG);
    p.setColor(QPalette::Button, Theme::BG_CARD);
    p.setColor(QPalette::ButtonText, Theme::FG);
    p.setColor(QPalette::BrightText, Theme::FG_BRIGHT);
    p.setColor(QPalette::Highlight, Theme::ACCENT);
    p.setColor(QPalette::HighlightedText, Theme::BG);
    p.setColor(QPalette::ToolTipBase, Theme::BG_HOVER);
    p.setColor(QPalette::ToolTipText, Theme::FG_BRIGHT);
    p.setColor(QPalette::PlaceholderText, Theme::FG_DIM);
    p.setColor(QPalette::Link, Theme::ACCENT);
    p.setColor(QPalette::LinkVisited, Theme::ACCENT_DIM);
    p.setColor(QPalette::Light, Theme::BG_HOVER);
    p.setColor(QPalette::Midlight, Theme::BORDER);
    p.setColor(QPalette::Mid, Theme::BORDER);
    p.setColor(QPalette::Dark, Theme::BG);
    p.setColor(QPalette::Shadow, Theme::BG);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, Theme::FG_DIM);
    }
    return p;
}

}  // namespace

void setup_scrollbar_style(QApplication* app) {
    if (!app) return;
    // Once the sheet below is set, style() is the style-sheet style, whose
    // name is not "fusion": setting Fusion again on every accent change would
    // re-polish every widget of the program. Hence the mark.
    static constexpr const char* FUSION_SET = "twFusionSet";
    if (!app->property(FUSION_SET).toBool()) {
        if (app->style()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
            if (QStyle* fusion = QStyleFactory::create("Fusion")) app->setStyle(fusion);
        }
        app->setProperty(FUSION_SET, true);
    }
    app->setPalette(dark_palette());
    const QString sheet = scrollbar_sheet() + views_sheet() + combo_sheet() + indicator_sheet() +
                          spin_box_sheet() + slider_sheet();
    if (app->styleSheet() != sheet) app->setStyleSheet(sheet);
}

void style_combobox(QComboBox* combo) {
    if (!combo) return;
    QString s;
    s += QString("QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 2px 6px; }\n")
             .arg(h(Theme::BG_INPUT), h(Theme::FG), h(Theme::BORDER));
    s += QString("QComboBox::drop-down { background: %1; border: none; width: 18px; }\n")
             .arg(h(Theme::BG_INPUT));
    s += arrow_rule("QComboBox::down-arrow", Theme::ACCENT, 'd');
    s += QString(
             "QComboBox QAbstractItemView { background: %1; color: %2;"
             " selection-background-color: %3; selection-color: %4; }\n")
             .arg(h(Theme::BG_INPUT), h(Theme::FG), h(Theme::ACCENT), h(Theme::BG));
    combo->setStyleSheet(s);
    combo->setFont(Theme::FONT);
    combo->setProperty(kStyledComboProperty, true);
}

void set_combo_row_unselectable(QComboBox* combo, int index) {
    if (!combo) return;
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    QStandardItem* item = model ? model->item(index) : nullptr;
    if (!item) return;
    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
}

QHBoxLayout* wrapped_label_row(QLabel* label, int wrap_width) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    label->setWordWrap(true);
    label->setMaximumWidth(wrap_width);
    // The row hands the label its capped width when it asks for the height.
    row->addWidget(label, 1);
    row->addStretch(0);
    return row;
}

QImage read_png(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QLabel* text_label(QWidget* parent, const QString& text, const QFont& font, const QColor& color) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(color)));
    return l;
}

QVBoxLayout* add_group_box(QVBoxLayout* page, QWidget* owner, const QString& title) {
    auto* box = new QGroupBox(title, owner);
    box->setFont(Theme::FONT);
    box->setStyleSheet(
        QStringLiteral("QGroupBox { background: %1; border: 1px solid %2; margin-top: 14px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 8px; color: %3; }")
            .arg(Theme::hex(Theme::BG_CARD), Theme::hex(Theme::BORDER), Theme::hex(Theme::ACCENT)));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(12, 12, 12, 12);
    inner->setSpacing(6);
    page->addWidget(box);
    return inner;
}

void center_window(QWidget* window, QWidget* parent, int width, int height) {
    if (!window) return;
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    window->resize(width, height);
    QPoint origin;
    QSize area;
    if (parent) {
        QWidget* top = parent->window();
        origin = top == parent ? parent->geometry().topLeft() : parent->mapToGlobal(QPoint(0, 0));
        area = parent->size();
    } else {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        origin = screen->availableGeometry().topLeft();
        area = screen->availableGeometry().size();
    }
    // Floor division, so a larger window sits left of / above the parent.
    auto half = [](int diff) { return diff >= 0 ? diff / 2 : -((-diff + 1) / 2); };
    window->move(origin.x() + half(area.width() - width), origin.y() + half(area.height() - height));
}

}  // namespace tw::ui
