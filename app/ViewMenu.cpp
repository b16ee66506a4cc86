#include "ViewMenu.h"

#include "CellForm.h"
#include "CellImage.h"
#include "ChartElement.h"
#include "CurveCsv.h"
#include "ErrorReport.h"
#include "Licence.h"
#include "LineChart.h"
#include "OutputFile.h"
#include "QtPng.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPoint>

#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string_view>

bool TViewMenu::UseNativeDialogs = true;

TViewMenu::TViewMenu(TForm1& window) : QObject(&window), window_(window) {}

std::unique_ptr<QMenu> TViewMenu::BuildMenu() {
    auto menu = std::make_unique<QMenu>(&window_);
    menu->setObjectName(QStringLiteral("ViewMenu"));
    menu->addAction(QStringLiteral("Save picture..."), this, [this] { SavePictureAs(); });
    menu->addAction(QStringLiteral("Save curve..."), this, [this] { SaveCurveAs(); });
    menu->addAction(QStringLiteral("Save chart..."), this, [this] { SaveChartAs(); });
    menu->addAction(QStringLiteral("Copy picture"), this, [this] { CopyPicture(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("About Frostbloom"), this, [this] { ShowAbout(); });
    return menu;
}

void TViewMenu::Popup(const QPoint& globalPosition) {
    const std::unique_ptr<QMenu> menu = BuildMenu();
    menu->exec(globalPosition);
}

void TViewMenu::SavePictureAs() {
    Guarded([this] {
        const QImage picture = PictureNow();
        const QString path = AskPath(QStringLiteral("Save picture"), QStringLiteral("crystal.png"),
                                     QStringLiteral("PNG pictures (*.png)"), QStringLiteral("png"));
        if (!path.isEmpty())
            Save(path, [&picture](TOutputFile& file) { return WritePng(file, picture); });
    });
}

void TViewMenu::SaveCurveAs() {
    Guarded([this] {
        const QByteArray curve = CurveNow();
        const QString path = AskPath(QStringLiteral("Save curve"), QStringLiteral("curve.csv"),
                                     QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"));
        if (!path.isEmpty())
            Save(path, [&curve](TOutputFile& file) {
                return file.Write(curve.constData(), static_cast<std::size_t>(curve.size()));
            });
    });
}

void TViewMenu::SaveChartAs() {
    Guarded([this] {
        const QImage chart = ChartNow();
        const QString path = AskPath(QStringLiteral("Save chart"), QStringLiteral("chart.png"),
                                     QStringLiteral("PNG pictures (*.png)"), QStringLiteral("png"));
        if (!path.isEmpty())
            Save(path, [&chart](TOutputFile& file) {
                // Unlike the lattice picture, the chart keeps the resolution of the screen it
                // was grabbed from.
                return WritePng(file, chart, chart.dotsPerMeterX());
            });
    });
}

void TViewMenu::CopyPicture() {
    Guarded([this] { QApplication::clipboard()->setImage(PictureNow()); });
}

void TViewMenu::ShowAbout() {
    Guarded([this] {
        QMessageBox box(&window_);
        box.setWindowTitle(QStringLiteral("About Frostbloom"));
        box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        box.setTextFormat(Qt::PlainText);
        box.setText(AboutText());
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    });
}

QImage TViewMenu::PictureNow() const {
    if (window_.CellImage == nullptr || !window_.CellImage->HasCanvas())
        throw std::runtime_error("There is no picture yet");
    return window_.CellImage->Canvas().Image().copy();
}

QByteArray TViewMenu::CurveNow() const {
    return CurveCsv(window_.Chart1->Elements());
}

QImage TViewMenu::ChartNow() const {
    return window_.Chart1->grab().toImage();
}

QByteArray TViewMenu::CurveCsv(const std::vector<TChartElement>& elements) {
    QByteArray csv(TCurveCsv::Header.data(), static_cast<qsizetype>(TCurveCsv::Header.size()));
    TCurveCsv format;
    for (const TChartElement& element : elements) {
        if (element.Kind != TChartElement::TKind::Line)
            continue;
        // A tick's segment ends at the count of ticks before it; the runner numbers ticks from 1.
        const auto step = static_cast<std::int64_t>(std::llround(element.X2)) + 1;
        const auto developed = static_cast<std::int64_t>(std::llround(element.Y2));
        const std::string_view line = format.Line(step, developed);
        csv.append(line.data(), static_cast<qsizetype>(line.size()));
    }
    return csv;
}

QString TViewMenu::AboutText() {
    return QStringLiteral("Frostbloom " FROSTBLOOM_VERSION "\n\n"
                          "Grows a snow crystal on a square lattice of cells and shows it as it "
                          "grows.\n\n") +
           QString::fromUtf8(LicenceNotice);
}

QString TViewMenu::AskPath(const QString& caption, const QString& fileName, const QString& filter,
                           const QString& suffix) {
    if (lastFolder_.isEmpty())
        lastFolder_ = QDir::homePath();
    QFileDialog dialog(&window_, caption, lastFolder_, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontUseNativeDialog, !UseNativeDialogs);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    lastFolder_ = QFileInfo(path).absolutePath();
    return path;
}

void TViewMenu::Save(const QString& path, const std::function<bool(TOutputFile&)>& write) {
    // The runner's writer: the old file stays until the new one is whole and on the disk.
    TOutputFile file(QFile::encodeName(path).toStdString());
    if (file.Open() && write(file) && file.Commit())
        return;
    file.Cancel();
    const QString reason =
        file.Failed() ? QString::fromStdString(file.Reason()) : QStringLiteral("write failed");
    ReportError(&window_, "Cannot save '" + QDir::toNativeSeparators(path) + "': " + reason);
}

void TViewMenu::Guarded(const std::function<void()>& action) {
    // Like every handler of the window: nothing escapes into Qt's event loop.
    try {
        action();
    } catch (const std::exception& error) {
        ReportError(&window_, error);
    } catch (...) {
        ReportError(&window_, QStringLiteral("Unknown error"));
    }
}
