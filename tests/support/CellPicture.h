#pragma once

#include <cstdlib>

#include <QImage>
#include <QRect>

// How far two colours lie apart: the sum of their channels' differences.
inline int ColourDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The share of the pixels along a cell's edge (its outer two pixels) that differ clearly
// between two pictures of a grid: how plainly a mark on the cell shows.
inline double EdgeChanged(const QImage& a, const QImage& b, const QRect& cell)
{
    int edge = 0, changed = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const bool inside =
                x > cell.left() + 1 && x < cell.right() - 1 && y > cell.top() + 1 && y < cell.bottom() - 1;
            if (inside || !a.rect().contains(x, y) || !b.rect().contains(x, y)) continue;
            ++edge;
            if (ColourDistance(a.pixel(x, y), b.pixel(x, y)) >= 90) ++changed;
        }
    return edge ? double(changed) / edge : 0;
}
