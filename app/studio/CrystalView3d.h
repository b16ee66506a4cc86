#pragma once

#include "LiveMesh.h"
#include "SolidFrame.h"

#include <QMatrix4x4>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QVector3D>

#include <array>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;
class QPainter;

// A crystal of layers, or a flat crystal's plate, in OpenGL (3.3 core): orbited with the left
// button or the arrow keys, panned with the right or middle button or Shift and the arrows, zoomed
// with the wheel or + and -, Home to fit the crystal. It draws the surface of the frames it is
// given, re-meshing only what changed, as ice (Fresnel reflection, refraction of the ground behind
// it, darkening with the thickness crossed) or as plain shaded faces; a cut through the middle
// shows a field inside as colours with their legend; the crystal's bounds carry its size in cells.
// It only paints.
class TCrystalView3d : public QOpenGLWidget, protected QOpenGLExtraFunctions {
    Q_OBJECT

public:
    enum class TLook { Ice, Faces };
    enum class TCut { None, Horizontal, Vertical };
    enum class TCutField { Boundary, Vapour };

    explicit TCrystalView3d(QWidget* parent = nullptr);
    ~TCrystalView3d() override;

    // A frame to show; restart for the first frame of a new run.
    void SetFrame(std::shared_ptr<const TSolidFrame> frame, bool restart);
    const std::shared_ptr<const TSolidFrame>& Frame() const { return frame_; }
    const TLiveMesh& Mesh() const { return mesh_; }

    void SetLook(TLook look);
    // The crystal's bounds with their sizes, drawn or not.
    void SetBoundsShown(bool on);
    // Coplanar faces merged into few triangles (the default), or every cell's faces as they are.
    void SetMergedFaces(bool on);
    void SetCut(TCut cut);
    void SetCutField(TCutField field);
    TLook Look() const { return look_; }
    TCut Cut() const { return cut_; }

    // The camera: turns about the crystal's middle, a zoom factor, a move in pixels, the fit.
    void Orbit(float yawDegrees, float pitchDegrees);
    void Zoom(float factor);
    void Pan(QPointF pixels);
    void FitCamera();
    // The camera about the crystal as it is now, filling the view.
    void FitCrystal();

    // The picture shown, at the view's size; or the same view drawn again at size (in pixels).
    // Null when OpenGL could not draw it.
    QImage ViewImage(QSize size = {});
    // Paints since the view was made.
    std::int64_t FramesPainted() const { return painted_; }

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct TCamera {
        float Yaw = 30, Pitch = 28, Distance = 100;
        QVector3D Target;
    };
    // Everything drawn into the framebuffer bound now, of width x height pixels; the overlay of
    // texts then with painter.
    void Render(int width, int height);
    void DrawOverlay(QPainter& painter, int width, int height);
    // The overlay painted by Qt's raster engine at scale (texts as large for that many pixels a
    // point) and laid over the framebuffer bound now: no text goes through OpenGL's painter,
    // whose glyph caches outlive the context.
    void Overlay(int width, int height, qreal scale);
    void Upload();
    void UploadCut();
    void DrawCap(QOpenGLShaderProgram& program, bool mask);
    // The uniforms that take a point of the mesh to the lattice's corner units, and the lattice.
    void SetCornerUniforms(QOpenGLShaderProgram& program);
    // A plate's thickness over its cells, into plateTexture_ when a frame brought a new one.
    void UploadPlate();
    QMatrix4x4 ViewMatrix() const;
    QMatrix4x4 Projection(int width, int height) const;
    QVector3D Eye() const;
    // Whether a cut takes away part of the crystal shown.
    bool Cutting() const;
    // The plane kept of the crystal, as (a, b, c, d) with a x + b y + c z + d >= 0; none: all.
    QVector4D ClipPlane() const;
    float FitDistance() const;

    std::shared_ptr<const TSolidFrame> frame_;
    TLiveMesh mesh_;
    TLook look_ = TLook::Ice;
    TCut cut_ = TCut::None;
    TCutField cutField_ = TCutField::Vapour;
    bool bounds_ = true;
    bool cutDirty_ = true;
    // The most of the cut's field, for the legend.
    double cutMost_ = 0;
    TCamera camera_;
    bool fitted_ = false;
    QPoint lastMouse_;
    std::int64_t painted_ = 0;

    bool ready_ = false;
    std::unique_ptr<QOpenGLShaderProgram> surface_, thickness_, cap_, lines_, ground_, overlay_;
    struct TChunkBuffer {
        unsigned Vao = 0, Vbo = 0;
        std::uint64_t Version = 0;
        int Vertices = 0;
    };
    std::vector<TChunkBuffer> buffers_;
    unsigned emptyVao_ = 0, linesVao_ = 0, linesVbo_ = 0;
    unsigned cutTexture_ = 0, paletteTexture_ = 0, overlayTexture_ = 0, plateTexture_ = 0;
    bool plateDirty_ = true;
    // The thickness crossed, per pixel, for the ice.
    unsigned thicknessFbo_ = 0, thicknessTexture_ = 0;
    QSize thicknessSize_;
    QSize overlaySize_;
};
