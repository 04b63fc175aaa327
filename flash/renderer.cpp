/*
 * Picks the Flash helper's renderer: an explicit request wins, otherwise a missing or software GL
 * gives the canvas renderer and any other GL gives WebGL, with a reason kept for the trace.
 */
#include "flash/renderer.h"

namespace gb {

TFlashRendererChoice ChooseFlashRenderer(const QString &glRenderer, const QString &asked)
{
    // Trimmed and lowercased, so " WebGL " counts; any other value falls through to the automatic
    // choice.
    const QString a = asked.trimmed().toLower();
    if (a == QLatin1String("webgl"))
        return {TFlashRenderer::WebGl, QStringLiteral("asked for (GB_FLASH_RENDERER)")};
    if (a == QLatin1String("canvas"))
        return {TFlashRenderer::Canvas, QStringLiteral("asked for (GB_FLASH_RENDERER)")};
    if (glRenderer.trimmed().isEmpty())
        return {TFlashRenderer::Canvas, QStringLiteral("no OpenGL")};
    // Mesa's and Chromium's rasterisers in software.
    static const char *const software[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                           "swiftshader", "lavapipe"};
    // Matched case-insensitively as a substring, so a renderer string containing "llvmpipe"
    // selects Canvas; Why keeps the original text.
    const QString gl = glRenderer.toLower();
    for (const char *s : software)
        if (gl.contains(QLatin1String(s)))
            return {TFlashRenderer::Canvas, QStringLiteral("OpenGL in software (%1)").arg(glRenderer)};
    return {TFlashRenderer::WebGl, QStringLiteral("OpenGL on a GPU (%1)").arg(glRenderer)};
}

} // namespace gb
