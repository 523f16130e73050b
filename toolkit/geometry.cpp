/*
 * Computes window placement and layout arithmetic without a window system: centring a window,
 * choosing a monitor by overlap and then by gap, carrying a window to another monitor, scaling
 * integers with rounding, and grouping control rectangles into reading lines. followActiveMonitor
 * relies on nearestMonitor for both windows. readingLines uses orderOf twice: once to sort by top
 * and once to sort each line by left.
 */
#include "toolkit/geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>

namespace toolkit {

Point centredOrigin(int desktopWidth, int desktopHeight, int outerWidth, int outerHeight) {
    // A window larger than the desktop gives a negative offset, which is clamped to 0: desktop
    // 800, window 1000 gives -100, so 0.
    return {std::max(0, (desktopWidth - outerWidth) / 2),
            std::max(0, (desktopHeight - outerHeight) / 2)};
}

namespace {

long long overlapArea(const Rect& a, const Rect& b) {
    const long long w = std::min(a.right(), b.right()) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom(), b.bottom()) - std::max(a.top, b.top);
    // Rectangles that only touch or lie apart give a width or height of zero or less, so their
    // overlap counts as 0.
    return w > 0 && h > 0 ? w * h : 0;
}

long long distanceSquared(const Rect& a, const Rect& b) {
    // dx is the horizontal gap, 0 when the ranges overlap. If a spans 0..100 and b starts at 150,
    // dx is 50.
    const long long dx = std::max({0, b.left - a.right(), a.left - b.right()});
    const long long dy = std::max({0, b.top - a.bottom(), a.top - b.bottom()});
    return dx * dx + dy * dy;
}

} // namespace

std::optional<std::size_t> nearestMonitor(const Rect& window, std::span<const Rect> monitors) {
    std::optional<std::size_t> best;
    long long bestOverlap = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const long long area = overlapArea(window, monitors[i]);
        // Strict comparison keeps the earlier monitor on a tie, and zero overlap never wins, so
        // only a window that touches no monitor reaches the distance pass.
        if (area > bestOverlap) {
            bestOverlap = area;
            best = i;
        }
    }
    if (best) {
        return best;
    }
    // With an empty monitor list both loops are skipped, and best stays empty.
    long long bestDistance = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const long long d = distanceSquared(window, monitors[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

std::optional<Point> followActiveMonitor(const Rect& window, const Rect& activeWindow,
                                         std::span<const Rect> monitors) {
    const auto own = nearestMonitor(window, monitors);
    const auto active = nearestMonitor(activeWindow, monitors);
    if (!own || !active || *own == *active) {
        return std::nullopt;
    }
    const Rect& from = monitors[*own];
    const Rect& to = monitors[*active];
    // The offset within the monitor is kept: from.left 0, window.left 100 and to.left 1920 give x
    // 2020.
    Point p{to.left + (window.left - from.left), to.top + (window.top - from.top)};
    p.x = std::min(p.x, to.right() - window.width);
    p.y = std::min(p.y, to.bottom() - window.height);
    return p;
}

int scaleRounded(int value, int numerator, int denominator) {
    if (denominator == 0) {
        throw std::invalid_argument("scaleRounded: the denominator is 0");
    }
    // The product is taken in 64 bits so that int times int cannot overflow before the division.
    const std::int64_t product = std::int64_t{value} * numerator;
    const std::int64_t half = std::abs(std::int64_t{denominator}) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    // Rounding works on magnitudes and the sign is applied afterwards, so halves go away from
    // zero: 5×1÷2 gives (5+1)/2 = 3, and -5×1÷2 gives -3.
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(std::int64_t{denominator});
    return static_cast<int>(negative ? -magnitude : magnitude);
}

std::vector<std::vector<std::size_t>> readingLines(std::span<const Rect> controls) {
    std::vector<int> tops;
    tops.reserve(controls.size());
    for (const Rect& control : controls) {
        tops.push_back(control.top);
    }
    const std::vector<std::size_t> order = orderOf(tops);
    std::vector<std::vector<std::size_t>> lines;
    // Each pass takes the topmost remaining control as the head of a line. A following control
    // joins while its middle lies above the head's bottom: a head with top 10 and height 20 has
    // bottom 30, so a control with top 15 and height 20 has middle 25 and joins.
    for (std::size_t first = 0; first < order.size();) {
        const Rect& line = controls[order[first]];
        std::size_t end = first + 1;
        while (end < order.size() &&
               controls[order[end]].top + controls[order[end]].height / 2 < line.bottom()) {
            ++end;
        }
        std::vector<int> lefts;
        for (std::size_t i = first; i < end; ++i) {
            lefts.push_back(controls[order[i]].left);
        }
        std::vector<std::size_t> row;
        // orderOf returns positions within lefts, which are mapped back to control indexes through
        // order[first + i].
        for (const std::size_t i : orderOf(lefts)) {
            row.push_back(order[first + i]);
        }
        lines.push_back(std::move(row));
        first = end;
    }
    return lines;
}

std::vector<std::size_t> orderOf(std::span<const int> keys) {
    // The index breaks ties, so a plain sort keeps equal values in order, and every caller shares
    // one sort (the web build carries each sort it uses as code of its own).
    std::vector<std::pair<int, std::size_t>> keyed;
    keyed.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keyed.emplace_back(keys[i], i);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed) {
        order.push_back(entry.second);
    }
    return order;
}

} // namespace toolkit
