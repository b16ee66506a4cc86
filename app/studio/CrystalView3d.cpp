#include "CrystalView3d.h"

#include "CrystalView3dShaders.h"
#include "PictureColours.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr float FieldOfView = 35;

std::unique_ptr<QOpenGLShaderProgram> Program(const char* vertex, const char* fragment) {
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program->link())
        qWarning("the 3D view's shader failed: %s", qPrintable(program->log()));
    return program;
}

} // namespace

TCrystalView3d::TCrystalView3d(QWidget* parent) : QOpenGLWidget(parent) {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    setFormat(format);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
}

TCrystalView3d::~TCrystalView3d() {
    if (!ready_)
        return;
    makeCurrent();
    for (const TChunkBuffer& buffer : buffers_) {
        glDeleteBuffers(1, &buffer.Vbo);
        glDeleteVertexArrays(1, &buffer.Vao);
    }
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteVertexArrays(1, &linesVao_);
    glDeleteBuffers(1, &linesVbo_);
    glDeleteTextures(1, &cutTexture_);
    glDeleteTextures(1, &paletteTexture_);
    glDeleteTextures(1, &overlayTexture_);
    glDeleteTextures(1, &plateTexture_);
    glDeleteTextures(1, &thicknessTexture_);
    glDeleteFramebuffers(1, &thicknessFbo_);
    surface_.reset(), thickness_.reset(), cap_.reset(), lines_.reset(), ground_.reset();
    overlay_.reset();
    doneCurrent();
}

void TCrystalView3d::SetFrame(std::shared_ptr<const TSolidFrame> frame, bool restart) {
    frame_ = std::move(frame);
    if (frame_)
        mesh_.Update(frame_->Cells(), restart, frame_->LayerHeight);
    if (restart || !fitted_) {
        FitCamera();
        fitted_ = frame_ != nullptr;
    }
    cutDirty_ = true;
    plateDirty_ = true;
    update();
}

void TCrystalView3d::SetLook(TLook look) {
    look_ = look;
    update();
}

void TCrystalView3d::SetBoundsShown(bool on) {
    bounds_ = on;
    update();
}

void TCrystalView3d::SetMergedFaces(bool on) {
    mesh_.SetMerging(on);
    update();
}

void TCrystalView3d::SetCut(TCut cut) {
    cut_ = cut;
    cutDirty_ = true;
    update();
}

void TCrystalView3d::SetCutField(TCutField field) {
    cutField_ = field;
    cutDirty_ = true;
    update();
}

void TCrystalView3d::Orbit(float yawDegrees, float pitchDegrees) {
    camera_.Yaw = std::fmod(camera_.Yaw + yawDegrees, 360.0F);
    camera_.Pitch = std::clamp(camera_.Pitch + pitchDegrees, -89.0F, 89.0F);
    update();
}

void TCrystalView3d::Zoom(float factor) {
    camera_.Distance = std::clamp(camera_.Distance / factor, 0.5F, 20 * FitDistance());
    update();
}

void TCrystalView3d::Pan(QPointF pixels) {
    // As far as the point at the target moves on the screen.
    const float perPixel = 2 * camera_.Distance * std::tan(qDegreesToRadians(FieldOfView) / 2) /
                           static_cast<float>(std::max(1, height()));
    const QMatrix4x4 view = ViewMatrix();
    const QVector3D right(view(0, 0), view(0, 1), view(0, 2));
    const QVector3D up(view(1, 0), view(1, 1), view(1, 2));
    camera_.Target +=
        perPixel * (-static_cast<float>(pixels.x()) * right + static_cast<float>(pixels.y()) * up);
    update();
}

float TCrystalView3d::FitDistance() const {
    if (!frame_)
        return 100;
    // The reach of the run's end (a third of the way in from the rim, from the top and the
    // bottom): the crystal at its largest fills the view.
    const float radius =
        std::max({0.3F * static_cast<float>(frame_->Cols), 0.26F * static_cast<float>(frame_->Rows),
                  0.36F * static_cast<float>(frame_->Layers * frame_->LayerHeight), 2.0F});
    return 1.1F * radius / std::sin(qDegreesToRadians(FieldOfView) / 2);
}

void TCrystalView3d::FitCamera() {
    camera_ = TCamera{};
    camera_.Distance = FitDistance();
    update();
}

void TCrystalView3d::FitCrystal() {
    const auto& low = mesh_.Low();
    const auto& high = mesh_.High();
    if (low[0] > high[0]) {
        FitCamera();
        return;
    }
    const QVector3D a(low[0], low[1], low[2]), b(high[0], high[1], high[2]);
    camera_.Target = (a + b) / 2;
    const float radius = std::max((b - a).length() / 2, 2.0F);
    camera_.Distance = 1.1F * radius / std::sin(qDegreesToRadians(FieldOfView) / 2);
    update();
}

QVector3D TCrystalView3d::Eye() const {
    const float yaw = qDegreesToRadians(camera_.Yaw), pitch = qDegreesToRadians(camera_.Pitch);
    return camera_.Target + camera_.Distance * QVector3D(std::cos(pitch) * std::sin(yaw),
                                                         -std::cos(pitch) * std::cos(yaw),
                                                         std::sin(pitch));
}

QMatrix4x4 TCrystalView3d::ViewMatrix() const {
    QMatrix4x4 view;
    view.lookAt(Eye(), camera_.Target, QVector3D(0, 0, 1));
    return view;
}

QMatrix4x4 TCrystalView3d::Projection(int width, int height) const {
    QMatrix4x4 projection;
    const float reach = camera_.Distance + 2 * FitDistance();
    projection.perspective(FieldOfView,
                           static_cast<float>(width) / static_cast<float>(std::max(1, height)),
                           std::max(0.05F, camera_.Distance / 200), reach);
    return projection;
}

void TCrystalView3d::initializeGL() {
    initializeOpenGLFunctions();
    namespace shaders = CrystalShaders;
    surface_ = Program(shaders::Mesh, shaders::Surface);
    thickness_ = Program(shaders::Mesh, shaders::Thickness);
    cap_ = Program(shaders::Plane, shaders::Cap);
    ground_ = Program(shaders::GroundVertex, shaders::Ground);
    lines_ = Program(shaders::LinesVertex, shaders::Lines);
    overlay_ = Program(shaders::OverlayVertex, shaders::Overlay);
    glGenTextures(1, &overlayTexture_);
    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &linesVao_);
    glGenBuffers(1, &linesVbo_);
    glBindVertexArray(linesVao_);
    glBindBuffer(GL_ARRAY_BUFFER, linesVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glGenTextures(1, &paletteTexture_);
    glBindTexture(GL_TEXTURE_2D, paletteTexture_);
    std::vector<std::uint8_t> rgba;
    for (const QRgb colour : ColourTable(TColourMap::Vapour))
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(qRed(colour)),
                                 static_cast<std::uint8_t>(qGreen(colour)),
                                 static_cast<std::uint8_t>(qBlue(colour)), 255});
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (const GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, parameter, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glGenTextures(1, &cutTexture_);
    glGenTextures(1, &plateTexture_);
    glGenTextures(1, &thicknessTexture_);
    glGenFramebuffers(1, &thicknessFbo_);
    ready_ = true;
}

void TCrystalView3d::resizeGL(int /*width*/, int /*height*/) {}

void TCrystalView3d::Upload() {
    const auto& chunks = mesh_.Chunks();
    if (buffers_.size() > chunks.size()) {
        for (std::size_t i = chunks.size(); i < buffers_.size(); ++i) {
            glDeleteBuffers(1, &buffers_[i].Vbo);
            glDeleteVertexArrays(1, &buffers_[i].Vao);
        }
        buffers_.resize(chunks.size());
    }
    while (buffers_.size() < chunks.size()) {
        TChunkBuffer buffer;
        glGenVertexArrays(1, &buffer.Vao);
        glGenBuffers(1, &buffer.Vbo);
        glBindVertexArray(buffer.Vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer.Vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        buffers_.push_back(buffer);
    }
    glBindVertexArray(0);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        TChunkBuffer& buffer = buffers_[i];
        // A chunk of a new run may carry the version of the old one's: a new lattice resets them.
        if (buffer.Version == chunks[i].Version &&
            buffer.Vertices * 3 == static_cast<int>(chunks[i].Vertices.size()))
            continue;
        glBindBuffer(GL_ARRAY_BUFFER, buffer.Vbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(chunks[i].Vertices.size() * sizeof(float)),
                     chunks[i].Vertices.data(), GL_STATIC_DRAW);
        buffer.Version = chunks[i].Version;
        buffer.Vertices = static_cast<int>(chunks[i].Vertices.size() / 3);
    }
}

void TCrystalView3d::paintGL() {
    ++painted_;
    const qreal ratio = devicePixelRatioF();
    const int width = static_cast<int>(std::lround(this->width() * ratio));
    const int height = static_cast<int>(std::lround(this->height() * ratio));
    Render(width, height);
    Overlay(width, height, ratio);
}

void TCrystalView3d::Overlay(int width, int height, qreal scale) {
    QImage texts(width, height, QImage::Format_RGBA8888_Premultiplied);
    texts.fill(Qt::transparent);
    {
        QPainter painter(&texts);
        painter.scale(scale, scale);
        DrawOverlay(painter, static_cast<int>(width / scale), static_cast<int>(height / scale));
    }
    // Only the rows and columns the texts cover are handed over and blended: a software
    // renderer pays for every pixel of a pass.
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(texts.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (line[x] != 0) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    }
    if (bottom < 0)
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, overlayTexture_);
    if (overlaySize_ != QSize(width, height)) {
        overlaySize_ = QSize(width, height);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        for (const GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
            glTexParameteri(GL_TEXTURE_2D, parameter, GL_NEAREST);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glTexSubImage2D(GL_TEXTURE_2D, 0, left, top, right - left + 1, bottom - top + 1, GL_RGBA,
                    GL_UNSIGNED_BYTE, texts.constScanLine(top) + std::ptrdiff_t{4} * left);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The texture's rows run down, the framebuffer's up.
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, height - 1 - bottom, right - left + 1, bottom - top + 1);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Premultiplied texts over the picture, whose alpha stays 1.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    overlay_->bind();
    overlay_->setUniformValue("texts", 0);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
}

QImage TCrystalView3d::ViewImage(QSize size) {
    if (!size.isValid() || size == this->size() * devicePixelRatioF())
        return grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    makeCurrent();
    if (!ready_) {
        doneCurrent();
        return {};
    }
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject target(size, format);
    if (!target.isValid()) {
        doneCurrent();
        return {};
    }
    target.bind();
    Render(size.width(), size.height());
    // Texts as large, for the picture's height, as the view shows them.
    Overlay(size.width(), size.height(), static_cast<qreal>(size.height()) / std::max(1, height()));
    QImage image = target.toImage().convertToFormat(QImage::Format_RGB888);
    target.release();
    doneCurrent();
    return image;
}
