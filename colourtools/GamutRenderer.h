#pragma once
// Draws a TGamutScene with OpenGL into whatever framebuffer is bound: the view
// widget's, or a framebuffer object for pictures and tests. Every call needs a
// current context, the same one from Initialize to Release.

#include "colourtools/GamutScene.h"

#include <QOpenGLFunctions>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QOpenGLShaderProgram;

namespace colourtools {

class TGamutRenderer : protected QOpenGLFunctions {
public:
    TGamutRenderer();
    ~TGamutRenderer();
    TGamutRenderer(const TGamutRenderer&) = delete;
    TGamutRenderer& operator=(const TGamutRenderer&) = delete;

    // Compiles the shaders and makes the fixed geometry. False, with the reason
    // in Error, when the context cannot draw the scene.
    bool Initialize(std::string& Error);
    bool Initialized() const { return initialized_; }
    // Draws the whole scene over a Width x Height pixel viewport at (0, 0).
    void Render(const TGamutScene& Scene, int Width, int Height);
    // Frees every OpenGL object (the context must still be current).
    void Release();

private:
    struct TBuffer {
        GLuint vertices = 0, indices = 0;
        GLsizei indexCount = 0;
        uint64_t revision = ~uint64_t(0);
    };
    struct TLabelTexture {
        GLuint texture = 0;
        float aspect = 1; // width over height
    };
    void UploadMesh(const TGamutMesh& Mesh, TBuffer& Buffer);
    void UploadLibrary(const TGamutScene& Scene);
    void DrawLitBuffer(const TBuffer& Buffer, bool VertexColours);
    void SetPolygonLines(bool Lines);
    const TLabelTexture& LabelTexture(const std::string& Text);
    void FreeBuffer(TBuffer& Buffer);

    bool initialized_ = false;
    std::unique_ptr<QOpenGLShaderProgram> lit_, flat_;
    TBuffer solid1_, solid2_, sphere_, library_;
    GLuint axes_ = 0, labelQuad_ = 0;
    uint64_t libraryRevision_ = ~uint64_t(0);
    std::map<std::string, TLabelTexture> labels_;
    void (*polygonMode_)(GLenum, GLenum) = nullptr;
    QMatrix4x4 view_, projection_;
};

} // namespace colourtools
