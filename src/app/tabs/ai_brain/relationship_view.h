#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QGraphicsView>

#include "core/analyses/graph_layout.h"
#include "core/model/entry.h"

namespace tw::app {

// What the relationship picture draws: the best-connected entries as nodes
// (sized by hub score) at laid-out positions, and their connections.
struct RelationshipPicture {
    struct Node {
        Uid uid = 0;
        std::string name;
        long long score = 0;
        GraphPoint at;
    };
    struct Edge {
        std::size_t a = 0;
        std::size_t b = 0;
        long long strength = 0;
    };
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    std::size_t left_out = 0;  // connected entries not drawn
};

// The relationship map as a picture: zoom with the mouse wheel, drag to
// move, click a node to open its entry.
class RelationshipView : public QGraphicsView {
    Q_OBJECT

public:
    explicit RelationshipView(QWidget* parent);

    void set_picture(const RelationshipPicture& picture);
    std::function<void(Uid)> on_open;
    std::size_t node_count() const { return _uids.size(); }
    // Opens the node `index` as a click would (for tests).
    void open_node(std::size_t index);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _fit();
    std::vector<Uid> _uids;
    bool _zoomed = false;   // the user zoomed: sizes no longer refit
    double _fit_scale = 0;  // the scale that shows the whole picture
};

}  // namespace tw::app
