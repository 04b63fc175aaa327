/*
 * Tests ChooseFlashRenderer, which picks WebGL or Canvas from the GL renderer string and a
 * requested name. Software rasterizers and an empty GL string get Canvas, and hardware gets WebGL.
 * A request of webgl or canvas, trimmed and in any case, overrides the GL string, while any other
 * request is ignored. RuffleRendererName gives the backend name for each choice.
 */
#include "flash/renderer.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

TEST(FlashRenderer, WebGlOnAGpuCanvasOnSoftwareOrNoGlUnlessAskedOtherwise)
{
    const struct {
        const char *gl;
        const char *asked;
        TFlashRenderer want;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "", TFlashRenderer::Canvas},
        {"Mesa softpipe", "", TFlashRenderer::Canvas},
        {"Software Rasterizer", "", TFlashRenderer::Canvas},
        {"Google SwiftShader", "", TFlashRenderer::Canvas},
        {"", "", TFlashRenderer::Canvas},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "", TFlashRenderer::WebGl},
        {"AMD Radeon RX 580 (polaris10, LLVM 15.0.6, DRM 3.49)", "", TFlashRenderer::WebGl},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", "", TFlashRenderer::WebGl},
        // Asked for: either way, whatever the GL.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "webgl", TFlashRenderer::WebGl},
        {"", " WebGL ", TFlashRenderer::WebGl},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", "canvas", TFlashRenderer::Canvas},
        // An unknown wish is no wish.
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", "vulkan", TFlashRenderer::WebGl},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "gpu", TFlashRenderer::Canvas},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.gl) + " / " + c.asked);
        const TFlashRendererChoice choice = ChooseFlashRenderer(QString::fromUtf8(c.gl), QString::fromUtf8(c.asked));
        EXPECT_EQ(choice.Renderer, c.want);
        // Every choice, whether requested or detected, must carry a non-empty reason.
        EXPECT_FALSE(choice.Why.isEmpty());
    }
    EXPECT_STREQ(RuffleRendererName(TFlashRenderer::WebGl), "wgpu-webgl");
    EXPECT_STREQ(RuffleRendererName(TFlashRenderer::Canvas), "canvas");
}

} // namespace
} // namespace gb
