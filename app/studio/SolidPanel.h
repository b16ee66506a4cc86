#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class TCrystalView3d;

// The 3D view with its choices above it: the look (ice, faces), the cut (none, horizontal,
// vertical), the field the cut shows (vapour, boundary mass) and whether the bounds are drawn.
class TSolidPanel : public QWidget {
    Q_OBJECT

public:
    explicit TSolidPanel(QWidget* parent = nullptr);
    // The view, made at the first call (a window that never shows a crystal of layers needs no
    // OpenGL); nullptr, with a note in its place, where the display offers no OpenGL (Qt's
    // offscreen platform).
    TCrystalView3d* View();
    // Whether the cut's choices apply to what the view shows (a plate has no inside fields).
    void SetCutsOffered(bool on);

signals:
    // The view shows a cut, or shows none any more: frames carry its fields, or need not.
    void CutsWanted(bool on);

private:
    bool made_ = false;
    TCrystalView3d* view_ = nullptr;
    QComboBox* lookBox_ = nullptr;
    QComboBox* cutBox_ = nullptr;
    QComboBox* fieldBox_ = nullptr;
    QCheckBox* boundsBox_ = nullptr;
};
