#pragma once

#include "ColourMap.h"
#include "Crystal.h"
#include "GrowthEngine.h"
#include "MovieRecorder.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUndoStack>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QJsonObject;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QMenu;
class QSpinBox;
class QStackedWidget;
class TCrystalView3d;
class TSolidPanel;
class TColourLegend;
class TCurveChart;
class TParameterRow;
struct TGalleryPreset;
class TPictureView;

// Frostbloom Studio: every model grown live, its parameters at hand, the picture zoomable, and
// what it shows saved or handed to the runner as one command line. The ticks run in a
// TGrowthEngine on a thread of its own; this window only sends commands and shows frames.
class TStudioWindow : public QMainWindow {
    Q_OBJECT

public:
    // threads: the worker threads of a tick.
    explicit TStudioWindow(int threads, QWidget* parent = nullptr);
    ~TStudioWindow() override;

    // The setup that the fields' last good values make.
    TCrystalSetup FieldSetup() const;
    // The newest frame shown.
    const std::optional<TStudioFrame>& Frame() const { return frame_; }
    TColourMap Colours() const;

    // Writes the picture shown, in the chosen colours, as the runner writes it, or with each of
    // its pixels a square of scale x scale (1 to MostPictureScale); the error or "".
    static constexpr int MostPictureScale = 8;
    std::string SavePicture(const QString& path, int scale = 1) const;
    std::string SaveCurve(const QString& path) const;
    // Records the frames shown from now on into a GIF at path, or ends the recording and puts
    // the file in place; the error or "".
    std::string StartMovie(const QString& path);
    std::string FinishMovie();
    // Grows the run shown again from its reset to its step and writes every tick's frame to a
    // GIF at path, as frostbloom-run --gif does; the error or "" (also when cancelled).
    std::string SaveMovieFromStart(const QString& path);
    // The command line that reproduces the picture shown, or nothing (with the reason in the
    // status bar) when none does.
    std::optional<QString> Command() const;
    // The file name a save dialog proposes for the run shown: its model, the two parameters a
    // study varies first and its step, then ending (such as "reiter-b0.4-g0.001-t1738.png").
    QString SuggestedName(const QString& ending) const;
    // Why Command() gives none, or "".
    std::string CommandRefusal() const;

    // The first start's run: the first model on its first preset, growing to its default steps
    // at a speed that takes FirstRunSeconds to get there.
    static constexpr int FirstRunSeconds = 4;
    void StartFirstRun();

    TParameterRow* Parameter(const char* name) const;
    // What the status line says of a frame: growing, paused (at its step), or ended (with why).
    static QString StateText(const TStudioFrame& frame);

    // The settings as a small JSON object: model, lattice, size, precision, colours, speed and
    // each parameter's last good text.
    QJsonObject Settings() const;
    // Takes settings such as Settings() gives and starts a new run with them (from the state's
    // cells when from is given, the settings being its setup's). A parameter text that is refused
    // is marked at its field as a typed one is; what is not there stays as it is.
    void ApplySettings(const QJsonObject& settings,
                       std::shared_ptr<const TLoadedState> from = nullptr);
    // The settings to and from a file; the error or "".
    std::string SaveSettings(const QString& path) const;
    std::string OpenSettings(const QString& path);
    // A state file (frostbloom-run --state) opened paused at its tick, its parameters in the
    // fields; the error or "".
    std::string OpenState(const QString& path);
    // A picture that Frostbloom wrote, its run set up as its description says and grown to the
    // tick it shows, then paused there; the error or "", and then nothing changed.
    std::string OpenPicture(const QString& path);
    // A file dropped on the window, opened by what it holds: a state file, a picture or
    // settings. The error or "".
    std::string OpenDropped(const QString& path);

    // The models the studio grows, in the order of its model box.
    static const std::vector<const TModelDescription*>& ShownModels();
    // Every preset of every model, with the small run of its thumbnail.
    static std::vector<TGalleryPreset> GalleryPresets();
    // The gallery of presets, which grows the one chosen.
    void ShowGallery();

    // The view of a crystal of layers, shown in place of the flat picture for such a model and,
    // when View > "Flat crystal in 3D" is on, for a flat one as a plate of ice; nullptr where the
    // display offers no OpenGL.
    TCrystalView3d* View3d() const;
    // Writes what the 3D view shows as a PNG, at its size or drawn again at size; the error or "".
    std::string SaveView(const QString& path, QSize size = {});
    // Writes the crystal's surface as frostbloom-run --mesh writes it for the run shown; the
    // error or "".
    std::string SaveMesh(const QString& path);
    // Renders the run shown as frostbloom-run --render does with these settings, grown again from
    // its start; the error or "" (also when cancelled).
    std::string SaveRender(const QString& path, QSize size, int samples, const QString& camera);

    // The titles of a model's presets, in its description's order.
    static std::vector<QString> PresetsOf(const TModelDescription* model);

protected:
    // A file dropped on the window opens as OpenDropped does, the outcome in the status line;
    // nothing dropped is ever run.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void BuildHelpMenu();
    // The flat picture with its legend, and the 3D view, of which a frame shows one.
    QWidget* BuildPictureStack(QWidget* flat);
    void AddSolidActions(QMenu* file);
    void AddSolidViewActions(QMenu* view);
    void ShowSolid();
    // Whether the 3D view is shown in place of the flat picture.
    bool ShowsSolid() const;
    void SaveViewAsked();
    void SaveMeshAsked();
    void SaveRenderAsked();
    void ShowShortcuts();
    void ShowHowItWorks();
    void ModelChosen();
    void RebuildParameters();
    void PresetChosen(int index);
    void LatticeChosen();
    // The size line of a disc model and the hex lattice's note on its rows.
    void ShowSize();
    // The legend of the colours shown: what the model's levels, or the rings, stand for.
    void ShowLegend();
    // A new run with the fields' values; false (with the reason shown) when they make none.
    bool ResetRun() { return StartRun(nullptr); }
    // The same, or from a state's cells with its own setup when from is given.
    bool StartRun(std::shared_ptr<const TLoadedState> from);
    // Reset asked for by the user: a new run that Undo takes back by growing the old one again.
    void ResetAsked();
    // A parameter's text from the undo stack, pushing nothing.
    void RestoreParameter(const QString& name, const QString& text);
    void PlayPause();
    void StepOnce();
    void RunToStep();
    void SpeedChosen(int ticksPerSecond);
    void ShowFrame();
    void UpdatePending();
    void ApplyColours();
    void SavePictureAsked();
    void SaveScaledPictureAsked();
    void SaveCurveAsked();
    void RecordMovieAsked();
    void MovieFromStartAsked();
    enum class TFileDialog { Open, Save };
    // Asks for a file in a dialog titled title, then does work with it; work's error is shown in
    // a box of that title. The path when the work was done, empty when it was not.
    QString AskAndDo(TFileDialog dialog, const QString& title, const QString& name,
                     const QString& filter, const std::function<std::string(const QString&)>& work);
    void CopyPicture();
    void CopyCommand();
    void ToggleFullScreen();
    void OpenSettingsAsked();
    void SaveSettingsAsked();
    // What a setup's settings say of its run: model, precision, parameters, and the lattice
    // where the model takes one.
    static QJsonObject SetupSettings(const TCrystalSetup& setup);
    // The runner's arguments that grow the run shown to its step and write outputs.
    QStringList FrameArguments(const QStringList& outputs) const;
    // The description a picture of the run shown carries, or "" where the runner could not grow
    // it again (as for its command).
    std::string FrameDescription() const;
    std::string CheckValue(std::size_t index, const QString& text) const;
    const TModelDescription* Model() const;

    QUndoStack undo_;
    // Set while the undo stack puts back what it holds, so that nothing is pushed again.
    bool undoing_ = false;
    TGrowthEngine engine_;
    int threads_;
    std::optional<TStudioFrame> frame_;
    std::vector<std::pair<std::int32_t, std::int32_t>> curve_;
    // The points of curve_ that the chart holds, and when it last took some.
    static constexpr std::chrono::milliseconds ChartInterval{250};
    std::size_t charted_ = 0;
    QElapsedTimer chartClock_;
    TMovieRecorder movie_;
    QAction* movieAction_ = nullptr;
    QAction* logChartAction_ = nullptr;

    QComboBox* modelBox_ = nullptr;
    QComboBox* latticeBox_ = nullptr;
    QSpinBox* colsBox_ = nullptr;
    QSpinBox* rowsBox_ = nullptr;
    QLabel* hexNote_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QFormLayout* controlsForm_ = nullptr;
    QComboBox* precisionBox_ = nullptr;
    QComboBox* presetBox_ = nullptr;
    QFormLayout* parameterForm_ = nullptr;
    QWidget* parameterBox_ = nullptr;
    std::vector<TParameterRow*> rows_;
    QLabel* pendingLabel_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QPushButton* stepButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QSpinBox* runToBox_ = nullptr;
    QPushButton* runToButton_ = nullptr;
    QSpinBox* speedBox_ = nullptr;
    QComboBox* coloursBox_ = nullptr;
    QLabel* stepLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* rateLabel_ = nullptr;
    QLabel* stateLabel_ = nullptr;
    TPictureView* picture_ = nullptr;
    TColourLegend* legend_ = nullptr;
    TCurveChart* chart_ = nullptr;
    QStackedWidget* pictureStack_ = nullptr;
    TSolidPanel* solid_ = nullptr;
    // The run whose frames the 3D view shows, so that a new run's first one starts it again.
    std::uint64_t solidRun_ = 0;
    // A flat crystal in the 3D view as a plate of ice, chosen in the View menu; and whether the
    // view's last frame was one.
    QAction* plateAction_ = nullptr;
    bool solidPlate_ = false;
};
