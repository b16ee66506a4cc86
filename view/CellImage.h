#pragma once

#include "Canvas.h"

#include <QWidget>

#include <memory>

// The image control that shows the lattice picture: an off-screen canvas, created at the first
// drawing with the control's size at that moment, shown unscaled from the control's top-left
// corner. Placed on a framed panel, it shows only what lies inside the panel's border.
class TCellImage : public QWidget {
    Q_OBJECT

public:
    explicit TCellImage(QWidget* parent = nullptr);
    ~TCellImage() override;

    // The canvas to draw on; the first call creates it. Drawing does not repaint: call update()
    // once after a pass.
    TCanvas& Canvas();
    bool HasCanvas() const { return canvas_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ClipToParentClientArea();
    void UpdateOpacity();

    std::unique_ptr<TCanvas> canvas_;
};
