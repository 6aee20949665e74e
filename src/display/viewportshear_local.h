// Holds only what the renderer's views need so far.
#pragma once

namespace QelGL {
class ViewPort;
}

// After SetPerspective: shifts the projection's centre by (-a, b) in both of the viewport's
// projection copies and loads it at once.
void SetViewPortShearProjection(QelGL::ViewPort& viewPort, float a, float b);
// Keeps the two values with the viewport; nothing draws with them.
void SetViewPortShear(QelGL::ViewPort& viewPort, float a, float b);
