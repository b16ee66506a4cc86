#include "Crystal.h"
#include "FormTestSupport.h"
#include "ModelDescription.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a run left: one developed count per completed tick, and the error that ended it.
struct TOutcome {
    std::vector<std::int32_t> Curve;
    QString Error;
};

// The window run as a user runs it: texts typed, "new Setup", then ticks until the timer stops.
TOutcome RunWindow(TForm1& form, const char* beta, const char* alpha) {
    TErrorCollector errors;
    form.E_beta->setText(QString::fromLatin1(beta));
    form.E_gamma->setText(QString::fromLatin1(alpha));
    form.B_setupClick(nullptr);
    form.Timer1->start();
    TOutcome outcome;
    while (form.Timer1->isActive()) {
        const int before = form.StepCount;
        Tick(form);
        if (form.StepCount != before)
            outcome.Curve.push_back(form.Lattice()->CountDeveloped());
    }
    if (!errors.Texts.isEmpty())
        outcome.Error = errors.Texts.join('\n');
    return outcome;
}

struct TRunnerResult {
    int ExitCode = -1;
    QByteArray Curve;
    QByteArray Err;
};

TRunnerResult RunRunner(const QString& dir, const char* beta, const char* alpha, int threads,
                        bool outputs) {
    QStringList arguments{"--beta",    QString::fromLatin1(beta),
                          "--alpha",   QString::fromLatin1(alpha),
                          "--steps",   "500",
                          "--threads", QString::number(threads),
                          "--curve",   "c.csv"};
    if (outputs)
        arguments << "--field"
                  << "f.txt"
                  << "--png"
                  << "p.png";
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral(FROSTBLOOM_RUN), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    TRunnerResult result{process.exitCode(), {}, process.readAllStandardError()};
    QFile curve(dir + "/c.csv");
    if (curve.open(QIODevice::ReadOnly))
        result.Curve = curve.readAll();
    return result;
}

QByteArray CurveText(const std::vector<std::int32_t>& counts) {
    QByteArray text("step,developed\n");
    for (std::size_t i = 0; i < counts.size(); ++i)
        text += QByteArray::number(static_cast<qulonglong>(i) + 1) + ',' +
                QByteArray::number(counts[i]) + '\n';
    return text;
}

// The reference step's failure of a run of the window's lattice from these texts: the message
// with the tick and the cell where the reference stopped.
std::string ReferenceFailure(const TForm1& form, const char* beta, const char* alpha) {
    TCrystalSetup setup;
    setup.Model = FindModel("frostbloom");
    setup.Cols = form.Lattice()->GridCols();
    setup.Rows = form.Lattice()->GridRows();
    setup.Values = {{beta, std::stold(beta)}, {alpha, std::stold(alpha)}};
    setup.Reference = true;
    const std::unique_ptr<TCrystal> crystal = MakeCrystal(setup);
    try {
        for (int tick = 0; tick < 500; ++tick)
            crystal->Tick();
    } catch (const ETickFailure& failure) {
        return failure.what();
    }
    return "no failure";
}

struct TCase {
    const char* Beta;
    const char* Alpha;
    const char* Error; // the model's message, or empty for a run of 500 ticks
};

// Window and runner on the same texts, the runner on one, two and five threads: the same curve, the
// same error after the same tick (the runner's naming that tick and the cell where the reference
// step stops), and for a whole run the same field and picture.
TEST(WindowAndRunner, GrowTheSameCrystalAndFailAlike) {
    const std::vector<TCase> cases{
        {"0.3", "0.002", ""},
        {"0.3", "1e17", "Invalid floating point operation"}, // the seed's grey, tick 4
        {"1e4931", "0.002", "Floating point overflow"},      // a grey product, tick 1
        {"-1e4931", "0.002", "Floating point overflow"},
        {"1e18", "0.002", "Invalid floating point operation"}, // tick 1: all frozen, x 25
    };
    TForm1 form(PointLocale());
    form.Timer1->stop();
    for (const TCase& c : cases) {
        const std::string what = std::string(c.Beta) + " / " + c.Alpha;
        const TOutcome window = RunWindow(form, c.Beta, c.Alpha);
        const bool whole = std::strlen(c.Error) == 0;
        if (whole) {
            EXPECT_TRUE(window.Error.isEmpty()) << what << ": " << window.Error.toStdString();
            EXPECT_EQ(window.Curve.size(), 500u) << what;
        } else {
            EXPECT_EQ(window.Error, QString::fromLatin1(c.Error) + '.') << what;
        }
        const std::string failure = whole ? "" : ReferenceFailure(form, c.Beta, c.Alpha);
        if (!whole) {
            const std::string tick = "tick " + std::to_string(window.Curve.size() + 1) + ", row ";
            EXPECT_TRUE(failure.starts_with(tick)) << what << ": " << failure;
            EXPECT_TRUE(failure.ends_with(std::string(": ") + c.Error)) << what << ": " << failure;
        }
        // Five threads are more than most machines here have: no more run than there are cores.
        for (const int threads : {1, 2, 5}) {
            QTemporaryDir dir;
            const TRunnerResult runner = RunRunner(dir.path(), c.Beta, c.Alpha, threads, whole);
            EXPECT_EQ(runner.Curve, CurveText(window.Curve)) << what << ", " << threads;
            if (!whole) {
                EXPECT_EQ(runner.ExitCode, 1) << what;
                EXPECT_EQ(runner.Err, QByteArray("frostbloom-run: ") + failure.c_str() + '\n')
                    << what;
                continue;
            }
            EXPECT_EQ(runner.ExitCode, 0) << what << ": " << runner.Err.toStdString();
            EXPECT_EQ(runner.Err, "") << what << ", " << threads;
            // The picture, pixel for pixel.
            const QImage picture(dir.filePath("p.png"));
            const QImage shown = Picture(form);
            ASSERT_EQ(picture.size(), shown.size()) << what;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    ASSERT_EQ(qGray(picture.pixel(x, y)), shown.constScanLine(y)[x])
                        << what << " pixel " << x << "," << y;
            // The field: every cell's vapour, read back to the same bits.
            QFile field(dir.filePath("f.txt"));
            ASSERT_TRUE(field.open(QIODevice::ReadOnly)) << what;
            const QList<QByteArray> values =
                field.readAll().trimmed().replace('\n', ',').split(',');
            const auto vapours = form.Lattice()->Vapours();
            ASSERT_EQ(static_cast<std::size_t>(values.size()), vapours.size()) << what;
            for (std::size_t i = 0; i < vapours.size(); ++i) {
                const long double read =
                    std::strtold(values[static_cast<qsizetype>(i)].constData(), nullptr);
                ASSERT_EQ(std::memcmp(&read, &vapours[i], 10), 0) << what << " cell " << i;
            }
        }
    }
}

// A text that does not convert: the window fails at the first tick with the conversion error;
// the runner refuses it before any tick, quoting the same error, and writes nothing.
TEST(WindowAndRunner, RefuseTheSameBadTexts) {
    struct TBad {
        const char* Beta;
        const char* Alpha;
        const char* Message;
    };
    TForm1 form(PointLocale());
    form.Timer1->stop();
    for (const TBad& c : {TBad{"0.3", "0.002x", "'0.002x' is not a valid floating point value"},
                          TBad{"0.3", "abc", "'abc' is not a valid floating point value"}}) {
        const TOutcome window = RunWindow(form, c.Beta, c.Alpha);
        EXPECT_TRUE(window.Curve.empty()) << c.Alpha;
        EXPECT_EQ(window.Error, QString::fromLatin1(c.Message) + '.') << c.Alpha;
        QTemporaryDir dir;
        const TRunnerResult runner = RunRunner(dir.path(), c.Beta, c.Alpha, 1, false);
        EXPECT_EQ(runner.ExitCode, 2) << c.Alpha;
        EXPECT_TRUE(runner.Err.contains(c.Message)) << runner.Err.toStdString();
        EXPECT_TRUE(runner.Curve.isEmpty()) << c.Alpha;
    }
}

} // namespace
