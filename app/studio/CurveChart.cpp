#include "CurveChart.h"

#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>

TCurveChart::TCurveChart(QWidget* parent)
    : QChartView(parent), series_(new QLineSeries), axisX_(new QValueAxis), axisY_(new QValueAxis) {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->addSeries(series_);
    // A line one pixel wide is drawn without the stroker, which joins every segment of a wider
    // one with trigonometry at each repaint.
    QPen pen = series_->pen();
    pen.setWidth(1);
    series_->setPen(pen);
    axisX_->setTitleText(QStringLiteral("step"));
    axisY_->setTitleText(QStringLiteral("frozen cells"));
    axisX_->setLabelFormat(QStringLiteral("%.0f"));
    axisY_->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    series_->attachAxis(axisX_);
    series_->attachAxis(axisY_);
    // The view made a chart of its own, which setChart gives back rather than deletes.
    const QChart* const made = QChartView::chart();
    setChart(chart);
    delete made;
    setMinimumHeight(160);
    Clear();
}

void TCurveChart::Clear() {
    series_->clear();
    stride_ = 1;
    lastStep_ = 0;
    highest_ = 1;
    axisX_->setRange(0, 10);
    axisY_->setRange(0, 10);
}

void TCurveChart::Append(const std::vector<std::pair<std::int32_t, std::int32_t>>& points) {
    if (points.empty())
        return;
    // The series redraws its whole line for every point it is given one by one, and once for a
    // list that replaces them all.
    QList<QPointF> kept = series_->points();
    for (const auto& [step, count] : points) {
        highest_ = std::max(highest_, count);
        lastStep_ = step;
        if (step % stride_ == 0)
            kept.push_back(QPointF(step, count));
    }
    if (kept.size() > MostPoints) {
        stride_ *= 2;
        QList<QPointF> thinned;
        for (const QPointF& point : kept)
            if (static_cast<std::int64_t>(point.x()) % stride_ == 0)
                thinned.push_back(point);
        kept = std::move(thinned);
    }
    series_->replace(kept);
    axisX_->setRange(0, std::max(10, lastStep_));
    axisY_->setRange(0, std::max(10, highest_));
    axisX_->applyNiceNumbers();
    axisY_->applyNiceNumbers();
}
