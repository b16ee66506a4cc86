#include "LineChart.h"

#include "ChartError.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QFont>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QList>
#include <QPalette>
#include <QPen>
#include <QPointF>
#include <QValueAxis>
#include <QWindow>

#include <utility>

namespace {

// A series works out the geometry of all its points again whenever it grows, so a run of joined
// segments is cut into series of at most this many points: a repaint that adds one point then
// costs the same with 10 segments on the chart as with 999.
constexpr qsizetype MaxRunPoints = 64;

// The plot area in scene coordinates: its edges are the frame lines, so RangeLow maps onto
// x 50 and RangeHigh onto x 349, and likewise y 280 and y 20.
const QRectF PlotArea(50, 20, 299, 260);

// The caption's top lies this far above the data area.
constexpr int TitleOffset = 16;

QFont ChartFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void StyleAxis(QValueAxis& axis, bool visible) {
    axis.setVisible(visible);
    axis.setGridLineVisible(false);
    axis.setMinorGridLineVisible(false);
    axis.setShadesVisible(false);
    axis.setTitleVisible(false);
    axis.setLinePen(QPen(Qt::black, 1));
    axis.setLabelsBrush(Qt::black);
    axis.setLabelsFont(ChartFont());
}

} // namespace

TLineChart::TLineChart(QWidget* parent) : QWidget(parent), chart_(new QChart) {
    setFixedSize(ChartWidth, ChartHeight);
    setFocusPolicy(Qt::NoFocus);
    elements_.reserve(MaxElements);

    chart_->legend()->hide();
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setDropShadowEnabled(false);
    // The view's background gives the margins their colour. Qt's own plot-area background follows
    // the automatic layout rather than a fixed plot area, so the data area is an item of our own.
    chart_->setBackgroundVisible(false);
    chart_->setPlotAreaBackgroundVisible(false);
    chart_->setMargins(QMargins());
    dataArea_ = new QGraphicsRectItem(PlotArea, chart_);
    dataArea_->setBrush(Qt::white);
    dataArea_->setPen(QPen(Qt::black, 1));
    dataArea_->setZValue(-1);

    // Each layer draws against its own pair of scales; the second pair is never shown.
    const std::array<std::pair<Qt::Alignment, Qt::Alignment>, 2> sides{
        {{Qt::AlignBottom, Qt::AlignLeft}, {Qt::AlignTop, Qt::AlignRight}}};
    for (std::size_t layer = 0; layer < layerAxes_.size(); ++layer) {
        auto* x = new QValueAxis;
        auto* y = new QValueAxis;
        chart_->addAxis(x, sides[layer].first);
        chart_->addAxis(y, sides[layer].second);
        // After addAxis, which gives the axes the theme's look.
        StyleAxis(*x, layer == 0);
        StyleAxis(*y, layer == 0);
        layerAxes_[layer] = {x, y};
        scales_[2 * layer] = std::make_unique<TChartScale>(*x, [this] { Rescale(); });
        scales_[2 * layer + 1] = std::make_unique<TChartScale>(*y, [this] { Rescale(); });
    }

    title_ = new QGraphicsSimpleTextItem(chart_);
    title_->setFont(ChartFont());
    title_->setBrush(Qt::black);

    view_ = new QChartView(chart_, this);
    view_->setGeometry(0, 0, ChartWidth, ChartHeight);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setRenderHint(QPainter::Antialiasing, false);
    view_->setRubberBand(QChartView::NoRubberBand);
    view_->setInteractive(false);
    view_->setFocusPolicy(Qt::NoFocus);
    // A right-click goes on to the chart widget, whose owner decides on a context menu.
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    chart_->setGeometry(0, 0, ChartWidth, ChartHeight);
    view_->setSceneRect(0, 0, ChartWidth, ChartHeight);
    chart_->setPlotArea(PlotArea);
    ApplyFaceColour();
    PlaceTitle();
    chart_->layout()->activate();
}

TLineChart::~TLineChart() = default;

void TLineChart::Caption(const QString& text) {
    title_->setText(text);
    PlaceTitle();
}

QString TLineChart::Caption() const {
    return title_->text();
}

QRectF TLineChart::TitleRect() const {
    return title_->mapRectToScene(title_->boundingRect());
}

void TLineChart::ClearElements() {
    elements_.clear();
    clearPending_ = true;
}

void TLineChart::AppendMoveTo(double x, double y) {
    Append({TChartElement::TKind::MoveTo, x, y, x, y, color_, Qt::SolidLine, 1, layer_});
}

void TLineChart::AppendLine(double x1, double y1, double x2, double y2) {
    Append({TChartElement::TKind::Line, x1, y1, x2, y2, color_, Qt::SolidLine, 1, layer_});
}

void TLineChart::SelectLayer(std::int32_t layer) {
    if (layer != 1 && layer != 2) {
        return;
    }
    layer_ = layer;
    Repaint();
}

void TLineChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && view_ != nullptr) {
        ApplyFaceColour();
    }
    QWidget::changeEvent(event);
}

void TLineChart::showEvent(QShowEvent* event) {
    QWindow* window = this->window()->windowHandle();
    if (window != exposedWindow_) {
        if (exposedWindow_ != nullptr) {
            exposedWindow_->removeEventFilter(this);
        }
        exposedWindow_ = window;
        if (window != nullptr) {
            window->installEventFilter(this);
        }
    }
    QWidget::showEvent(event);
}

bool TLineChart::eventFilter(QObject* watched, QEvent* event) {
    // An exposure is the window system asking for a repaint. Brought up to date before the window
    // paints the exposed area, the chart shows every element stored now rather than what the
    // program's last repaint saw: a run's last segment, or a reset that failed after emptying the
    // chart.
    if (watched == exposedWindow_ && event->type() == QEvent::Expose) {
        Repaint();
    }
    return QWidget::eventFilter(watched, event);
}

void TLineChart::Append(const TChartElement& element) {
    if (elements_.size() >= MaxElements) {
        throw EChartError("Chart: number of elements too high");
    }
    elements_.push_back(element);
}

void TLineChart::Repaint() {
    if (clearPending_) {
        // Qt deletes a removed series' drawing later; hidden now, it is gone from a paint that is
        // already under way.
        for (QAbstractSeries* series : chart_->series()) {
            series->hide();
        }
        chart_->removeAllSeries();
        run_ = nullptr;
        shownCount_ = 0;
        clearPending_ = false;
    }
    // A series redoes its whole geometry for every append call, so each run's new points go in
    // with one call.
    QList<QPointF> points;
    const auto flush = [&] {
        if (!points.isEmpty()) {
            // Points are gathered only into a run that JoinsRun or StartRun has made current.
            run_->append(points); // NOLINT(clang-analyzer-core.CallAndMessage)
            points.clear();
        }
    };
    for (; shownCount_ < elements_.size(); ++shownCount_) {
        const TChartElement& element = elements_[shownCount_];
        if (element.Kind == TChartElement::TKind::MoveTo) {
            flush();
            run_ = nullptr;
            continue;
        }
        if (!JoinsRun(element)) {
            flush();
            StartRun(element);
            points.append(QPointF(element.X1, element.Y1));
            ++runPoints_;
        }
        points.append(QPointF(element.X2, element.Y2));
        ++runPoints_;
        runEnd_ = element;
    }
    flush();
    ++repaintCount_;
    // The scene marks what the new points and any range change touch, and the view paints that
    // when the event loop next runs: a full repaint would give the same pixels at five times
    // the cost.
}

void TLineChart::Rescale() {
    // Qt lays the axes out again from a posted event; doing it now keeps ticks and labels in step
    // with the range for anything drawn before the event loop runs.
    chart_->layout()->activate();
    Repaint();
}

bool TLineChart::JoinsRun(const TChartElement& element) const {
    return run_ != nullptr && runPoints_ < MaxRunPoints && element.X1 == runEnd_.X2 &&
           element.Y1 == runEnd_.Y2 && element.Color == runEnd_.Color &&
           element.PenStyle == runEnd_.PenStyle && element.LineWidth == runEnd_.LineWidth &&
           element.Layer == runEnd_.Layer;
}

void TLineChart::StartRun(const TChartElement& element) {
    run_ = new QLineSeries;
    runPoints_ = 0;
    chart_->addSeries(run_);
    const TLayerAxes& axes = layerAxes_[static_cast<std::size_t>(element.Layer - 1)];
    run_->attachAxis(axes.X);
    run_->attachAxis(axes.Y);
    // After addSeries, which gives the series the theme's pen.
    run_->setPen(QPen(element.Color, element.LineWidth, element.PenStyle));
}

void TLineChart::ApplyFaceColour() {
    view_->setBackgroundBrush(palette().color(QPalette::Button));
}

void TLineChart::PlaceTitle() {
    const QRectF bounds = title_->boundingRect();
    const double right = DataArea().right() + 1;
    title_->setPos(right - bounds.width(), DataArea().top() - TitleOffset);
}
