/*
 * Draws the gamut scene with OpenGL: axes, two marker spheres, library points, axis labels and up
 * to two gamut solids. Initialize needs a current context. It compiles a lit program, with
 * per-vertex diffuse light from a light that moves with the camera, and a flat textured program
 * for labels. It also uploads the static sphere, axis and label-quad buffers. Release deletes
 * these GL objects and also needs the context current. Render uploads a mesh or the library points
 * only when their revision stamps differ from the last upload. It draws axes, markers and points
 * first, then blended labels, then the solids last, so translucent ones blend over everything
 * else.
 */
#include "colourtools/GamutRenderer.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QPainter>

#include <cmath>
#include <vector>

namespace colourtools {

namespace {

// Vertex layout of the lit buffers: position, normal, colour (10 floats).
constexpr int kStride = 10 * sizeof(float);
// Eye-space place of the light that travels with the camera.
const QVector3D kLightEye(10.0f, 10.0f, 10.0f);
// Every library point is drawn in this one light grey.
const QColor kLibraryPointColor(210, 210, 210);

// The colour is chosen between u_color and the vertex colour by u_vertexColor, which is 0 or 1.
// When lit, rgb is scaled by 0.3 + 0.7 x diffuse, so a face turned away from the light keeps 30%,
// and diffuse 0.5 gives 0.65. A zero normal, as on the axes or a collapsed gamut corner, keeps
// diffuse at 1 and so the full colour.
const char* kLitVertex = R"(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec4 a_color;
uniform mat4 u_mvp;
uniform mat4 u_modelView;
uniform mat3 u_normalMatrix;
uniform vec3 u_lightEye;
uniform vec4 u_color;
uniform float u_vertexColor;
uniform float u_lit;
varying vec4 v_color;
void main()
{
    vec4 c = mix(u_color, a_color, u_vertexColor);
    if (u_lit > 0.5) {
        vec3 p = (u_modelView * vec4(a_position, 1.0)).xyz;
        vec3 n = u_normalMatrix * a_normal;
        float len = length(n);
        float diffuse = 1.0;
        if (len > 0.0) {
            vec3 l = normalize(u_lightEye - p);
            diffuse = max(dot(n / len, l), 0.0);
        }
        c.rgb = c.rgb * (0.3 + 0.7 * diffuse);
    }
    v_color = c;
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";

const char* kLitFragment = R"(
varying vec4 v_color;
void main()
{
    gl_FragColor = v_color;
}
)";

const char* kFlatVertex = R"(
attribute vec3 a_position;
attribute vec2 a_uv;
uniform mat4 u_mvp;
varying vec2 v_uv;
void main()
{
    v_uv = a_uv;
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";

// Uses only the texture's alpha. Fragments below 0.25 are discarded, so the transparent box around
// the letters writes no depth and hides nothing.
const char* kFlatFragment = R"(
uniform sampler2D u_texture;
uniform vec4 u_color;
varying vec2 v_uv;
void main()
{
    float a = texture2D(u_texture, v_uv).a;
    if (a < 0.25)
        discard;
    gl_FragColor = vec4(u_color.rgb, u_color.a * a);
}
)";

// Ten floats in the order the attribute offsets 0, 3 and 6 in kStride expect.
void Push(std::vector<float>& v, const QVector3D& p, const QVector3D& n, const QVector4D& c)
{
    v.insert(v.end(), {p.x(), p.y(), p.z(), n.x(), n.y(), n.z(), c.x(), c.y(), c.z(), c.w()});
}

// A unit sphere as (positions = normals, indices), counter-clockwise outward.
void UnitSphere(int Slices, int Stacks, std::vector<QVector3D>& Points, std::vector<uint32_t>& Indices)
{
    Points.clear();
    Indices.clear();
    for (int i = 0; i <= Stacks; ++i) {
        const float phi = float(M_PI) * float(i) / float(Stacks); // from the top pole
        for (int j = 0; j <= Slices; ++j) {
            const float theta = 2.0f * float(M_PI) * float(j) / float(Slices);
            Points.emplace_back(std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta));
        }
    }
    // Row length including the repeated seam point, used to step from one ring to the next.
    const int row = Slices + 1;
    for (int i = 0; i < Stacks; ++i)
        for (int j = 0; j < Slices; ++j) {
            const uint32_t a = uint32_t(i * row + j), b = a + uint32_t(row), c = b + 1, d = a + 1;
            if (i > 0)
                Indices.insert(Indices.end(), {a, b, d});
            if (i < Stacks - 1)
                Indices.insert(Indices.end(), {d, b, c});
        }
}

QVector4D ColourVector(const QColor& c) { return QVector4D(c.redF(), c.greenF(), c.blueF(), c.alphaF()); }

} // namespace

TGamutRenderer::TGamutRenderer() = default;
TGamutRenderer::~TGamutRenderer() = default;

// If either program fails, both are dropped and initialized_ stays false, so Render and Release do
// nothing. The link or compile log is put into Error.
bool TGamutRenderer::Initialize(std::string& Error)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) {
        Error = "no current OpenGL context";
        return false;
    }
    initializeOpenGLFunctions();
    lit_ = std::make_unique<QOpenGLShaderProgram>();
    flat_ = std::make_unique<QOpenGLShaderProgram>();
    auto build = [&](QOpenGLShaderProgram& p, const char* vs, const char* fs) {
        if (!p.addShaderFromSourceCode(QOpenGLShader::Vertex, vs) ||
            !p.addShaderFromSourceCode(QOpenGLShader::Fragment, fs) || !p.link()) {
            Error = p.log().toStdString();
            return false;
        }
        return true;
    };
    if (!build(*lit_, kLitVertex, kLitFragment) || !build(*flat_, kFlatVertex, kFlatFragment)) {
        lit_.reset();
        flat_.reset();
        return false;
    }
    // glPolygonMode is looked up only on desktop GL, since OpenGL ES has no such function.
    if (!context->isOpenGLES())
        polygonMode_ = reinterpret_cast<void (*)(GLenum, GLenum)>(context->getProcAddress("glPolygonMode"));

    // The marker sphere.
    std::vector<QVector3D> points;
    std::vector<uint32_t> indices;
    // Positions double as normals because the sphere has radius 1. Each marker scales it in
    // Render.
    UnitSphere(24, 16, points, indices);
    std::vector<float> v;
    for (const QVector3D& p : points)
        Push(v, p, p, QVector4D(1, 1, 1, 1));
    glGenBuffers(1, &sphere_.vertices);
    glGenBuffers(1, &sphere_.indices);
    glBindBuffer(GL_ARRAY_BUFFER, sphere_.vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sphere_.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    sphere_.indexCount = GLsizei(indices.size());

    // The axes, as line segments.
    std::vector<float> lines;
    // Two vertices per axis, which Render's glDrawArrays count of Axes().size() x 2 relies on.
    for (const TGamutAxis& axis : TGamutScene::Axes()) {
        Push(lines, axis.From, QVector3D(), QVector4D(1, 1, 1, 1));
        Push(lines, axis.To, QVector3D(), QVector4D(1, 1, 1, 1));
    }
    glGenBuffers(1, &axes_);
    glBindBuffer(GL_ARRAY_BUFFER, axes_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lines.size() * sizeof(float)), lines.data(), GL_STATIC_DRAW);

    // One quad for every label: x along the reading direction, y up, with its
    // texture coordinates (v = 0 at the top of the letters).
    const float quad[] = {0, -0.5f, 0, 0, 1, 1, -0.5f, 0, 1, 1, 1, 0.5f, 0, 1, 0,
                          0, -0.5f, 0, 0, 1, 1, 0.5f,  0, 1, 0, 0, 0.5f, 0, 0, 0};
    // The quad spans x 0..1 and y -0.5..0.5, so a label's Position marks the middle of its left
    // edge.
    glGenBuffers(1, &labelQuad_);
    glBindBuffer(GL_ARRAY_BUFFER, labelQuad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    // Unbinds both targets so later buffer calls cannot write into the quad or sphere buffers.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    initialized_ = true;
    return true;
}

// Deletes only the names that exist, then resets the struct to its defaults, so the next upload
// makes new ones.
void TGamutRenderer::FreeBuffer(TBuffer& Buffer)
{
    if (Buffer.vertices)
        glDeleteBuffers(1, &Buffer.vertices);
    if (Buffer.indices)
        glDeleteBuffers(1, &Buffer.indices);
    Buffer = TBuffer();
}

void TGamutRenderer::Release()
{
    if (!initialized_)
        return;
    FreeBuffer(solid1_);
    FreeBuffer(solid2_);
    FreeBuffer(sphere_);
    FreeBuffer(library_);
    glDeleteBuffers(1, &axes_);
    glDeleteBuffers(1, &labelQuad_);
    axes_ = labelQuad_ = 0;
    for (auto& [text, label] : labels_)
        glDeleteTextures(1, &label.texture);
    labels_.clear();
    lit_.reset();
    flat_.reset();
    // All ones, so the first UploadLibrary after a new Initialize does not match a stamp that
    // belonged to deleted buffers.
    libraryRevision_ = ~uint64_t(0);
    initialized_ = false;
}

void TGamutRenderer::UploadMesh(const TGamutMesh& Mesh, TBuffer& Buffer)
{
    // An unchanged revision means the GPU copy is current. The stamp is taken before uploading.
    if (Buffer.revision == Mesh.Revision)
        return;
    Buffer.revision = Mesh.Revision;
    if (!Buffer.vertices) {
        glGenBuffers(1, &Buffer.vertices);
        glGenBuffers(1, &Buffer.indices);
    }
    const size_t n = Mesh.Vertices.size();
    // If the colours or normals do not match the vertex count, no vertex data is sent and
    // indexCount becomes 0, so Render skips that solid.
    const bool whole = Mesh.Colors.size() == n && Mesh.Normals.size() == n;
    std::vector<float> v;
    v.reserve(n * 10);
    // One interleaved 10-float record per grid point, in vertex-number order, as the indices
    // expect.
    for (size_t i = 0; whole && i < n; ++i)
        Push(v, Mesh.Vertices[i], Mesh.Normals[i], Mesh.Colors[i]);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer.vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, Buffer.indices);
    const bool drawable = whole && n > 0;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, drawable ? GLsizeiptr(Mesh.Indices.size() * sizeof(uint32_t)) : 0,
                 drawable ? Mesh.Indices.data() : nullptr, GL_STATIC_DRAW);
    Buffer.indexCount = drawable ? GLsizei(Mesh.Indices.size()) : 0;
}

// Rebuilds the whole point cloud only when the scene's library revision changes.
void TGamutRenderer::UploadLibrary(const TGamutScene& Scene)
{
    if (libraryRevision_ == Scene.LibraryRevision())
        return;
    libraryRevision_ = Scene.LibraryRevision();
    if (!library_.vertices) {
        glGenBuffers(1, &library_.vertices);
        glGenBuffers(1, &library_.indices);
    }
    // Every point's sphere in one buffer, so that thousands of points are one
    // draw call.
    std::vector<QVector3D> points;
    std::vector<uint32_t> sphere;
    // An 8 x 6 sphere: 63 vertices and 240 indices per point. For 1,000 points that is 63,000
    // vertices and 240,000 indices.
    UnitSphere(8, 6, points, sphere);
    const auto& centres = Scene.LibraryPositions();
    std::vector<float> v;
    std::vector<uint32_t> indices;
    v.reserve(centres.size() * points.size() * 10);
    indices.reserve(centres.size() * sphere.size());
    const QVector4D colour = ColourVector(kLibraryPointColor);
    for (const QVector3D& c : centres) {
        // Each sphere's indices are offset by the number of vertices already pushed, since all
        // spheres share one buffer.
        const uint32_t base = uint32_t(v.size() / 10);
        for (const QVector3D& p : points)
            Push(v, c + p * TGamutScene::LibraryPointRadius, p, colour);
        for (uint32_t i : sphere)
            indices.push_back(base + i);
    }
    glBindBuffer(GL_ARRAY_BUFFER, library_.vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, library_.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    library_.indexCount = GLsizei(indices.size());
}

// The caller must have lit_ bound and its matrices set. u_vertexColor is 0 for markers, which take
// u_color, and 1 for library points and solids.
void TGamutRenderer::DrawLitBuffer(const TBuffer& Buffer, bool VertexColours)
{
    if (Buffer.indexCount == 0)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, Buffer.vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, Buffer.indices);
    const int pos = lit_->attributeLocation("a_position");
    const int nor = lit_->attributeLocation("a_normal");
    const int col = lit_->attributeLocation("a_color");
    lit_->enableAttributeArray(pos);
    lit_->setAttributeBuffer(pos, GL_FLOAT, 0, 3, kStride);
    // attributeLocation gives -1 for an attribute the shader compiler dropped, so the normal and
    // colour arrays are set only when present.
    if (nor >= 0) {
        lit_->enableAttributeArray(nor);
        lit_->setAttributeBuffer(nor, GL_FLOAT, 3 * sizeof(float), 3, kStride);
    }
    if (col >= 0) {
        lit_->enableAttributeArray(col);
        lit_->setAttributeBuffer(col, GL_FLOAT, 6 * sizeof(float), 4, kStride);
    }
    lit_->setUniformValue("u_vertexColor", VertexColours ? 1.0f : 0.0f);
    glDrawElements(GL_TRIANGLES, Buffer.indexCount, GL_UNSIGNED_INT, nullptr);
    lit_->disableAttributeArray(pos);
    if (nor >= 0)
        lit_->disableAttributeArray(nor);
    if (col >= 0)
        lit_->disableAttributeArray(col);
}

// Without polygonMode_, as on OpenGL ES, wire solids are drawn filled.
void TGamutRenderer::SetPolygonLines(bool Lines)
{
    // Back faces are culled, so setting both sides draws the front faces' edges.
    if (polygonMode_)
        polygonMode_(GL_FRONT_AND_BACK, Lines ? 0x1B01 /* GL_LINE */ : 0x1B02 /* GL_FILL */);
}

// One texture per distinct text, cached until Release. The text is drawn in white at 48 px bold, 4
// px wider than the text. Both sides are at least 1 px, so an empty text still gives a valid
// texture.
const TGamutRenderer::TLabelTexture& TGamutRenderer::LabelTexture(const std::string& Text)
{
    auto it = labels_.find(Text);
    if (it != labels_.end())
        return it->second;
    QFont font;
    font.setPixelSize(48);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QString text = QString::fromStdString(Text);
    const int w = std::max(1, metrics.horizontalAdvance(text) + 4), h = std::max(1, metrics.height());
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    TLabelTexture label;
    // Render stretches the quad's width by this ratio; with aspect 3 a label is three label
    // heights wide.
    label.aspect = float(w) / float(h);
    glGenTextures(1, &label.texture);
    glBindTexture(GL_TEXTURE_2D, label.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // RGBA8888 rows are w x 4 bytes, always a multiple of 4, which suits this alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
    glBindTexture(GL_TEXTURE_2D, 0);
    return labels_.emplace(Text, label).first->second;
}

void TGamutRenderer::Render(const TGamutScene& Scene, int Width, int Height)
{
    // Does nothing before a successful Initialize or after Release.
    if (!initialized_)
        return;
    view_ = Scene.Camera.ViewMatrix();
    projection_ = Scene.Camera.ProjectionMatrix(Width, Height);
    const QMatrix4x4 vp = projection_ * view_;

    glViewport(0, 0, Width, Height);
    const QColor bg = Scene.Background;
    glClearColor(float(bg.redF()), float(bg.greenF()), float(bg.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // LEQUAL lets a surface at equal depth draw over an earlier one.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);

    const QVector4D foreground = ColourVector(Scene.Foreground());
    lit_->bind();
    lit_->setUniformValue("u_lightEye", kLightEye);

    // Axes.
    lit_->setUniformValue("u_mvp", vp);
    lit_->setUniformValue("u_modelView", view_);
    lit_->setUniformValue("u_normalMatrix", view_.normalMatrix());
    // Axes are unlit and take the foreground colour, whatever their zero normals.
    lit_->setUniformValue("u_lit", 0.0f);
    lit_->setUniformValue("u_vertexColor", 0.0f);
    lit_->setUniformValue("u_color", foreground);
    glLineWidth(TGamutScene::AxisWidth);
    glBindBuffer(GL_ARRAY_BUFFER, axes_);
    const int pos = lit_->attributeLocation("a_position");
    lit_->enableAttributeArray(pos);
    lit_->setAttributeBuffer(pos, GL_FLOAT, 0, 3, kStride);
    glDrawArrays(GL_LINES, 0, GLsizei(TGamutScene::Axes().size() * 2));
    lit_->disableAttributeArray(pos);
    glLineWidth(1.0f);

    // Markers and library points, lit.
    lit_->setUniformValue("u_lit", 1.0f);
    for (const TGamutMarker* marker : {&Scene.Marker1, &Scene.Marker2}) {
        if (!marker->Visible)
            continue;
        // Translation before scaling sets the marker's radius in its own space; the normal matrix
        // comes from the combined model-view.
        QMatrix4x4 model;
        model.translate(marker->Position);
        model.scale(TGamutMarker::Radius);
        const QMatrix4x4 mv = view_ * model;
        lit_->setUniformValue("u_mvp", projection_ * mv);
        lit_->setUniformValue("u_modelView", mv);
        lit_->setUniformValue("u_normalMatrix", mv.normalMatrix());
        lit_->setUniformValue("u_color", ColourVector(marker->Color));
        DrawLitBuffer(sphere_, false);
    }
    // The library points are already in scene space, so the plain view-projection is restored.
    lit_->setUniformValue("u_mvp", vp);
    lit_->setUniformValue("u_modelView", view_);
    lit_->setUniformValue("u_normalMatrix", view_.normalMatrix());
    // Uploaded here because buffer uploads need the context that Render runs in.
    UploadLibrary(Scene);
    DrawLitBuffer(library_, true);
    lit_->release();

    // Axis labels, their letters' edges blended.
    glEnable(GL_BLEND);
    // Colour blends by source alpha, while destination alpha becomes a_s + a_d(1 - a_s). With a_d
    // = 1 this stays 1; for example, 0.4 + 1 x 0.6 = 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    flat_->bind();
    flat_->setUniformValue("u_texture", 0);
    flat_->setUniformValue("u_color", foreground);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, labelQuad_);
    const int fpos = flat_->attributeLocation("a_position");
    const int fuv = flat_->attributeLocation("a_uv");
    flat_->enableAttributeArray(fpos);
    flat_->enableAttributeArray(fuv);
    flat_->setAttributeBuffer(fpos, GL_FLOAT, 0, 3, 5 * sizeof(float));
    flat_->setAttributeBuffer(fuv, GL_FLOAT, 3 * sizeof(float), 2, 5 * sizeof(float));
    for (const TGamutLabel& label : TGamutScene::Labels()) {
        const TLabelTexture& t = LabelTexture(label.Text);
        const float h = TGamutScene::LabelHeight;
        // The model's columns are the reading direction scaled to the label's width, a vertical of
        // height h, the facing direction and the position. Quad x follows the text and quad y goes
        // up.
        const QVector3D along = label.Reading * (h * t.aspect), up(0, h, 0), facing = label.Facing();
        // QMatrix4x4 takes its values row by row, so each vector above becomes a column.
        const QMatrix4x4 model(along.x(), up.x(), facing.x(), label.Position.x(), along.y(), up.y(), facing.y(),
                               label.Position.y(), along.z(), up.z(), facing.z(), label.Position.z(), 0, 0, 0,
                               1);
        flat_->setUniformValue("u_mvp", vp * model);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    flat_->disableAttributeArray(fpos);
    flat_->disableAttributeArray(fuv);
    flat_->release();

    // The solids last, blended over what is behind them; a see-through solid
    // leaves the depth buffer alone so that the other one shows through it.
    // Blending stays on, and leaves the destination's alpha at 1: the picture is
    // opaque wherever it is shown.
    lit_->bind();
    // Pairs each scene solid with its own buffer and wire flag. Solid 1 is uploaded and drawn
    // before solid 2.
    const struct {
        const TGamutMesh* mesh;
        TBuffer* buffer;
        bool wire;
    } solids[] = {{&Scene.GLFreeForm1, &solid1_, Scene.Wire1}, {&Scene.GLFreeForm2, &solid2_, Scene.Wire2}};
    for (const auto& s : solids) {
        UploadMesh(*s.mesh, *s.buffer);
        if (s.buffer->indexCount == 0)
            continue;
        // Only the first vertex's alpha is checked. BuildGamutMesh gives every vertex of a mesh
        // the same alpha.
        const bool opaque = !s.mesh->Colors.empty() && s.mesh->Colors.front().w() >= 1.0f;
        glDepthMask(opaque ? GL_TRUE : GL_FALSE);
        SetPolygonLines(s.wire);
        DrawLitBuffer(*s.buffer, true);
        // Fill mode is restored after each solid, so the next one and the next frame start filled.
        SetPolygonLines(false);
    }
    // The depth mask goes back on so the next frame's glClear clears depth; a cleared mask would
    // leave old depth in place.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    lit_->release();
}

} // namespace colourtools
