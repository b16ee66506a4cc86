#pragma once

#include "FieldReader.h"
#include "GrowthModel.h"

#include <QLocale>
#include <QMainWindow>

#include <cstdint>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TCellImage;
class TLineChart;
class TViewMenu;

// The main window: its controls, start-up and shutdown, the timer that drives the run, the two
// buttons, and the passes of a tick. The model does the arithmetic; the window reads the fields
// and draws. Every handler reports what it catches through ReportError (ErrorReport.h).
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // The fields' decimal separator, and the one of their built-in texts, is that of locale.
    explicit TForm1(const QLocale& locale = QLocale::system(), QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, each with its name as objectName.
    QFrame* ZeichenPanel = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* lbl_Steps = nullptr;
    QPushButton* B_setup = nullptr;
    QLabel* lbl_timesteps = nullptr;
    QPushButton* B_stop = nullptr;
    TLineChart* Chart1 = nullptr;
    QLabel* Lbl_Sphere = nullptr;
    QLineEdit* E_gamma = nullptr;
    QLabel* Lbl_statProb = nullptr;
    QLineEdit* E_beta = nullptr;
    QCheckBox* Cb_aging = nullptr;
    QLabel* Lbl_death = nullptr;
    QLineEdit* E_death = nullptr;

    // Run-wide state: the lattice size fixed at start-up, ticks since the last reset, the picture.
    std::int32_t GridCols = 0;
    std::int32_t GridRows = 0;
    std::int32_t StepCount = 0;
    // The developed-cell count plotted at the previous tick.
    std::int32_t LastDevelopedCount = 0;
    TCellImage* CellImage = nullptr;

    // The cells and the three vapour lattices; null until start-up has sized them.
    const TGrowthModel* Lattice() const { return model_.get(); }

    // Handlers. Each ignores the object that raised the event.
    void FormCreate(QObject* sender);
    void FormDestroy(QObject* sender);
    void Timer1Timer(QObject* sender);
    void B_setupClick(QObject* sender);
    void B_stopClick(QObject* sender);
    void E_betaChange(QObject* sender);
    void E_gammaChange(QObject* sender);

    // The passes of start-up, reset and tick.
    void BuildCellImage();
    void CreateCells();
    void ResetGrid();
    void GrowthSubstep();
    void FreezeCells();
    void DrawCells();
    void PlotDevelopedCount(std::int32_t count);

    // The number fields, read at the moment of need; each throws EConvertError.
    long double ReadBeta();
    long double ReadGamma();
    std::int32_t ReadDeath() const;

    // The context menu of the picture and the chart.
    TViewMenu* ViewMenu = nullptr;

    // The model's worker threads: one per core.
    static int WindowThreads();

    // The run stops by itself when StepCount reaches this.
    static constexpr std::int32_t StopStep = 500;

    // The window's outer size, frame included.
    static constexpr int OuterWidth = 800;
    static constexpr int OuterHeight = 468;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void BuildControls(const QLocale& locale);
    void FitFrame();
    void DrawReset();
    void PaintCells();
    TGrowthModel& Model();
    void ReportCurrentError();

    std::unique_ptr<TGrowthModel> model_;
    std::unique_ptr<TFieldReader> beta_;
    std::unique_ptr<TFieldReader> gamma_;
    std::unique_ptr<TFieldReader> death_;
    VapourReader background_;
    VapourReader supply_;
    bool frameFitted_ = false;
};
