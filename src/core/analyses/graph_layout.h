#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tw {

struct GraphPoint {
    double x = 0;
    double y = 0;
};

// Positions for a drawing of a graph: a force-directed layout (connected
// nodes pull together, all nodes push apart) in a square of side `size`,
// the same for the same input. Edges are pairs of node indexes.
std::vector<GraphPoint> force_layout(std::size_t nodes,
                                     const std::vector<std::pair<std::size_t, std::size_t>>& edges,
                                     double size = 1000.0, int iterations = 150);

}  // namespace tw
