#include "FormTestSupport.h"
#include "LineChart.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using TKind = TChartElement::TKind;

void ExpectLine(const TChartElement& element, double x1, double y1, double x2, double y2) {
    EXPECT_EQ(element.Kind, TKind::Line);
    EXPECT_EQ(element.X1, x1);
    EXPECT_EQ(element.Y1, y1);
    EXPECT_EQ(element.X2, x2);
    EXPECT_EQ(element.Y2, y2);
    EXPECT_EQ(element.Color, QColor(255, 0, 0));
    EXPECT_EQ(element.Layer, 1);
}

TEST(WindowChart, StartUpLeavesTheStartPointAndTheRanges) {
    TErrorCollector errors;
    TForm1 form(CommaLocale());
    ASSERT_EQ(form.Chart1->Elements().size(), 1u);
    EXPECT_EQ(form.Chart1->Elements()[0].Kind, TKind::MoveTo);
    EXPECT_EQ(form.Chart1->Elements()[0].X1, 0.0);
    EXPECT_EQ(form.Chart1->Elements()[0].Y1, 0.0);
    EXPECT_EQ(form.Chart1->Scale1X().RangeLow(), 0.0);
    EXPECT_EQ(form.Chart1->Scale1X().RangeHigh(), 500.0);
    EXPECT_EQ(form.Chart1->Scale1Y().RangeLow(), 0.0);
    EXPECT_EQ(form.Chart1->Scale1Y().RangeHigh(), 600.0);
    EXPECT_EQ(form.Chart1->Caption(), QStringLiteral("number of developed cells"));
    EXPECT_EQ(form.LastDevelopedCount, 0);
    EXPECT_TRUE(errors.Texts.isEmpty());
}

TEST(WindowChart, EachTickPlotsOneSegmentFromThePreviousCount) {
    TErrorCollector errors;
    TForm1 form(PointLocale());
    Tick(form);
    Tick(form);
    for (int tick = 3; tick <= 6; ++tick)
        Tick(form);
    const auto& elements = form.Chart1->Elements();
    ASSERT_EQ(elements.size(), 7u);
    ExpectLine(elements[1], -1, 0, 0, 1);
    ExpectLine(elements[2], 0, 1, 1, 1);
    // The seed's four diagonal neighbours freeze at the sixth tick.
    ExpectLine(elements[6], 4, 1, 5, 5);
    EXPECT_EQ(form.LastDevelopedCount, 5);
}

TEST(WindowChart, NewSetupDuringARunRestartsTheCurve) {
    TErrorCollector errors;
    TForm1 form(PointLocale());
    for (int tick = 0; tick < 10; ++tick)
        Tick(form);
    form.B_setup->click();
    ASSERT_EQ(form.Chart1->Elements().size(), 1u);
    EXPECT_EQ(form.LastDevelopedCount, 0);
    EXPECT_TRUE(form.Timer1->isActive());
    Tick(form);
    ASSERT_EQ(form.Chart1->Elements().size(), 2u);
    ExpectLine(form.Chart1->Elements()[1], -1, 0, 0, 1);
}

TEST(WindowChart, TheAxisLengthIsReadOnlyByAReset) {
    TErrorCollector errors;
    TForm1 form(PointLocale());
    form.E_death->setText(QStringLiteral("250"));
    Tick(form);
    EXPECT_EQ(form.Chart1->Scale1X().RangeHigh(), 500.0);
    form.B_setup->click();
    EXPECT_EQ(form.Chart1->Scale1X().RangeHigh(), 250.0);
    for (const char* text : {"0", "-5", "$10"}) {
        form.E_death->setText(QString::fromLatin1(text));
        form.B_setup->click();
        for (int tick = 0; tick < 3; ++tick)
            Tick(form);
        EXPECT_EQ(form.Chart1->Elements().size(), 4u) << text;
    }
    EXPECT_EQ(form.Chart1->Scale1X().RangeHigh(), 16.0);
    EXPECT_TRUE(errors.Texts.isEmpty());
}

TEST(WindowChart, BadAxisLengthAtAResetKeepsTheLatticeResetAndTheOldRange) {
    TErrorCollector errors;
    TForm1 form(PointLocale());
    for (int tick = 0; tick < 8; ++tick)
        Tick(form);
    form.E_death->setText(QStringLiteral("5o0"));
    form.B_setup->click();
    ASSERT_EQ(errors.Texts, QStringList{QStringLiteral("'5o0' is not a valid integer value.")});
    // The lattice was reset and drawn before the chart's steps.
    EXPECT_EQ(form.Lattice()->CountDeveloped(), 1);
    EXPECT_EQ(BlockGrey(form, 50, 50), 255);
    EXPECT_EQ(BlockGrey(form, 10, 10), 0);
    // The chart holds its start point only, and keeps its old x range.
    ASSERT_EQ(form.Chart1->Elements().size(), 1u);
    EXPECT_EQ(form.Chart1->Elements()[0].Kind, TKind::MoveTo);
    EXPECT_EQ(form.Chart1->Scale1X().RangeHigh(), 500.0);
    EXPECT_EQ(form.StepCount, 0);
    EXPECT_TRUE(form.Timer1->isActive());
}

TEST(WindowChart, ARunRestartedPastItsStopOutgrowsNoCapacity) {
    TErrorCollector errors;
    TForm1 form(PointLocale());
    EXPECT_EQ(RunUntilStopped(form), 500);
    form.B_stop->click();
    for (int tick = 0; tick < 620; ++tick)
        Tick(form);
    EXPECT_EQ(form.StepCount, 1120);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_TRUE(errors.Texts.isEmpty());
    // The start point and the segments of steps 0 to 998.
    ASSERT_EQ(form.Chart1->Elements().size(), 1000u);
    EXPECT_EQ(form.Chart1->Elements().back().X2, 998.0);
}

} // namespace
