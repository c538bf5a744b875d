// The zoom of the question area: its steps, and equation pictures drawn at a zoomed size.
#pragma once

#include <QImage>
#include <QPixmap>

#include <array>

namespace QuestionZoom {

// Percent of the texts' own size.
inline constexpr std::array<int, 6> Steps{100, 110, 125, 150, 175, 200};

// The step nearest to a percent, inside 100..200: a stored level that is no step is read as one.
int Nearest(int percent);
// The step after (direction > 0) or before (direction < 0) this one; it stops at either end.
int Step(int percent, int direction);

// A picture at zoom × its own size, resampled once from the decoded picture to the pixels of a
// device with this pixel ratio. The painter then draws it pixel for pixel, never stretched.
QPixmap ZoomedPicture(const QImage& picture, qreal zoom, qreal devicePixelRatio);

} // namespace QuestionZoom
