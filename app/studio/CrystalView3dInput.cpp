// The 3D view's mouse and keys, and the texts over its picture: the bounds' sizes, the legend.
#include "CrystalView3d.h"

#include "PictureColours.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr float DegreesPerPixel = 0.4F;
constexpr float DegreesPerKey = 5;
constexpr float PixelsPerKey = 20;

bool ViewKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
           key == Qt::Key_Down || key == Qt::Key_Plus || key == Qt::Key_Minus ||
           key == Qt::Key_Equal || key == Qt::Key_Home;
}

} // namespace

bool TCrystalView3d::event(QEvent* event) {
    // The window's shortcuts on these keys (a step, the flat picture's zoom) wait while the view
    // has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ViewKey(key->key()) &&
            (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
            event->accept();
            return true;
        }
    }
    return QOpenGLWidget::event(event);
}

void TCrystalView3d::keyPressEvent(QKeyEvent* event) {
    const bool pan = (event->modifiers() & Qt::ShiftModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Left:
        pan ? Pan({-PixelsPerKey, 0}) : Orbit(-DegreesPerKey, 0);
        break;
    case Qt::Key_Right:
        pan ? Pan({PixelsPerKey, 0}) : Orbit(DegreesPerKey, 0);
        break;
    case Qt::Key_Up:
        pan ? Pan({0, -PixelsPerKey}) : Orbit(0, DegreesPerKey);
        break;
    case Qt::Key_Down:
        pan ? Pan({0, PixelsPerKey}) : Orbit(0, -DegreesPerKey);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        Zoom(1.25F);
        break;
    case Qt::Key_Minus:
        Zoom(0.8F);
        break;
    case Qt::Key_Home:
        FitCrystal();
        break;
    default:
        QOpenGLWidget::keyPressEvent(event);
    }
}

void TCrystalView3d::mousePressEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
}

void TCrystalView3d::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - lastMouse_;
    lastMouse_ = at;
    if ((event->buttons() & Qt::LeftButton) != 0)
        Orbit(static_cast<float>(moved.x()) * DegreesPerPixel,
              static_cast<float>(moved.y()) * DegreesPerPixel);
    else if ((event->buttons() & (Qt::RightButton | Qt::MiddleButton)) != 0)
        Pan(moved);
}

void TCrystalView3d::wheelEvent(QWheelEvent* event) {
    Zoom(std::pow(1.15F, static_cast<float>(event->angleDelta().y()) / 120));
}

void TCrystalView3d::DrawOverlay(QPainter& painter, int width, int height) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QLocale locale;
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const auto& low = mesh_.Low();
    const auto& high = mesh_.High();
    if (bounds_ && low[0] <= high[0]) {
        const QMatrix4x4 viewProjection = Projection(width, height) * ViewMatrix();
        const auto onScreen = [&](float x, float y, float z) {
            const QVector3D p = viewProjection.map(QVector3D(x, y, z));
            return QPointF((p.x() + 1) / 2 * static_cast<float>(width),
                           (1 - p.y()) / 2 * static_cast<float>(height));
        };
        const auto label = [&](QPointF at, const QString& text) {
            painter.setPen(QColor(0, 0, 0, 200));
            painter.drawText(at + QPointF(6, 5), text);
            painter.setPen(QColor(245, 200, 110));
            painter.drawText(at + QPointF(5, 4), text);
        };
        // Cells lie a pitch apart in the plane, layers one apart.
        label(onScreen((low[0] + high[0]) / 2, low[1], low[2]),
              QStringLiteral("%1 cells").arg(locale.toString(std::lround(high[0] - low[0]))));
        label(onScreen(high[0], (low[1] + high[1]) / 2, low[2]),
              QStringLiteral("%1 cells").arg(locale.toString(std::lround(high[1] - low[1]))));
        const QPointF side = onScreen(low[0], low[1], (low[2] + high[2]) / 2);
        if (frame_ && frame_->Plate)
            label(side, QStringLiteral("%1 cells thick")
                            .arg(locale.toString(static_cast<double>(high[2] - low[2]), 'f', 2)));
        else
            label(side,
                  QStringLiteral("%1 layers").arg(locale.toString(std::lround(high[2] - low[2]))));
    }
    if (!Cutting() || !frame_->HasCuts())
        return;
    // The legend: the field's colours from 0 to its most on the cut, and the crystal's.
    const QString field = cutField_ == TCutField::Boundary ? QStringLiteral("boundary mass b")
                                                           : QStringLiteral("vapour d");
    const QString where = cut_ == TCut::Horizontal ? QStringLiteral("the middle layer")
                                                   : QStringLiteral("the seed's row");
    const QRectF bar(12, height - 34, std::min(240, width - 24), 12);
    QLinearGradient ramp(bar.topLeft(), bar.topRight());
    const QList<QRgb> colours = ColourTable(TColourMap::Vapour);
    for (int i = 0; i < 256; i += 15)
        ramp.setColorAt(i / 255.0, QColor(colours[i]));
    ramp.setColorAt(1, QColor(colours[255]));
    painter.fillRect(bar, ramp);
    const QRectF crystal(bar.right() + 10, bar.top(), 12, 12);
    painter.fillRect(crystal, QColor(237, 247, 255));
    painter.setPen(QColor(230, 236, 245));
    painter.drawText(QPointF(bar.left(), bar.top() - 6),
                     QStringLiteral("%1 on %2").arg(field, where));
    painter.drawText(QPointF(bar.left(), bar.bottom() + 14), QStringLiteral("0"));
    const QString most = locale.toString(cutMost_, 'g', 4);
    painter.drawText(
        QPointF(bar.right() - painter.fontMetrics().horizontalAdvance(most), bar.bottom() + 14),
        most);
    painter.drawText(QPointF(crystal.right() + 5, crystal.bottom()), QStringLiteral("crystal"));
}
