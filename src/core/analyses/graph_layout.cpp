/*
 * Places nodes on a spiral and lets them settle under simulated forces. In each pass every pair
 * pushes apart, each edge pulls its ends together, and the summed shifts move the nodes only once
 * all forces are known. A falling temperature caps the movement, so early passes rearrange and
 * late ones refine. Nothing random is used, and a pass costs nodes squared plus edges.
 */
#include "core/analyses/graph_layout.h"

#include <algorithm>
#include <cmath>

namespace tw {

std::vector<GraphPoint> force_layout(std::size_t nodes,
                                     const std::vector<std::pair<std::size_t, std::size_t>>& edges,
                                     double size, int iterations) {
    std::vector<GraphPoint> pos(nodes);
    if (nodes == 0) return pos;
    // Start on a spiral: spread out and the same every time.
    const double golden = 2.399963229728653;
    for (std::size_t i = 0; i < nodes; ++i) {
        const double r = size * 0.45 * std::sqrt((static_cast<double>(i) + 0.5) / static_cast<double>(nodes));
        pos[i] = {size / 2 + r * std::cos(golden * static_cast<double>(i)),
                  size / 2 + r * std::sin(golden * static_cast<double>(i))};
    }
    // The distance at which a lone edge balances: with k * k / d2 pushing and d / k pulling, both
    // are 1 at d = k. For size 1000 and 100 nodes it is 1000 / 10 * 0.8 = 80.
    const double k = size / std::sqrt(static_cast<double>(nodes)) * 0.8;
    double temperature = size / 10;
    std::vector<GraphPoint> shift(nodes);
    // Each edge pulls less on nodes with many: dense maps stay spread out.
    std::vector<double> degree(nodes, 0.0);
    for (const auto& [a, b] : edges)
        if (a < nodes && b < nodes && a != b) {
            degree[a] += 1;
            degree[b] += 1;
        }
    for (int it = 0; it < iterations; ++it) {
        std::fill(shift.begin(), shift.end(), GraphPoint{});
        for (std::size_t a = 0; a < nodes; ++a)
            for (std::size_t b = a + 1; b < nodes; ++b) {
                double dx = pos[a].x - pos[b].x, dy = pos[a].y - pos[b].y;
                double d2 = dx * dx + dy * dy;
                // Coinciding nodes have no direction to part in and would divide by zero, so they
                // get a small offset that varies with their indexes.
                if (d2 < 1e-6) {
                    dx = 0.01 * static_cast<double>((a + b) % 7 + 1);
                    dy = 0.01;
                    d2 = dx * dx + dy * dy;
                }
                const double f = k * k / d2;  // repulsion / distance
                shift[a].x += dx * f;
                shift[a].y += dy * f;
                shift[b].x -= dx * f;
                shift[b].y -= dy * f;
            }
        for (const auto& [a, b] : edges) {
            if (a >= nodes || b >= nodes || a == b) continue;
            const double dx = pos[a].x - pos[b].x, dy = pos[a].y - pos[b].y;
            const double d = std::sqrt(dx * dx + dy * dy) + 1e-9;
            const double f = d / k / std::max(1.0, (degree[a] + degree[b]) / 2);  // attraction / distance
            shift[a].x -= dx * f;
            shift[a].y -= dy * f;
            shift[b].x += dx * f;
            shift[b].y += dy * f;
        }
        for (std::size_t i = 0; i < nodes; ++i) {
            const double len = std::sqrt(shift[i].x * shift[i].x + shift[i].y * shift[i].y);
            if (len > 0) {
                // The shift gives the direction; its length counts only up to the temperature.
                const double step = std::min(len, temperature);
                pos[i].x += shift[i].x / len * step;
                pos[i].y += shift[i].y / len * step;
            }
            // A weak pull to the middle keeps loose parts in view.
            pos[i].x += (size / 2 - pos[i].x) * 0.01;
            pos[i].y += (size / 2 - pos[i].y) * 0.01;
            pos[i].x = std::clamp(pos[i].x, 0.0, size);
            pos[i].y = std::clamp(pos[i].y, 0.0, size);
        }
        // For size 1000 the cap falls by 3% a pass from 100 to its floor of 2, reached after about
        // 129 passes.
        temperature = std::max(size / 500, temperature * 0.97);
    }
    return pos;
}

}  // namespace tw
