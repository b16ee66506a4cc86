// The studio's 3D view of a crystal of layers, and the files it saves: the view, the mesh, the
// render.
#include "StudioWindow.h"

#include "CrystalView3d.h"
#include "IceRender.h"
#include "MeshFile.h"
#include "MovieFromStart.h"
#include "OutputFile.h"
#include "PngFile.h"
#include "QtPng.h"
#include "RunCommand.h"
#include "SolidPanel.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>

QWidget* TStudioWindow::BuildPictureStack(QWidget* flat) {
    pictureStack_ = new QStackedWidget;
    pictureStack_->setObjectName(QStringLiteral("PictureStack"));
    pictureStack_->addWidget(flat);
    solid_ = new TSolidPanel;
    pictureStack_->addWidget(solid_);
    connect(solid_, &TSolidPanel::CutsWanted, this, [this](bool on) { engine_.SetCuts(on); });
    return pictureStack_;
}

TCrystalView3d* TStudioWindow::View3d() const {
    return solid_->View();
}

void TStudioWindow::ShowSolid() {
    if (!frame_)
        return;
    // A crystal of layers has no other view; a flat one is a plate when that was chosen, from
    // the first frame that carries it.
    plateAction_->setEnabled(!frame_->Solid);
    const std::shared_ptr<const TSolidFrame>& shown = frame_->Solid ? frame_->Solid : frame_->Plate;
    if (!shown || (!frame_->Solid && !plateAction_->isChecked())) {
        pictureStack_->setCurrentIndex(0);
        return;
    }
    pictureStack_->setCurrentWidget(solid_);
    solid_->SetCutsOffered(!shown->Plate);
    const bool restart = frame_->Run != solidRun_ || shown->Plate != solidPlate_;
    solidRun_ = frame_->Run;
    solidPlate_ = shown->Plate;
    if (TCrystalView3d* view = solid_->View())
        view->SetFrame(shown, restart);
}

bool TStudioWindow::ShowsSolid() const {
    return frame_ && pictureStack_->currentWidget() == solid_;
}

void TStudioWindow::AddSolidViewActions(QMenu* view) {
    plateAction_ = view->addAction(QStringLiteral("Flat crystal in &3D"));
    plateAction_->setObjectName(QStringLiteral("PlateViewAction"));
    plateAction_->setCheckable(true);
    plateAction_->setToolTip(
        QStringLiteral("A flat model's crystal in the 3D view, as a plate of ice whose thickness "
                       "follows its crystal mass"));
    connect(plateAction_, &QAction::toggled, this, [this](bool on) {
        engine_.SetPlate(on);
        ShowSolid();
    });
}

void TStudioWindow::AddSolidActions(QMenu* file) {
    const auto add = [this, file](const QString& text, void (TStudioWindow::*slot)(),
                                  const QString& name, const QString& tip) {
        QAction* action = file->addAction(text);
        action->setObjectName(name);
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("Save vie&w..."), &TStudioWindow::SaveViewAsked,
        QStringLiteral("SaveViewAction"),
        QStringLiteral("The 3D view as a PNG, at its size or larger"));
    add(QStringLiteral("Save mes&h..."), &TStudioWindow::SaveMeshAsked,
        QStringLiteral("SaveMeshAction"),
        QStringLiteral("The crystal's surface as STL, OBJ, PLY or glTF, as frostbloom-run --mesh"));
    add(QStringLiteral("Save re&nder..."), &TStudioWindow::SaveRenderAsked,
        QStringLiteral("SaveRenderAction"),
        QStringLiteral("The crystal ray traced as ice, as frostbloom-run --render"));
}

std::string TStudioWindow::SaveView(const QString& path, QSize size) {
    if (!ShowsSolid())
        return "the 3D view is not shown: it shows the models of layers, and a flat crystal with "
               "View > Flat crystal in 3D";
    if (size.isValid() && (size.width() > MostPngSide || size.height() > MostPngSide))
        return "a picture of " + std::to_string(size.width()) + " x " +
               std::to_string(size.height()) + " pixels is more than a PNG of " +
               std::to_string(MostPngSide) + " pixels a side holds";
    if (View3d() == nullptr)
        return "this display offers no OpenGL to draw the view with";
    const QImage image = View3d()->ViewImage(size);
    if (image.isNull())
        return "OpenGL could not draw the view at that size";
    TOutputFile file(QFile::encodeName(path).toStdString());
    if (!file.Open() || !WritePng(file, image) || !file.Commit()) {
        file.Cancel();
        return file.Error();
    }
    return {};
}

std::string TStudioWindow::SaveMesh(const QString& path) {
    const std::string name = QFile::encodeName(path).toStdString();
    const std::optional<TMeshFormat> format = MeshFormatOf(name);
    if (!format)
        return "'" + name + "' does not end in " + MeshExtensions();
    if (frame_ && frame_->Solid) {
        TOutputFile file(name);
        if (!file.Open() || !WriteCrystalMesh(file, frame_->Solid->Cells(), *format) ||
            !file.Commit()) {
            file.Cancel();
            return file.Error();
        }
        return {};
    }
    // A flat crystal's cells are the engine's: the runner grows it again and writes them.
    const std::string refusal = CommandRefusal();
    if (!refusal.empty())
        return "no run to grow again: " + refusal;
    return RecordMovieFromStart(
               this, RunArguments(frame_->Setup, frame_->Step, Colours(), {"--mesh", path}),
               threads_, QStringLiteral("Save mesh"))
        .Error;
}

std::string TStudioWindow::SaveRender(const QString& path, QSize size, int samples,
                                      const QString& camera) {
    const std::string refusal = CommandRefusal();
    if (!refusal.empty())
        return "no run to grow again: " + refusal;
    const TMovieFromStart render = RecordMovieFromStart(
        this,
        RunArguments(frame_->Setup, frame_->Step, Colours(),
                     {"--render", path, "--render-size",
                      QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), "--samples",
                      QString::number(samples), "--camera", camera}),
        threads_, QStringLiteral("Save render"));
    if (render.Cancelled)
        statusBar()->showMessage(QStringLiteral("The render was cancelled; nothing was written"),
                                 5000);
    return render.Error;
}

void TStudioWindow::SaveViewAsked() {
    if (!ShowsSolid() || View3d() == nullptr) {
        statusBar()->showMessage(
            QStringLiteral("No 3D view to save: it shows the models of layers, and a flat crystal "
                           "with View > Flat crystal in 3D, with OpenGL"),
            5000);
        return;
    }
    const QSize shown = View3d()->size() * View3d()->devicePixelRatioF();
    bool chosen = false;
    const int width = QInputDialog::getInt(
        this, QStringLiteral("Save view"),
        QStringLiteral("Width in pixels (the view's is %1; the height keeps its shape):")
            .arg(shown.width()),
        shown.width(), shown.width(), MostPngSide, 1, &chosen);
    if (!chosen)
        return;
    const QSize size =
        width == shown.width()
            ? QSize()
            : QSize(width, static_cast<int>(std::lround(static_cast<double>(shown.height()) *
                                                        width / std::max(1, shown.width()))));
    const QString path =
        AskAndDo(TFileDialog::Save, QStringLiteral("Save view"),
                 SuggestedName(QStringLiteral("-3d.png")), QStringLiteral("PNG pictures (*.png)"),
                 [this, size](const QString& chosenPath) { return SaveView(chosenPath, size); });
    if (!path.isEmpty())
        statusBar()->showMessage(QStringLiteral("Saved the view to %1").arg(path), 5000);
}

void TStudioWindow::SaveMeshAsked() {
    const QString path = AskAndDo(TFileDialog::Save, QStringLiteral("Save mesh"),
                                  SuggestedName(QStringLiteral(".stl")),
                                  QStringLiteral("Meshes (*.stl *.obj *.ply *.glb)"),
                                  [this](const QString& chosen) { return SaveMesh(chosen); });
    if (!path.isEmpty())
        statusBar()->showMessage(QStringLiteral("Saved the mesh to %1").arg(path), 5000);
}

void TStudioWindow::SaveRenderAsked() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Save render"));
    auto* form = new QFormLayout(&dialog);
    auto* width = new QSpinBox;
    auto* height = new QSpinBox;
    auto* samples = new QSpinBox;
    for (QSpinBox* box : {width, height})
        box->setRange(1, 16384);
    width->setValue(640);
    height->setValue(480);
    samples->setRange(1, 4096);
    samples->setValue(16);
    auto* camera = new QComboBox;
    camera->addItems(QString::fromStdString(RenderCameraNames()).split(", "));
    camera->setCurrentText(QStringLiteral("oblique"));
    form->addRow(QStringLiteral("Width"), width);
    form->addRow(QStringLiteral("Height"), height);
    form->addRow(QStringLiteral("Rays a pixel"), samples);
    form->addRow(QStringLiteral("Camera"), camera);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TRenderSettings settings;
    settings.Width = width->value();
    settings.Height = height->value();
    settings.Samples = samples->value();
    // A long render is the user's choice, made knowing it.
    if (settings.PixelSamples() > LongRenderSamples &&
        QMessageBox::question(
            this, QStringLiteral("Save render"),
            QStringLiteral("%1 x %2 pixels at %3 rays each is a long render (more than %4 "
                           "million rays). Render it?")
                .arg(settings.Width)
                .arg(settings.Height)
                .arg(settings.Samples)
                .arg(LongRenderSamples >> 20)) != QMessageBox::Yes)
        return;
    const QString path =
        AskAndDo(TFileDialog::Save, QStringLiteral("Save render"),
                 SuggestedName(QStringLiteral("-render.png")),
                 QStringLiteral("PNG pictures (*.png)"), [&](const QString& chosen) {
                     return SaveRender(chosen, QSize(settings.Width, settings.Height),
                                       settings.Samples, camera->currentText());
                 });
    if (!path.isEmpty())
        statusBar()->showMessage(QStringLiteral("Saved the render to %1").arg(path), 5000);
}
