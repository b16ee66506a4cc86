#pragma once

#include "ChartElement.h"
#include "ChartScale.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;
class QWindow;

// The growth chart: a line chart of 369 x 320 pixels with a fixed data area, two data layers with
// a pair of scales each (only the first pair shown) and a stored list of drawing elements.
//
// Appending stores an element and draws nothing. A repaint (SelectLayer, ShowElements, any change
// of a scale's range) brings the picture up to date with every stored element, so a segment shows
// from the next repaint on. ClearElements empties the list but leaves the picture as it is until
// that repaint. The window system's requests are repaints too: when it exposes the chart's window
// (uncovered, resized, shown again), the chart shows every element stored at that moment. Drawn
// with Qt Charts: each run of joined segments that share their drawing state is drawn as line
// series, and a repaint only appends the points stored since the last one.
class TLineChart : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t MaxElements = 1000;
    static constexpr int ChartWidth = 369;
    static constexpr int ChartHeight = 320;

    explicit TLineChart(QWidget* parent = nullptr);
    ~TLineChart() override;

    void Caption(const QString& text);
    QString Caption() const;

    // Empties the list; the picture keeps the old elements until the next repaint.
    void ClearElements();
    // Both throw EChartError and add nothing when the chart already holds MaxElements.
    void AppendMoveTo(double x, double y);
    void AppendLine(double x1, double y1, double x2, double y2);

    // 1 or 2 becomes the layer of the elements appended next, and the chart repaints; any other
    // value is ignored.
    void SelectLayer(std::int32_t layer);
    std::int32_t CurrentLayer() const { return layer_; }

    // The colour of the elements appended next; no repaint.
    void DataColor(const QColor& color) { color_ = color; }
    QColor DataColor() const { return color_; }

    // Repaints the chart from every stored element.
    void ShowElements() { Repaint(); }

    TChartScale& Scale1X() { return *scales_[0]; }
    TChartScale& Scale1Y() { return *scales_[1]; }
    TChartScale& Scale2X() { return *scales_[2]; }
    TChartScale& Scale2Y() { return *scales_[3]; }

    const std::vector<TChartElement>& Elements() const { return elements_; }
    // Repaints since the chart was made, and how many stored elements the picture shows.
    int RepaintCount() const { return repaintCount_; }
    std::size_t ShownElementCount() const { return shownCount_; }

    // The data area with its frame, in the chart's pixels: x 50 to 349, y 20 to 280.
    static QRect DataArea() { return QRect(50, 20, 300, 261); }
    // Where the caption lies in the chart's pixels.
    QRectF TitleRect() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TLayerAxes {
        QValueAxis* X;
        QValueAxis* Y;
    };

    void Append(const TChartElement& element);
    void Repaint();
    void Rescale();
    bool JoinsRun(const TChartElement& element) const;
    void StartRun(const TChartElement& element);
    void ApplyFaceColour();
    void PlaceTitle();

    QChart* chart_;
    // The window whose exposures the chart watches.
    QPointer<QWindow> exposedWindow_;
    QChartView* view_ = nullptr;
    QGraphicsRectItem* dataArea_ = nullptr;
    QGraphicsSimpleTextItem* title_ = nullptr;
    std::array<TLayerAxes, 2> layerAxes_;
    std::array<std::unique_ptr<TChartScale>, 4> scales_;

    std::vector<TChartElement> elements_;
    std::int32_t layer_ = 1;
    QColor color_ = Qt::black;

    int repaintCount_ = 0;
    std::size_t shownCount_ = 0;
    bool clearPending_ = false;
    // The series that the next joined segment extends, and the last segment drawn into it.
    QLineSeries* run_ = nullptr;
    TChartElement runEnd_;
    qsizetype runPoints_ = 0;
};
