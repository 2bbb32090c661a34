// The paper's own edges on a scan: where a dark background (an open or black lid) shows around the sheet,
// each side is fitted as a straight line with its own slope; a side where the paper reaches the scan's
// border lies against the glass edge.
#pragma once

#include <QPointF>
#include <QString>
#include <functional>
#include <optional>

enum class Side { Left, Top, Right, Bottom };

struct PaperEdge {
    enum class Kind {
        Border,  // the paper reaches the scan's border on this side (a white lid, or the sheet against it)
        Seen,    // a dark background and the paper's edge fitted
        Unclear, // a dark background but no straight edge
    } kind = Kind::Border;
    // The edge as across = a + b * along, in scan pixels: for the left and right sides across is x and along
    // is y; for the top and bottom, across is y and along is x.
    double a = 0, b = 0;
    double sigmaA = 0, sigmaB = 0; // standard errors from the fit's residuals
    double rmsPx = 0;
    double alongMean = 0;
    int points = 0;
};

// `grey(x, y)` of a w x h scan; `dark` a level the background is below; `midway(background)` the grey level
// half-way in reflectance between that background and the paper, where the edge is.
PaperEdge findPaperEdge(Side side, int w, int h, const std::function<int(int, int)>& grey, double dark,
                        const std::function<double(double)>& midway);
