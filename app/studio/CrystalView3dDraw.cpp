// What the 3D view draws: the ground, the crystal's thickness and surface, the cut and the bounds.
#include "CrystalView3d.h"

#include "CrystalView3dShaders.h"

#include <QLocale>
#include <QOpenGLShaderProgram>
#include <QPainter>

#include <algorithm>
#include <cmath>

#ifndef GL_CLIP_DISTANCE0
#define GL_CLIP_DISTANCE0 0x3000
#endif

namespace {

const QVector3D LightDirection = QVector3D(-0.35F, 0.75F, 0.55F).normalized();

// The cut's rectangle in mesh units: a corner and its two sides.
struct TCutPlane {
    QVector3D Corner, SideA, SideB;
};

QVector3D Point(const std::array<float, 3>& p) {
    return {p[0], p[1], p[2]};
}

// A plate's half thickness over each cell with its slope along x and y (in cell pitches a pitch,
// y up the picture) from the cells beside it, as three floats a cell: the shader reads one place
// where it would read five. Off the crystal and beyond the lattice the plate has no thickness.
std::vector<float> PlateTexels(const TSolidFrame& frame) {
    const std::int32_t cols = frame.Cols, rows = frame.Rows;
    const auto at = [&](std::int32_t x, std::int32_t y) {
        return x < 0 || y < 0 || x >= cols || y >= rows
                   ? 0.0F
                   : frame.HalfThickness[static_cast<std::size_t>(y) * cols + x];
    };
    const bool hex = frame.Lattice == TLatticeKind::Hex;
    std::vector<float> texels(static_cast<std::size_t>(cols) * rows * 3);
    for (std::int32_t y = 0; y < rows; ++y)
        for (std::int32_t x = 0; x < cols; ++x) {
            float* t = &texels[(static_cast<std::size_t>(y) * cols + x) * 3];
            t[0] = at(x, y);
            t[1] = (at(x + 1, y) - at(x - 1, y)) / 2;
            if (hex) {
                // The two cells above and the two below, their rows sqrt(3) / 2 apart.
                const std::int32_t left = x - 1 + (y & 1);
                const float up = at(left, y - 1) + at(left + 1, y - 1);
                const float down = at(left, y + 1) + at(left + 1, y + 1);
                t[2] = (up - down) / 2 / std::sqrt(3.0F);
            } else {
                t[2] = (at(x, y - 1) - at(x, y + 1)) / 2;
            }
        }
    return texels;
}

} // namespace

bool TCrystalView3d::Cutting() const {
    // A plate has no inside fields to show: it is drawn whole.
    return frame_ && !frame_->Plate && cut_ != TCut::None;
}

QVector4D TCrystalView3d::ClipPlane() const {
    if (!Cutting())
        return {0, 0, 0, 1};
    const bool hex = frame_->Lattice == TLatticeKind::Hex;
    if (cut_ == TCut::Horizontal) {
        // The lower half stays, cut through the middle of the seed's layer.
        const float z = mesh_.MeshPoint(0, 0, frame_->MiddleLayer + 0.5)[2];
        return {0, 0, -1, z};
    }
    // The far half stays, cut through the seed row's centres.
    const double row = hex ? -3.0 * frame_->MiddleRow : -frame_->MiddleRow - 0.5;
    const float y = mesh_.MeshPoint(0, row, 0)[1];
    return {0, 1, 0, -y};
}

void TCrystalView3d::UploadCut() {
    cutDirty_ = false;
    cutMost_ = 0;
    if (!Cutting() || !frame_->HasCuts())
        return;
    const bool vertical = cut_ == TCut::Vertical;
    const std::vector<double>& values =
        cutField_ == TCutField::Boundary ? (vertical ? frame_->RowBoundary : frame_->LayerBoundary)
                                         : (vertical ? frame_->RowVapour : frame_->LayerVapour);
    const std::int32_t cols = frame_->Cols;
    const std::int32_t rows = vertical ? frame_->Layers : frame_->Rows;
    const std::size_t plane = static_cast<std::size_t>(cols) * frame_->Rows;
    for (const double value : values)
        cutMost_ = std::max(cutMost_, value);
    std::vector<float> texels(values.size() * 2);
    for (std::int32_t y = 0; y < rows; ++y)
        for (std::int32_t x = 0; x < cols; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * cols + x;
            const std::size_t cell =
                vertical ? plane * y + static_cast<std::size_t>(frame_->MiddleRow) * cols + x
                         : plane * frame_->MiddleLayer + i;
            texels[2 * i] = cutMost_ > 0 ? static_cast<float>(values[i] / cutMost_) : 0;
            texels[2 * i + 1] = frame_->Attached[cell];
        }
    glBindTexture(GL_TEXTURE_2D, cutTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, cols, rows, 0, GL_RG, GL_FLOAT, texels.data());
    for (const GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, parameter, GL_NEAREST);
}

void TCrystalView3d::SetCornerUniforms(QOpenGLShaderProgram& program) {
    const std::array<float, 3> origin = mesh_.MeshPoint(0, 0, 0);
    const std::array<double, 3> unit = {mesh_.MeshPoint(1, 0, 0)[0] - origin[0],
                                        mesh_.MeshPoint(0, 1, 0)[1] - origin[1],
                                        mesh_.MeshPoint(0, 0, 1)[2] - origin[2]};
    program.setUniformValue("scale",
                            QVector3D(static_cast<float>(unit[0]), static_cast<float>(unit[1]),
                                      static_cast<float>(unit[2])));
    // corner = world / scale + origin: the corner units of the mesh's middle.
    program.setUniformValue("origin", QVector3D(static_cast<float>(-origin[0] / unit[0]),
                                                static_cast<float>(-origin[1] / unit[1]),
                                                static_cast<float>(-origin[2] / unit[2])));
    program.setUniformValue("hex", frame_->Lattice == TLatticeKind::Hex ? 1 : 0);
    glUniform2i(program.uniformLocation("cells"), frame_->Cols, frame_->Rows);
}

void TCrystalView3d::UploadPlate() {
    if (!plateDirty_)
        return;
    plateDirty_ = false;
    const std::vector<float> texels = PlateTexels(*frame_);
    glBindTexture(GL_TEXTURE_2D, plateTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, frame_->Cols, frame_->Rows, 0, GL_RGB, GL_FLOAT,
                 texels.data());
    for (const GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, parameter, GL_LINEAR);
    for (const GLenum parameter : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
        glTexParameteri(GL_TEXTURE_2D, parameter, GL_CLAMP_TO_EDGE);
}

void TCrystalView3d::DrawCap(QOpenGLShaderProgram& program, bool mask) {
    const bool hex = frame_->Lattice == TLatticeKind::Hex;
    const bool vertical = cut_ == TCut::Vertical;
    // The lattice's extent in corner units, on the cut's plane.
    const double left = hex ? -1 : 0, right = hex ? 2.0 * frame_->Cols + 1 : frame_->Cols;
    const double top = hex ? 2 : 0, bottom = hex ? -3.0 * (frame_->Rows - 1) - 2 : -frame_->Rows;
    TCutPlane cut;
    if (vertical) {
        const double row = hex ? -3.0 * frame_->MiddleRow : -frame_->MiddleRow - 0.5;
        cut.Corner = Point(mesh_.MeshPoint(left, row, 0));
        cut.SideA = Point(mesh_.MeshPoint(right, row, 0)) - cut.Corner;
        cut.SideB = Point(mesh_.MeshPoint(left, row, frame_->Layers)) - cut.Corner;
    } else {
        const double z = frame_->MiddleLayer + 0.5;
        cut.Corner = Point(mesh_.MeshPoint(left, bottom, z));
        cut.SideA = Point(mesh_.MeshPoint(right, bottom, z)) - cut.Corner;
        cut.SideB = Point(mesh_.MeshPoint(left, top, z)) - cut.Corner;
    }
    program.setUniformValue("corner", cut.Corner);
    program.setUniformValue("sideA", cut.SideA);
    program.setUniformValue("sideB", cut.SideB);
    SetCornerUniforms(program);
    program.setUniformValue("vertical", vertical ? 1 : 0);
    program.setUniformValue("middleRow", frame_->MiddleRow);
    glUniform2i(program.uniformLocation("cells"), frame_->Cols,
                vertical ? frame_->Layers : frame_->Rows);
    program.setUniformValue("mask", mask ? 1 : 0);
    program.setUniformValue("field", 0);
    program.setUniformValue("palette", 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, paletteTexture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, cutTexture_);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void TCrystalView3d::Render(int width, int height) {
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    Upload();
    if (cutDirty_)
        UploadCut();
    const QMatrix4x4 view = ViewMatrix();
    const QMatrix4x4 viewProjection = Projection(width, height) * view;
    const QVector3D eye = Eye();
    const QVector4D clip = ClipPlane();
    const bool cut = Cutting() && frame_->HasCuts();
    const auto drawMesh = [&](QOpenGLShaderProgram& program) {
        program.bind();
        program.setUniformValue("viewProjection", viewProjection);
        program.setUniformValue("clipPlane", clip);
        program.setUniformValue("eye", eye);
        for (const TChunkBuffer& buffer : buffers_)
            if (buffer.Vertices > 0) {
                glBindVertexArray(buffer.Vao);
                glDrawArrays(GL_TRIANGLES, 0, buffer.Vertices);
            }
    };
    glViewport(0, 0, width, height);
    glDisable(GL_CULL_FACE);
    if (Cutting())
        glEnable(GL_CLIP_DISTANCE0);

    const bool ice = look_ == TLook::Ice;
    // A plate is as thick above its middle as below, and thin beside its width: the thickness a
    // ray crosses follows from the height of the face it enters by, and a software renderer is
    // spared a pass over every triangle.
    const bool plate = frame_ && frame_->Plate;
    if (ice && !plate) {
        // The thickness the ray crosses: the distances of the faces where it leaves, less those
        // where it enters, summed in a float target.
        // At half the pixels a side: the thickness changes slowly across the crystal, and the
        // pass costs a software renderer a quarter.
        const QSize half((width + 1) / 2, (height + 1) / 2);
        if (thicknessSize_ != half) {
            thicknessSize_ = half;
            glBindTexture(GL_TEXTURE_2D, thicknessTexture_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, half.width(), half.height(), 0, GL_RED,
                         GL_FLOAT, nullptr);
            for (const GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
                glTexParameteri(GL_TEXTURE_2D, parameter, GL_LINEAR);
            for (const GLenum parameter : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
                glTexParameteri(GL_TEXTURE_2D, parameter, GL_CLAMP_TO_EDGE);
            glBindFramebuffer(GL_FRAMEBUFFER, thicknessFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   thicknessTexture_, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, thicknessFbo_);
        glViewport(0, 0, half.width(), half.height());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        drawMesh(*thickness_);
        if (cut) {
            // The cut closes the half that stays where it crosses the crystal.
            glDisable(GL_CLIP_DISTANCE0);
            cap_->bind();
            cap_->setUniformValue("viewProjection", viewProjection);
            cap_->setUniformValue("eye", eye);
            DrawCap(*cap_, true);
            glEnable(GL_CLIP_DISTANCE0);
        }
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        glViewport(0, 0, width, height);
    }

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    ground_->bind();
    ground_->setUniformValue("inverseViewProjection", viewProjection.inverted());
    ground_->setUniformValue("lightDirection", LightDirection);
    // Qt's two-number uniforms are floats: an ivec2 takes glUniform2i.
    glUniform2i(ground_->uniformLocation("grid"), CrystalShaders::GroundColumns,
                CrystalShaders::GroundRows);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 6 * CrystalShaders::GroundColumns * CrystalShaders::GroundRows);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    surface_->bind();
    surface_->setUniformValue("ice", ice ? 1 : 0);
    surface_->setUniformValue("plate", plate ? 1 : 0);
    if (plate) {
        UploadPlate();
        SetCornerUniforms(*surface_);
        surface_->setUniformValue("halfThickness", 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, plateTexture_);
        glActiveTexture(GL_TEXTURE0);
    }
    surface_->setUniformValue("lightDirection", LightDirection);
    surface_->setUniformValue("thickness", 0);
    surface_->setUniformValue("viewport",
                              QVector2D(static_cast<float>(width), static_cast<float>(height)));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, thicknessTexture_);
    // The surface is closed and wound counter-clockwise seen from outside: only the faces
    // turned to the eye can be the nearest, and those behind would fight them for the pixels
    // along the outline. The bounds' lines lie on the outermost faces: the surface is drawn a
    // step of depth behind itself so that they show whole instead of flickering.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1, 1);
    drawMesh(*surface_);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_CLIP_DISTANCE0);
    if (cut) {
        cap_->bind();
        cap_->setUniformValue("viewProjection", viewProjection);
        cap_->setUniformValue("eye", eye);
        DrawCap(*cap_, false);
    }

    // The crystal's bounds, whose sides the overlay labels in cells.
    const auto& low = mesh_.Low();
    const auto& high = mesh_.High();
    if (bounds_ && low[0] <= high[0]) {
        std::vector<float> edges;
        for (int axis = 0; axis < 3; ++axis)
            for (int corner = 0; corner < 4; ++corner) {
                std::array<float, 3> a{}, b{};
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                a[axis] = low[axis], b[axis] = high[axis];
                a[u] = b[u] = (corner & 1) != 0 ? high[u] : low[u];
                a[v] = b[v] = (corner & 2) != 0 ? high[v] : low[v];
                edges.insert(edges.end(), {a[0], a[1], a[2], b[0], b[1], b[2]});
            }
        lines_->bind();
        lines_->setUniformValue("viewProjection", viewProjection);
        lines_->setUniformValue("tint", QVector4D(0.95F, 0.75F, 0.35F, 1));
        glBindVertexArray(linesVao_);
        glBindBuffer(GL_ARRAY_BUFFER, linesVbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(edges.size() * sizeof(float)),
                     edges.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(edges.size() / 3));
    }
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
}
