#include "ChartScale.h"

#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A range narrower than this share of its ends' magnitude has ticks closer than the doubles near
// it can tell apart.
constexpr double RelativeResolution = 1e-9;

// log10 and pow may land a hair off an exact power of ten.
constexpr double Slack = 1 + 1e-9;

double PowerOfTenBelow(double value) {
    return std::pow(10.0, std::floor(std::log10(value) + 1e-9));
}

} // namespace

TChartScale::TChartScale(QValueAxis& axis, std::function<void()> changed)
    : axis_(axis), changed_(std::move(changed)) {
    Apply();
}

void TChartScale::RangeLow(double value) {
    low_ = value;
    Apply();
    changed_();
}

void TChartScale::RangeHigh(double value) {
    high_ = value;
    Apply();
    changed_();
}

TChartScale::TRange TChartScale::ShownRange(double low, double high) {
    const double narrowest = std::max(MinimumRange, std::abs(low) * RelativeResolution);
    if (high - low >= narrowest) {
        return {low, high};
    }
    return {low, low + narrowest};
}

double TChartScale::TickInterval(double width) {
    const double widest = width / 3;
    double power = std::pow(10.0, std::floor(std::log10(widest)));
    if (power * 10 <= widest * Slack) {
        power *= 10;
    }
    if (power > widest * Slack) {
        power /= 10;
    }
    for (const double factor : {5.0, 2.0}) {
        if (factor * power <= widest * Slack) {
            return factor * power;
        }
    }
    return power;
}

int TChartScale::LabelDecimals(double interval) {
    const double exponent = std::floor(std::log10(interval) + 1e-9);
    return exponent < 0 ? static_cast<int>(-exponent) : 0;
}

int TChartScale::MinorTicks(double interval) {
    const double factor = std::round(interval / PowerOfTenBelow(interval));
    // Halves of a 2-step, fifths of a 1- or 5-step: the short ticks fall on round values.
    return factor == 2 ? 3 : 4;
}

void TChartScale::Apply() {
    const TRange shown = ShownRange(low_, high_);
    const double interval = TickInterval(shown.High - shown.Low);
    const double anchor = std::ceil(shown.Low / interval) * interval;
    // Never let the axis hold a narrow interval over a wide range, even between two calls: it
    // would lay out a tick for every step of it.
    if (interval >= axis_.tickInterval()) {
        axis_.setTickInterval(interval);
        axis_.setTickAnchor(anchor);
        axis_.setRange(shown.Low, shown.High);
    } else {
        axis_.setRange(shown.Low, shown.High);
        axis_.setTickAnchor(anchor);
        axis_.setTickInterval(interval);
    }
    axis_.setTickType(QValueAxis::TicksDynamic);
    axis_.setMinorTickCount(MinorTicks(interval));
    axis_.setLabelFormat(QStringLiteral("%.%1f").arg(LabelDecimals(interval)));
}
