#include "FormTestSupport.h"

#include "NumberField.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>

namespace {

// True when the picture is the reset's: black with one white block at the seed.
bool ShowsResetPicture(TForm1& form) {
    const auto [sx, sy] = form.Lattice()->SeedCell();
    for (std::int32_t y = 0; y < form.GridRows; ++y)
        for (std::int32_t x = 0; x < form.GridCols; ++x)
            if (BlockGrey(form, x, y) != (x == sx && y == sy ? 255 : 0))
                return false;
    return true;
}

class RunControl : public testing::Test {
protected:
    TErrorCollector errors;
    TForm1 form{CommaLocale()};
};

TEST_F(RunControl, OneTickCountsAndDrawsTheGrowthGreys) {
    Tick(form);
    EXPECT_EQ(form.StepCount, 1);
    EXPECT_EQ(form.lbl_Steps->text(), "1");
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Lattice()->Cells(50, 50).Vapour, 0.002L + 1.0L);
    EXPECT_EQ(BlockGrey(form, 50, 50), 230);
    // Three or more columns or rows from the seed the background is untouched: grey 38.
    for (std::int32_t y = 0; y < 101; ++y)
        for (std::int32_t x = 0; x < 101; ++x)
            if (std::abs(x - 50) >= 3 || std::abs(y - 50) >= 3) {
                ASSERT_EQ(BlockGrey(form, x, y), 38) << x << "," << y;
            }
    EXPECT_TRUE(errors.Texts.isEmpty());
}

TEST_F(RunControl, StopsByItselfAfter500AndRunsOnPastItWhenStartedAgain) {
    EXPECT_EQ(RunUntilStopped(form), 500);
    EXPECT_EQ(form.StepCount, 500);
    EXPECT_EQ(form.lbl_Steps->text(), "500");
    EXPECT_FALSE(form.Timer1->isActive());

    form.B_stop->click();
    EXPECT_TRUE(form.Timer1->isActive());
    Tick(form);
    EXPECT_EQ(form.lbl_Steps->text(), "501");
    Tick(form);
    EXPECT_EQ(form.lbl_Steps->text(), "502");
    for (int i = 0; i < 100; ++i)
        Tick(form);
    EXPECT_TRUE(form.Timer1->isActive()); // no second automatic stop
    EXPECT_EQ(form.lbl_Steps->text(), "602");
    EXPECT_TRUE(errors.Texts.isEmpty());
}

TEST_F(RunControl, StartStopTwiceLeavesTheRunAsItWas) {
    for (int i = 0; i < 7; ++i)
        Tick(form);
    const auto cells = CellStates(form);
    const QImage picture = Picture(form);

    form.B_stop->click();
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 1);
    form.B_stop->click();
    EXPECT_TRUE(form.Timer1->isActive());

    EXPECT_EQ(form.StepCount, 7);
    EXPECT_EQ(form.lbl_Steps->text(), "7");
    EXPECT_TRUE(CellStates(form) == cells);
    EXPECT_EQ(Picture(form), picture);
    EXPECT_TRUE(errors.Texts.isEmpty());
}

TEST_F(RunControl, StopAndStartFromTheEventLoop) {
    form.show();
    form.B_stop->click();
    const std::int32_t stoppedAt = form.StepCount;
    QTest::qWait(20); // a stopped timer: nothing may tick, however long we wait
    EXPECT_EQ(form.StepCount, stoppedAt);
    form.B_stop->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.StepCount >= stoppedAt + 3; }, 5000));
}

TEST_F(RunControl, NewSetupWhileRunningRestartsTheCount) {
    for (int i = 0; i < 10; ++i)
        Tick(form);
    form.B_setup->click();
    EXPECT_EQ(form.StepCount, 0);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.lbl_Steps->text(), "10"); // the label waits for the next tick
    EXPECT_TRUE(ShowsResetPicture(form));
    EXPECT_EQ(form.Lattice()->CountDeveloped(), 1);
    EXPECT_EQ(form.Lattice()->Cells(0, 0).Vapour, 0.3L);

    Tick(form);
    EXPECT_EQ(form.lbl_Steps->text(), "1");
    EXPECT_EQ(RunUntilStopped(form), 499);
    EXPECT_EQ(form.lbl_Steps->text(), "500");
    EXPECT_TRUE(errors.Texts.isEmpty());
}

TEST_F(RunControl, NewSetupWhileStoppedDrawsTheResetAndWaits) {
    RunUntilStopped(form);
    form.B_setup->click();
    EXPECT_EQ(form.StepCount, 0);
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.lbl_Steps->text(), "500");
    EXPECT_TRUE(ShowsResetPicture(form));

    form.B_stop->click();
    EXPECT_EQ(RunUntilStopped(form), 500);
    EXPECT_EQ(form.lbl_Steps->text(), "500");
    EXPECT_TRUE(errors.Texts.isEmpty());
}

TEST_F(RunControl, TwoResetsInARowGiveTheStateOfOne) {
    for (int i = 0; i < 20; ++i)
        Tick(form);
    form.B_setup->click();
    const auto once = CellStates(form);
    const QImage picture = Picture(form);
    form.B_setup->click();
    EXPECT_TRUE(CellStates(form) == once);
    EXPECT_EQ(Picture(form), picture);
}

TEST_F(RunControl, BadBetaAtAResetIsReportedOnceAndLeavesTheLattice) {
    for (int i = 0; i < 5; ++i)
        Tick(form);
    const auto cells = CellStates(form);
    const QImage picture = Picture(form);

    form.E_beta->setText("abc");
    form.B_setup->click();
    ASSERT_EQ(errors.Texts.size(), 1);
    EXPECT_EQ(errors.Texts[0], "'abc' is not a valid floating point value.");
    EXPECT_EQ(errors.Windows[0], &form);
    EXPECT_EQ(form.StepCount, 0);
    EXPECT_TRUE(form.Timer1->isActive()); // a running run goes on
    EXPECT_EQ(form.lbl_Steps->text(), "5");
    EXPECT_TRUE(CellStates(form) == cells); // failed at cell (0, 0): nothing written, nothing drawn
    EXPECT_EQ(Picture(form), picture);

    // Growth goes on from the previous lattice.
    Tick(form);
    EXPECT_EQ(form.lbl_Steps->text(), "1");
    EXPECT_FALSE(CellStates(form) == cells);
    EXPECT_EQ(errors.Texts.size(), 1);
}

TEST_F(RunControl, BadBetaAtAResetWhileStoppedLeavesTheRunStopped) {
    form.B_stop->click();
    form.E_beta->setText("");
    form.B_setup->click();
    ASSERT_EQ(errors.Texts.size(), 1);
    EXPECT_EQ(errors.Texts[0], "'' is not a valid floating point value.");
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.StepCount, 0);
}

TEST_F(RunControl, BadAlphaDuringARunStopsItAndIsReportedOnce) {
    for (int i = 0; i < 3; ++i)
        Tick(form);
    const auto cells = CellStates(form);
    const QImage picture = Picture(form);

    form.E_gamma->setText("x1");
    Tick(form);
    ASSERT_EQ(errors.Texts.size(), 1);
    EXPECT_EQ(errors.Texts[0], "'x1' is not a valid floating point value.");
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.StepCount, 3);
    EXPECT_EQ(form.lbl_Steps->text(), "3");
    EXPECT_TRUE(CellStates(form) == cells); // the failed tick leaves no trace in the cells
    EXPECT_EQ(Picture(form), picture);

    // Stopped: the event loop brings no further tick and no further report.
    form.show();
    QTest::qWait(20);
    EXPECT_EQ(errors.Texts.size(), 1);
    EXPECT_EQ(form.StepCount, 3);

    // Mended, "start / stop" goes on from where the run was.
    form.E_gamma->setText("0,002");
    form.B_stop->click();
    EXPECT_TRUE(form.Timer1->isActive());
    form.Timer1->stop(); // drive the ticks by hand from here
    Tick(form);
    EXPECT_EQ(form.lbl_Steps->text(), "4");
    EXPECT_EQ(errors.Texts.size(), 1);
}

TEST_F(RunControl, VapourTooLargeToDrawStopsTheRunAtThatCell) {
    form.E_gamma->setText("1e30");
    Tick(form);
    ASSERT_EQ(errors.Texts.size(), 1);
    EXPECT_EQ(errors.Texts[0], "Invalid floating point operation.");
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.StepCount, 0);
    EXPECT_EQ(form.lbl_Steps->text(), "lbl_Steps");
    // The seed and its eight neighbours took the supply; the first of them in sweep order,
    // (49, 49), stops the pass. The cells before it are drawn, it and those after keep the
    // reset's picture.
    EXPECT_EQ(BlockGrey(form, 0, 0), 38);
    EXPECT_EQ(BlockGrey(form, 46, 49), 38);
    EXPECT_EQ(BlockGrey(form, 48, 49), 28); // two steps from the seed: vapour 0.225
    EXPECT_EQ(BlockGrey(form, 49, 49), 0);
    EXPECT_EQ(BlockGrey(form, 50, 50), 255);
    EXPECT_EQ(BlockGrey(form, 100, 100), 0);
    EXPECT_EQ(form.Lattice()->Cells(48, 49).Brightness, 28);
    EXPECT_EQ(form.Lattice()->Cells(49, 49).Brightness, 0);
}

TEST_F(RunControl, AlphaIsReadAtTheNextTickAndBetaAtTheNextReset) {
    form.E_gamma->setText("0,01");
    Tick(form);
    EXPECT_EQ(form.Lattice()->Cells(50, 50).Vapour, StrToFloatField("0,01", ",") + 1.0L);

    form.E_beta->setText("0,5");
    Tick(form);
    EXPECT_EQ(form.Lattice()->Cells(0, 0).Vapour, 0.3L); // not until the next reset
    form.B_setup->click();
    EXPECT_EQ(form.Lattice()->Cells(0, 0).Vapour, StrToFloatField("0,5", ","));
    EXPECT_EQ(form.Lattice()->Cells(50, 50).Vapour, 1.0L);

    // Back and forth between a good and a bad supply: every tick reads the text it finds.
    form.E_gamma->setText("0,002");
    Tick(form);
    form.E_gamma->setText("0;002");
    Tick(form);
    form.E_gamma->setText("0,002");
    form.B_stop->click();
    Tick(form);
    ASSERT_EQ(errors.Texts.size(), 1);
    EXPECT_EQ(errors.Texts[0], "'0;002' is not a valid floating point value.");
    EXPECT_EQ(form.StepCount, 2);
}

TEST_F(RunControl, DieWithAgeIsReadAsAnInteger) {
    EXPECT_EQ(form.ReadDeath(), 500);
    form.E_death->setText(" $1F4");
    EXPECT_EQ(form.ReadDeath(), 500);
    form.E_death->setText("5,5");
    try {
        form.ReadDeath();
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "'5,5' is not a valid integer value");
    }
}

TEST_F(RunControl, ChangeHandlersAndAgingChangeNothing) {
    TForm1 twin(CommaLocale());
    form.Cb_aging->click();
    EXPECT_TRUE(form.Cb_aging->isChecked());
    form.E_betaChange(nullptr);
    form.E_gammaChange(nullptr);
    for (int i = 0; i < 10; ++i) {
        Tick(form);
        Tick(twin);
    }
    form.Cb_aging->click();
    EXPECT_TRUE(CellStates(form) == CellStates(twin));
    EXPECT_EQ(Picture(form), Picture(twin));
    EXPECT_EQ(form.StepCount, twin.StepCount);
    EXPECT_TRUE(errors.Texts.isEmpty());
}

// Counts the paints that reach a widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

TEST_F(RunControl, EachTickRepaintsThePictureOnceAndUnscaled) {
    form.B_stop->click();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    TPaintCounter counter;
    form.CellImage->installEventFilter(&counter);

    Tick(form);
    EXPECT_EQ(counter.Paints, 0); // drawing goes to the canvas; the screen follows after the tick
    QApplication::processEvents();
    EXPECT_EQ(counter.Paints, 1);
    Tick(form);
    QApplication::processEvents();
    EXPECT_EQ(counter.Paints, 2);

    // What the panel shows is the canvas, pixel for pixel, from the panel's inner origin.
    const QImage shown = form.ZeichenPanel->grab().toImage();
    const QImage canvas = Picture(form);
    for (int py = 0; py < 400; py += 3)
        for (int px = 0; px < 400; px += 3) {
            const int grey = canvas.constScanLine(py)[px];
            ASSERT_EQ(shown.pixel(px + 2, py + 2), qRgb(grey, grey, grey)) << px << "," << py;
        }
    EXPECT_EQ(BlockGrey(form, 50, 50), qGray(shown.pixel(202, 202)));
}

struct SeparatorCase {
    const char* name;
    QLocale locale;
    const char* beta;
    const char* gamma;
    const char* otherBeta; // the same number with the other separator
    const char* halfBeta;
};

void PrintTo(const SeparatorCase& c, std::ostream* os) {
    *os << c.name;
}

class Separators : public testing::TestWithParam<SeparatorCase> {};

TEST_P(Separators, BuiltInTextsAndTypedTextsFollowTheLocale) {
    const SeparatorCase c = GetParam();
    TErrorCollector errors;
    TForm1 form(c.locale);
    EXPECT_EQ(form.E_beta->text(), c.beta);
    EXPECT_EQ(form.E_gamma->text(), c.gamma);
    EXPECT_EQ(form.E_death->text(), "500");
    EXPECT_TRUE(errors.Texts.isEmpty());
    EXPECT_EQ(form.Lattice()->Cells(0, 0).Vapour, 0.3L);
    EXPECT_EQ(form.Lattice()->Cells(50, 50).State(), 1);

    Tick(form);
    EXPECT_EQ(form.Lattice()->Cells(50, 50).Vapour, 0.002L + 1.0L);
    EXPECT_EQ(BlockGrey(form, 50, 50), 230);

    form.E_beta->setText(c.halfBeta);
    form.B_setup->click();
    EXPECT_TRUE(errors.Texts.isEmpty());
    EXPECT_EQ(form.Lattice()->Cells(0, 0).Vapour, 0.5L);

    form.E_beta->setText(c.otherBeta);
    form.B_setup->click();
    ASSERT_EQ(errors.Texts.size(), 1);
    EXPECT_EQ(errors.Texts[0],
              QString("'%1' is not a valid floating point value.").arg(c.otherBeta));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Separators,
    testing::Values(SeparatorCase{"Comma", CommaLocale(), "0,3", "0,002", "0.3", "0,5"},
                    SeparatorCase{"Point", PointLocale(), "0.3", "0.002", "0,3", "0.5"}),
    [](const testing::TestParamInfo<SeparatorCase>& info) { return std::string(info.param.name); });

} // namespace
