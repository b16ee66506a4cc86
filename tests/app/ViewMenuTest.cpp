#include "ViewMenu.h"
#include "ChartElement.h"
#include "FormTestSupport.h"
#include "LineChart.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The PNG's bytes without the text chunks that describe the run that grew it, and how many there
// were.
QByteArray WithoutRunDescription(const QByteArray& png, int* removed) {
    const QByteArray marker = QByteArray("tEXtfrostbloom-run") + '\0';
    QByteArray kept = png.left(8);
    *removed = 0;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData() + at);
        const qsizetype length = (qsizetype{bytes[0]} << 24) | (qsizetype{bytes[1]} << 16) |
                                 (qsizetype{bytes[2]} << 8) | qsizetype{bytes[3]};
        const QByteArray chunk = png.mid(at, 12 + length);
        if (chunk.mid(4).startsWith(marker))
            ++*removed;
        else
            kept += chunk;
        at += 12 + length;
    }
    return kept;
}

// Answers the next file dialog with path once it is open, and notes the folder it opened in.
void AnswerFileDialog(const QString& path, QString* openedIn = nullptr, int afterMs = 0) {
    QTimer::singleShot(afterMs, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        EXPECT_NE(dialog, nullptr) << "no file dialog open";
        if (dialog == nullptr) {
            if (modal != nullptr)
                modal->close();
            return;
        }
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        if (openedIn != nullptr)
            *openedIn = dialog->directory().absolutePath();
        // As the user types it; selectFile leaves a name field that has the focus alone.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_NE(name, nullptr);
        if (name != nullptr)
            name->setText(path);
        // The dialog's own accept, through the base class where it is public.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// A window after ticks ticks from its start, stopped, with the runner's texts for the fields.
class ViewMenuTest : public testing::Test {
protected:
    void SetUp() override {
        TViewMenu::UseNativeDialogs = false;
        ASSERT_TRUE(dir.isValid());
        form.Timer1->stop();
    }

    void Grow(int ticks) {
        for (int i = 0; i < ticks; ++i)
            Tick(form);
    }

    // frostbloom-run with the window's built-in texts for ticks steps; its outputs by name.
    QByteArray Runner(int ticks, const QString& output) {
        QProcess runner;
        runner.start(QStringLiteral(FROSTBLOOM_RUN),
                     {"--steps", QString::number(ticks), "--curve", dir.filePath("runner.csv"),
                      "--png", dir.filePath("runner.png")});
        EXPECT_TRUE(runner.waitForFinished(60000));
        EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
        return ReadAll(dir.filePath(output));
    }

    TErrorCollector errors;
    TForm1 form{PointLocale()};
    QTemporaryDir dir;
};

TEST_F(ViewMenuTest, OffersTheSavesTheCopyAndAboutInThisOrder) {
    const std::unique_ptr<QMenu> menu = form.ViewMenu->BuildMenu();
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"Save picture...", "Save curve...", "Save chart...",
                                  "Copy picture", "-", "About Frostbloom"}));
    // No menu bar: the layout stays as built.
    EXPECT_EQ(form.menuWidget(), nullptr);
}

// Where a right-click lands: anywhere on the picture or the chart.
struct TClickPlace {
    const char* Name;
    std::function<QWidget*(TForm1&)> Widget;
};

void PrintTo(const TClickPlace& place, std::ostream* out) {
    *out << place.Name;
}

class RightClickTest : public ViewMenuTest, public testing::WithParamInterface<TClickPlace> {};

TEST_P(RightClickTest, OpensTheMenu) {
    form.show();
    QApplication::processEvents();
    QWidget* target = GetParam().Widget(form);
    ASSERT_NE(target, nullptr);
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        menu->close();
    });
    const QPoint inside(target->width() / 2, target->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, inside, target->mapToGlobal(inside));
    QApplication::sendEvent(target, &click);
    EXPECT_EQ(texts, (QStringList{"Save picture...", "Save curve...", "Save chart...",
                                  "Copy picture", "About Frostbloom"}));
}

INSTANTIATE_TEST_SUITE_P(
    Places, RightClickTest,
    testing::Values(TClickPlace{"Picture", [](TForm1& form) -> QWidget* { return form.CellImage; }},
                    TClickPlace{"ChartDataArea",
                                [](TForm1& form) -> QWidget* {
                                    auto* view = form.Chart1->findChild<QChartView*>();
                                    return view != nullptr ? view->viewport() : nullptr;
                                }},
                    TClickPlace{"ChartWidget",
                                [](TForm1& form) -> QWidget* { return form.Chart1; }}),
    [](const testing::TestParamInfo<TClickPlace>& info) { return std::string(info.param.Name); });

// The saved picture and curve are the runner's files for the same run, byte for byte, but for the
// runner's description of its run: the window's supply may change at any tick, and nothing notes
// that, so its picture describes no run.
TEST_F(ViewMenuTest, SavedPictureAndCurveAreTheRunnersFiles) {
    for (const int ticks : {0, 1, 37}) {
        SCOPED_TRACE(ticks);
        form.B_setupClick(form.B_setup);
        Grow(ticks);
        const QString picture = dir.filePath(QStringLiteral("window-%1.png").arg(ticks));
        const QString curve = dir.filePath(QStringLiteral("window-%1.csv").arg(ticks));
        AnswerFileDialog(picture);
        form.ViewMenu->SavePictureAs();
        AnswerFileDialog(curve);
        form.ViewMenu->SaveCurveAs();

        // The runner draws the reset's picture only when it runs no tick.
        if (ticks > 0) {
            int described = 0;
            EXPECT_EQ(WithoutRunDescription(ReadAll(picture), &described), ReadAll(picture));
            EXPECT_EQ(described, 0);
            EXPECT_EQ(WithoutRunDescription(Runner(ticks, "runner.png"), &described),
                      ReadAll(picture));
            EXPECT_EQ(described, 1);
        }
        EXPECT_EQ(ReadAll(curve), Runner(ticks, "runner.csv"));
        EXPECT_EQ(QImage(picture).convertToFormat(QImage::Format_Grayscale8),
                  form.CellImage->Canvas().Image());
    }
    EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join("\n").toStdString();
}

TEST(ViewMenuCurve, HasOneLinePerPlottedSegmentNumberedAsTheRunnersTicks) {
    const QColor red(255, 0, 0);
    const std::vector<TChartElement> elements{
        {TChartElement::TKind::MoveTo, 0, 0, 0, 0, red},
        {TChartElement::TKind::Line, -1, 0, 0, 1, red},
        {TChartElement::TKind::Line, 0, 1, 1, 5, red},
        {TChartElement::TKind::Line, 1, 5, 2, 613, red},
    };
    EXPECT_EQ(TViewMenu::CurveCsv(elements), QByteArray("step,developed\n1,1\n2,5\n3,613\n"));
    EXPECT_EQ(TViewMenu::CurveCsv({elements.front()}), QByteArray("step,developed\n"));
}

TEST_F(ViewMenuTest, SavedChartIsTheChartAsShown) {
    Grow(20);
    form.Chart1->ShowElements();
    const QString path = dir.filePath("chart.png");
    AnswerFileDialog(path);
    form.ViewMenu->SaveChartAs();
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              form.ViewMenu->ChartNow().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(saved.size(), QSize(TLineChart::ChartWidth, TLineChart::ChartHeight));
}

TEST_F(ViewMenuTest, NextDialogOpensInTheFolderOfTheLastSave) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("first"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("second"));
    QString opened;
    AnswerFileDialog(dir.filePath("first/a.png"), &opened);
    form.ViewMenu->SavePictureAs();
    EXPECT_EQ(opened, QDir::homePath());

    AnswerFileDialog(dir.filePath("second/b.csv"), &opened);
    form.ViewMenu->SaveCurveAs();
    EXPECT_EQ(opened, QDir(dir.filePath("first")).absolutePath());

    AnswerFileDialog(dir.filePath("second/c.png"), &opened);
    form.ViewMenu->SaveChartAs();
    EXPECT_EQ(opened, QDir(dir.filePath("second")).absolutePath());
    EXPECT_EQ(form.ViewMenu->LastFolder(), QDir(dir.filePath("second")).absolutePath());
}

// A save that cannot be written says so in the error box, and leaves nothing behind.
TEST_F(ViewMenuTest, FailedSaveIsReportedAndWritesNothing) {
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::vector<std::function<void()>> saves{[this] { form.ViewMenu->SavePictureAs(); },
                                                   [this] { form.ViewMenu->SaveCurveAs(); },
                                                   [this] { form.ViewMenu->SaveChartAs(); }};
    for (const auto& save : saves) {
        AnswerFileDialog(dir.filePath("not-a-folder/out.png"));
        save();
    }
    ASSERT_EQ(errors.Texts.size(), 3);
    for (const QString& text : errors.Texts) {
        EXPECT_TRUE(text.startsWith("Cannot save '" +
                                    QDir::toNativeSeparators(dir.filePath("not-a-folder/out.png")) +
                                    "': "))
            << text.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{"not-a-folder"});
}

// The run goes on while the dialog is open, and the save reads no field: fields that would fail
// to convert give no error.
TEST_F(ViewMenuTest, SavingDuringARunNeitherStopsItNorReadsAField) {
    form.E_beta->setText("not a number");
    form.E_death->setText("not a number");
    form.Timer1->start();
    const std::int32_t before = form.StepCount;
    AnswerFileDialog(dir.filePath("running.png"), nullptr, 200);
    form.ViewMenu->SavePictureAs();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_GT(form.StepCount, before);
    EXPECT_TRUE(QFile::exists(dir.filePath("running.png")));
    EXPECT_TRUE(errors.Texts.isEmpty()) << errors.Texts.join("\n").toStdString();
}

TEST_F(ViewMenuTest, CopyPutsThePictureOnTheClipboard) {
    Grow(12);
    form.ViewMenu->CopyPicture();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_Grayscale8), form.CellImage->Canvas().Image());
}

TEST_F(ViewMenuTest, AboutNamesTheProgramItsVersionWhatItDoesAndTheLicence) {
    QString title;
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    form.ViewMenu->ShowAbout();
    EXPECT_EQ(title, "About Frostbloom");
    EXPECT_TRUE(text.startsWith("Frostbloom " FROSTBLOOM_VERSION "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("snow crystal"));
    EXPECT_TRUE(text.contains("GPL-3.0-or-later"));
}

} // namespace
