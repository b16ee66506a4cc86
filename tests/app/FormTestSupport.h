#pragma once

#include "CellForm.h"
#include "CellImage.h"
#include "ErrorReport.h"

#include <QImage>
#include <QLocale>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <vector>

// Collects what the window reports instead of showing boxes, for as long as it lives.
class TErrorCollector {
public:
    TErrorCollector()
        : previous_(SetErrorReporter([this](QWidget* window, const QString& text) {
              Windows.push_back(window);
              Texts << text;
          })) {}
    ~TErrorCollector() { SetErrorReporter(previous_); }
    TErrorCollector(const TErrorCollector&) = delete;
    TErrorCollector& operator=(const TErrorCollector&) = delete;

    QStringList Texts;
    std::vector<QWidget*> Windows;

private:
    TErrorReporter previous_;
};

inline QLocale CommaLocale() {
    return QLocale(QLocale::German, QLocale::Germany);
}
inline QLocale PointLocale() {
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

inline void Tick(TForm1& form) {
    form.Timer1Timer(form.Timer1);
}

// Ticks as the timer would, until it is stopped; returns the number of ticks. At most limit.
inline int RunUntilStopped(TForm1& form, int limit = 2000) {
    int ticks = 0;
    while (form.Timer1->isActive() && ticks < limit) {
        Tick(form);
        ++ticks;
    }
    return ticks;
}

inline int PictureGrey(TForm1& form, int px, int py) {
    return form.CellImage->Canvas().Image().constScanLine(py)[px];
}

// The grey of cell (x, y)'s block, or -1 when the block is not one uniform grey.
inline int BlockGrey(TForm1& form, int x, int y) {
    const int grey = PictureGrey(form, 4 * x, 4 * y);
    for (int p = 0; p < 16; ++p)
        if (PictureGrey(form, 4 * x + p % 4, 4 * y + p / 4) != grey)
            return -1;
    return grey;
}

inline QImage Picture(TForm1& form) {
    return form.CellImage->Canvas().Image().copy();
}

struct TCellState {
    std::int32_t State;
    long double Vapour;
    std::int32_t Brightness;
    bool operator==(const TCellState&) const = default;
};

inline std::vector<TCellState> CellStates(const TForm1& form) {
    std::vector<TCellState> states;
    for (const TCell& cell : form.Lattice()->AllCells())
        states.push_back({cell.State(), cell.Vapour, cell.Brightness});
    return states;
}
