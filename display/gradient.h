#pragma once
// Two-colour gradient backgrounds drawn as flat bands, ellipses, rectangles
// or triangles. Colours are Windows values 0x00BBGGRR.
#include <QImage>

#include <cstdint>

namespace gb {

// Style codes by the package's GradientStyle 0..8.
inline constexpr int32_t GradientStyleCodes[9] = {0, 1, 0, 2, 3, 4, 5, 10, 12};
// Style code for a GradientStyle; out-of-range styles draw nothing (code -1).
int32_t GradientStyleCode(int32_t gradientStyle);

// Colour of step i out of n between two colours, per component with MulDiv rounding.
uint32_t GradientStepColor(uint32_t color1, uint32_t color2, int32_t i, int32_t n);

// Draws the gradient over (0, 0, W, H) of canvas (the area is clipped to the
// canvas). Unknown style codes leave the canvas as it is.
void DrawGradient(QImage &canvas, int32_t styleCode, uint32_t color1, int32_t W, int32_t H, uint32_t color2);

// Random background: three Random(256) components; random style 1..8.
uint32_t RandomBackColor();
int32_t RandomGradientStyle();

} // namespace gb
