/*
 * Implements the zoom steps and picture resampling: Step finds the current step through Nearest
 * and moves one place, clamping at the ends; ZoomedPicture scales the image once to device pixels
 * and tags it with the ratio.
 */
#include "look/Zoom.h"

#include <QtMath>

#include <algorithm>
#include <cstdlib>

namespace QuestionZoom {

// On a tie the earlier step wins: 105 is 5 from both 100 and 110, and min_element keeps the first,
// 100.
int Nearest(int percent) {
    return *std::min_element(Steps.begin(), Steps.end(),
                             [percent](int a, int b) { return std::abs(a - percent) < std::abs(b - percent); });
}

int Step(int percent, int direction) {
    const auto at = std::find(Steps.begin(), Steps.end(), Nearest(percent));
    if (direction > 0)
        return at + 1 == Steps.end() ? *at : *(at + 1);
    if (direction < 0)
        return at == Steps.begin() ? *at : *(at - 1);
    return *at;
}

QPixmap ZoomedPicture(const QImage& picture, qreal zoom, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    if (picture.isNull() || (qFuzzyCompare(zoom, 1.0) && qFuzzyCompare(ratio, 1.0)))
        return QPixmap::fromImage(picture);
    const QSize pixels(qMax(1, qRound(picture.width() * zoom * ratio)), qMax(1, qRound(picture.height() * zoom * ratio)));
    QPixmap out = QPixmap::fromImage(picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    out.setDevicePixelRatio(ratio);
    return out;
}

} // namespace QuestionZoom
