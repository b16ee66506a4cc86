#include "CellImage.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

TCellImage::TCellImage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CellImage"));
    ClipToParentClientArea();
}

TCellImage::~TCellImage() = default;

TCanvas& TCellImage::Canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>(width(), height());
        UpdateOpacity();
    }
    return *canvas_;
}

void TCellImage::paintEvent(QPaintEvent* event) {
    // Until the first drawing there is no picture, and the panel shows through.
    if (!canvas_)
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, canvas_->Image());
}

void TCellImage::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    ClipToParentClientArea();
}

void TCellImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ClipToParentClientArea();
}

// A child widget would paint over its parent's frame; the mask keeps the panel's border visible
// and hides the part of the picture that lies under it.
void TCellImage::ClipToParentClientArea() {
    const auto* frame = qobject_cast<const QFrame*>(parentWidget());
    if (frame && frame->frameWidth() > 0)
        setMask(QRegion(frame->contentsRect().intersected(geometry()).translated(-pos())));
    else
        clearMask();
    UpdateOpacity();
}

// Once the picture covers all that shows, the panel under it need not be painted first.
void TCellImage::UpdateOpacity() {
    const QRect shown = mask().isEmpty() ? rect() : mask().boundingRect();
    setAttribute(Qt::WA_OpaquePaintEvent, canvas_ && canvas_->Image().rect().contains(shown));
}
