#include "app/tabs/ai_brain/relationship_view.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWheelEvent>

#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {
constexpr int NODE_INDEX = 0;  // item data key: the node's index
constexpr std::size_t LABELLED_NODES = 40;

// Every connection of the picture as one item, drawn a pen at a time: a
// few thousand line items each cost the scene's index and the painter a
// call of their own, which held the window up for a tenth of a second once
// a map was shown.
class EdgesItem : public QGraphicsItem {
public:
    void add(const QPen& pen, const QLineF& line) {
        for (auto& [p, lines] : _groups)
            if (p == pen) {
                lines.push_back(line);
                _grow(line, pen);
                return;
            }
        _groups.emplace_back(pen, QList<QLineF>{line});
        _grow(line, pen);
    }
    QRectF boundingRect() const override { return _bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        for (const auto& [pen, lines] : _groups) {
            painter->setPen(pen);
            painter->drawLines(lines);
        }
    }

private:
    void _grow(const QLineF& line, const QPen& pen) {
        const double m = pen.widthF() / 2 + 1;
        _bounds |= QRectF(line.p1(), line.p2()).normalized().adjusted(-m, -m, m, m);
    }
    std::vector<std::pair<QPen, QList<QLineF>>> _groups;
    QRectF _bounds;
};
}  // namespace

RelationshipView::RelationshipView(QWidget* parent) : QGraphicsView(parent) {
    setScene(new QGraphicsScene(this));
    // A few hundred items at most: looked through in turn, with no index to
    // rebuild each time a map is shown.
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    setRenderHint(QPainter::Antialiasing);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setBackgroundBrush(Theme::BG_INPUT);
    setStyleSheet(QStringLiteral("QGraphicsView { border: 1px solid %1; }").arg(Theme::hex(Theme::BORDER)));
    setMinimumHeight(420);
}

void RelationshipView::set_picture(const RelationshipPicture& picture) {
    QGraphicsScene* s = scene();
    s->clear();
    _uids.clear();
    long long top = 1;
    for (const auto& n : picture.nodes) top = std::max(top, n.score);
    auto* edges = new EdgesItem();
    for (const auto& e : picture.edges) {
        const auto& a = picture.nodes[e.a].at;
        const auto& b = picture.nodes[e.b].at;
        QColor c = Theme::FG_DIM;
        c.setAlpha(e.strength > 6 ? 200 : 90);
        edges->add(QPen(c, std::min<double>(4.0, 0.5 + 0.4 * static_cast<double>(e.strength))),
                   QLineF(a.x, a.y, b.x, b.y));
    }
    edges->setZValue(0);
    s->addItem(edges);
    // Nodes in ranking order: the biggest get names.
    for (std::size_t i = 0; i < picture.nodes.size(); ++i) {
        const auto& n = picture.nodes[i];
        const double r = 4 + 14 * std::sqrt(static_cast<double>(n.score) / static_cast<double>(top));
        const QColor fill = n.score > 6 ? Theme::SUCCESS : n.score > 3 ? Theme::WARNING : Theme::FG_DIM;
        auto* dot =
            s->addEllipse(n.at.x - r, n.at.y - r, 2 * r, 2 * r, QPen(Theme::ACCENT, 1.2), QBrush(fill));
        dot->setZValue(1);
        dot->setData(NODE_INDEX, static_cast<qulonglong>(i));
        dot->setCursor(Qt::PointingHandCursor);
        dot->setToolTip(QStringLiteral("%1 - score %2").arg(QString::fromStdString(n.name)).arg(n.score));
        if (i < LABELLED_NODES) {
            auto* label = s->addSimpleText(QString::fromStdString(n.name), Theme::FONT_XS);
            label->setBrush(Theme::FG_BRIGHT);
            label->setPos(n.at.x + r + 2, n.at.y - 7);
            label->setZValue(2);
            label->setData(NODE_INDEX, static_cast<qulonglong>(i));
        }
        _uids.push_back(n.uid);
    }
    s->setSceneRect(s->itemsBoundingRect().adjusted(-20, -20, 20, 20));
    _zoomed = false;
    _fit();
}

void RelationshipView::_fit() {
    if (_zoomed || !isVisible() || width() < 10) return;
    resetTransform();
    fitInView(scene()->sceneRect(), Qt::KeepAspectRatio);
    _fit_scale = transform().m11();
}

void RelationshipView::showEvent(QShowEvent* event) {
    QGraphicsView::showEvent(event);
    _fit();
}

void RelationshipView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    _fit();
}

void RelationshipView::open_node(std::size_t index) {
    if (index < _uids.size() && on_open) on_open(_uids[index]);
}

void RelationshipView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    const double factor = std::pow(1.2, steps);
    const double current = transform().m11();
    // Zooming out stops where the whole picture shows; past that the wheel
    // goes on to scroll the page.
    const double least = _fit_scale > 0 ? std::min(_fit_scale, 1.0) : 0.05;
    if (factor < 1 && current <= least * 1.001) {
        event->ignore();
        return;
    }
    if (factor > 1 && current >= 20) {
        event->accept();
        return;
    }
    const double next = std::clamp(current * factor, least, 20.0);
    scale(next / current, next / current);
    _zoomed = true;
    event->accept();
}

void RelationshipView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        for (QGraphicsItem* item : items(event->position().toPoint())) {
            const QVariant v = item->data(NODE_INDEX);
            if (v.isValid()) {
                open_node(static_cast<std::size_t>(v.toULongLong()));
                event->accept();
                return;
            }
        }
    }
    QGraphicsView::mousePressEvent(event);
}

}  // namespace tw::app
