#pragma once

#include <functional>

class QValueAxis;

// One scale of the chart: the range its layer is mapped from, shown by a Qt value axis with
// whole-number ticks where the range allows them. Every change of either end reworks the axis and
// tells the chart, which repaints.
class TChartScale {
public:
    struct TRange {
        double Low;
        double High;
        bool operator==(const TRange&) const = default;
    };

    // The narrowest range an axis shows.
    static constexpr double MinimumRange = 1e-10;

    // The axis starts at 0 to 1; changed runs after every change of an end.
    TChartScale(QValueAxis& axis, std::function<void()> changed);

    void RangeLow(double value);
    void RangeHigh(double value);
    double RangeLow() const { return low_; }
    double RangeHigh() const { return high_; }

    const QValueAxis& Axis() const { return axis_; }

    // The range drawn for the ends as set: the ends themselves when High lies at least
    // MinimumRange above Low, otherwise the narrowest range up from Low. Nor is it narrower than
    // a billionth of Low's magnitude, so that the ticks stay distinct doubles.
    static TRange ShownRange(double low, double high);

    // The largest step of 1, 2 or 5 times a power of ten that divides the width into at least
    // three intervals.
    static double TickInterval(double width);

    // Decimal places that a tick label of the given step needs.
    static int LabelDecimals(double interval);

    // Short ticks drawn between two labelled ones for the given step.
    static int MinorTicks(double interval);

private:
    void Apply();

    QValueAxis& axis_;
    std::function<void()> changed_;
    double low_ = 0;
    double high_ = 1;
};
