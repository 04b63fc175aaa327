#pragma once
// How glimmerbox-flash draws, chosen once per machine at its start.
//
// Ruffle's WebGL renderer (its wgpu one on WebGL) draws what its canvas
// renderer cannot: filters (blur, drop shadow, glow, bevel) and Stage3D. It
// needs the browser's GL, and on software GL the browser's compositing in GL
// costs a core's worth: a 400x300 movie at 30 fps took 84 % of a core with
// it against 18 % with the canvas renderer and compositing in software. So
// WebGL where the GL is a real GPU's, the canvas renderer and no GL at all
// where it is software (or missing); GB_FLASH_RENDERER=webgl or canvas
// overrides the choice. Ruffle falls back to its canvas renderer by itself
// where WebGL fails.
#include <QString>

namespace gb {

enum class TFlashRenderer { Canvas, WebGl };

struct TFlashRendererChoice {
    TFlashRenderer Renderer = TFlashRenderer::Canvas;
    QString Why;  // for the trace
};

// glRenderer: GL_RENDERER of a context the helper could make (empty: none);
// asked: GB_FLASH_RENDERER (empty or unknown: choose).
TFlashRendererChoice ChooseFlashRenderer(const QString &glRenderer, const QString &asked);

// Ruffle's name of the renderer it is to try first.
inline const char *RuffleRendererName(TFlashRenderer r) { return r == TFlashRenderer::WebGl ? "wgpu-webgl" : "canvas"; }

} // namespace gb
