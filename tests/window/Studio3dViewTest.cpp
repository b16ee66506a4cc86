#include "CrystalView3d.h"
#include "ParameterRow.h"
#include "RealWindow.h"
#include "StudioTestSupport.h"
#include "StudioWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <vector>

#include <gtest/gtest.h>

namespace {

// Pixels that differ by more than a few levels in a channel, of two pictures of one size.
std::int64_t DifferentPixels(const QImage& a, const QImage& b, int tolerance = 3) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    std::int64_t different = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++different;
        }
    return different;
}

// The window's run reset (step 0) or grown to step, or to the model's end, which a small domain
// reaches soon; its frame shown.
void GrowTo(TStudioWindow& window, std::int32_t step) {
    auto* runTo = window.findChild<QSpinBox*>("RunToBox");
    runTo->setValue(step);
    if (step == 0)
        window.findChild<QPushButton*>("ResetButton")->click();
    else
        window.findChild<QPushButton*>("RunToButton")->click();
    ASSERT_TRUE(WaitUntil([&] {
        const auto& frame = window.Frame();
        return GrownTo(window, step) || (frame && frame->Ended && !frame->Running);
    })) << (window.Frame() ? TStudioWindow::StateText(*window.Frame()).toStdString()
                           : std::string("no frame"));
    Spin(300);
}

// Drags the view with the left button across a little of its middle, as a user orbits it.
void DragAcross(QWidget& view) {
    const QPoint middle = view.mapToGlobal(view.rect().center());
    Xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y()), "mousedown",
             "1", "mousemove", QString::number(middle.x() + 40), QString::number(middle.y()),
             "mousemove", QString::number(middle.x() + 90), QString::number(middle.y() + 10),
             "mouseup", "1"});
    Spin(300);
}

// The studio on the smallest crystal of layers, grown to step and shown.
class Studio3dView : public testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<TStudioWindow>(1);
        window_->show();
        ASSERT_TRUE(WaitForExposed(*window_));
        window_->findChild<QComboBox*>("ModelBox")->setCurrentIndex(ModelIndex("gg3d"));
        for (const auto& [name, value] : {std::pair{"radius", "10"}, std::pair{"height", "5"}})
            window_->Parameter(name)->SetText(QString::fromLatin1(value));
        Grow(0);
        ASSERT_NE(window_->View3d(), nullptr) << "no OpenGL on the X server";
        empty_ = View().ViewImage();
    }

    void Grow(std::int32_t step) { GrowTo(*window_, step); }

    TCrystalView3d& View() const { return *window_->View3d(); }

    std::unique_ptr<TStudioWindow> window_;
    QImage empty_;
};

TEST_F(Studio3dView, DrawsTheCrystalAndOrbitsWhenDragged) {
    Grow(60);
    ASSERT_TRUE(View().isVisible());
    EXPECT_GT(View().Mesh().Triangles(), 100U);
    const QImage grown = View().ViewImage();
    ASSERT_FALSE(grown.isNull());
    ASSERT_EQ(grown.size(), empty_.size());
    // The seed alone is a speck; the grown crystal covers a share of the view.
    EXPECT_GT(DifferentPixels(empty_, grown), grown.width() * grown.height() / 50);

    DragAcross(View());
    const QImage turned = View().ViewImage();
    EXPECT_GT(DifferentPixels(grown, turned), grown.width() * grown.height() / 100);
}

// Pixels of a that no pixel of b at most one pixel away matches to a few levels: what one drawing
// shows and the other does not, leaving aside pixels whose centre lies on an outline that both
// draw, which either may give to the face or to what lies behind it.
std::int64_t UnmatchedPixels(const QImage& a, const QImage& b, int tolerance) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    std::int64_t unmatched = 0;
    for (int row = 1; row + 1 < x.height(); ++row)
        for (int col = 1; col + 1 < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const QRgb q = y.pixel(col + dx, row + dy);
                    matched = std::abs(qRed(p) - qRed(q)) <= tolerance &&
                              std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
                              std::abs(qBlue(p) - qBlue(q)) <= tolerance;
                }
            unmatched += matched ? 0 : 1;
        }
    return unmatched;
}

// Merged faces draw what each cell's own faces draw, in either look and from any side: where a
// merged face's edge passed another face's corner without sharing it, the rasteriser left
// pixels of the ground between them.
TEST_F(Studio3dView, MergedFacesDrawWhatEachCellsFacesDraw) {
    for (const auto& [name, value] : {std::pair{"radius", "40"}, std::pair{"height", "16"}})
        window_->Parameter(name)->SetText(QString::fromLatin1(value));
    Grow(0);
    Grow(400);
    // The bounds' texts, laid over either drawing alike, would blend with pixels on an outline.
    window_->findChild<QCheckBox*>("BoundsBox")->setChecked(false);
    // Drawn at twice the view's size: more pixel centres for a crack to take.
    const QSize size = View().size() * 2;
    for (const int look : {0, 1}) {
        window_->findChild<QComboBox*>("LookBox")->setCurrentIndex(look);
        // Round the crystal, from above and below, at angles that meet no symmetry of it.
        for (int turn = 0; turn < 10; ++turn) {
            const float yaw = 37.0F * static_cast<float>(turn);
            const float pitch = turn % 2 == 0 ? 25.0F + 4.0F * static_cast<float>(turn) : -35.0F;
            View().FitCamera();
            View().FitCrystal();
            View().Orbit(yaw, pitch);
            View().SetMergedFaces(true);
            const QImage merged = View().ViewImage(size);
            View().SetMergedFaces(false);
            const QImage unmerged = View().ViewImage(size);
            ASSERT_FALSE(merged.isNull());
            ASSERT_EQ(merged.size(), unmerged.size());
            const std::int64_t here =
                UnmatchedPixels(merged, unmerged, 8) + UnmatchedPixels(unmerged, merged, 8);
            EXPECT_EQ(here, 0) << "look " << look << ", turned " << yaw << ", " << pitch;
        }
    }
    View().SetMergedFaces(true);
}

// Pixels in the vapour colours' last, palest yellow: the vapour at rho, far from the crystal, on
// a cut. Neither the ice, the faces nor the ground comes near it.
std::int64_t PaleYellowPixels(const QImage& image) {
    std::int64_t pale = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            pale += qRed(p) > 225 && qGreen(p) > 220 && qBlue(p) > 160 && qBlue(p) < 235 ? 1 : 0;
        }
    return pale;
}

TEST_F(Studio3dView, CutShowsTheVapourInsideInItsColours) {
    Grow(60);
    const QImage whole = View().ViewImage();
    EXPECT_EQ(PaleYellowPixels(whole), 0);
    for (const int cut : {1, 2}) {
        window_->findChild<QComboBox*>("CutBox")->setCurrentIndex(cut);
        ASSERT_TRUE(WaitUntil([&] { return View().Frame() && View().Frame()->HasCuts(); }));
        Spin(300);
        const QImage shown = View().ViewImage();
        EXPECT_GT(PaleYellowPixels(shown), shown.width() * shown.height() / 100) << "cut " << cut;
    }
}

TEST_F(Studio3dView, SaveViewWritesThePixelsShown) {
    Grow(60);
    for (const int look : {0, 1}) {
        // The ice whole, then plain faces cut through the seed's row, as the boxes choose them.
        window_->findChild<QComboBox*>("LookBox")->setCurrentIndex(look);
        window_->findChild<QComboBox*>("CutBox")->setCurrentIndex(look == 0 ? 0 : 2);
        ASSERT_TRUE(
            WaitUntil([&] { return look == 0 || (View().Frame() && View().Frame()->HasCuts()); }));
        Spin(300);
        const QString path = QDir(RealWindowFolder()).filePath(QStringLiteral("view.png"));
        ASSERT_EQ(window_->SaveView(path), "");
        const QImage saved(path);
        const QImage screen = Screenshot(QStringLiteral("screen"));
        const QRect shown(View().mapToGlobal(QPoint(0, 0)), View().size());
        ASSERT_EQ(saved.size(), shown.size());
        // What the X server shows of the view, to a level of the rounding of its blending.
        EXPECT_LT(DifferentPixels(saved, screen.copy(shown), 2),
                  saved.width() * saved.height() / 1000)
            << "look " << look;
        EXPECT_GT(DifferentPixels(saved, empty_), saved.width() * saved.height() / 50);
    }
    // Larger: the same shape, drawn again at the size asked for.
    const QString large = QDir(RealWindowFolder()).filePath(QStringLiteral("large.png"));
    const QSize size = View().size() * 2;
    ASSERT_EQ(window_->SaveView(large, size), "");
    EXPECT_EQ(QImage(large).size(), size);
}

TEST_F(Studio3dView, SavedMeshIsTheRunnersForTheCopiedCommand) {
    Grow(40);
    // A value typed during the run waits for the next reset: the command is the run's own.
    window_->Parameter("beta01")->SetText(QStringLiteral("2.5"));
    const QString& folder = RealWindowFolder();
    ASSERT_EQ(window_->SaveMesh(QDir(folder).filePath("studio.stl")), "");
    const std::optional<QString> command = window_->Command();
    ASSERT_TRUE(command);
    const QString line = *command + " --mesh runner.stl";
    ASSERT_EQ(RunShell(line, folder), 0) << line.toStdString();
    const QByteArray studio = FileBytes(QDir(folder).filePath("studio.stl"));
    EXPECT_FALSE(studio.isEmpty());
    EXPECT_EQ(studio, FileBytes(QDir(folder).filePath("runner.stl")));
}

// A flat model keeps its picture until View > "Flat crystal in 3D" shows its crystal as a plate of
// ice, on either lattice: the plate is drawn, grows with the crystal (re-meshing only the chunks
// where cells changed) and turns when dragged; turned off, the picture is back.
TEST(StudioPlateView, FlatCrystalAsIceGrowsAndOrbits) {
    struct TCase {
        const char* Model;
        int Lattice; // the lattice box's row: square, hex
        std::vector<std::pair<const char*, const char*>> Values;
        std::int32_t Step;
    };
    for (const TCase& c : {TCase{"frostbloom", 0, {}, 120}, TCase{"gg", 1, {{"radius", "40"}}, 300},
                           TCase{"reiter", 1, {{"radius", "30"}}, 400}}) {
        SCOPED_TRACE(c.Model);
        TStudioWindow window(1);
        window.show();
        ASSERT_TRUE(WaitForExposed(window));
        window.findChild<QComboBox*>("ModelBox")->setCurrentIndex(ModelIndex(c.Model));
        if (auto* lattice = window.findChild<QComboBox*>("LatticeBox"); lattice->isEnabled())
            lattice->setCurrentIndex(c.Lattice);
        for (const auto& [name, value] : c.Values)
            window.Parameter(name)->SetText(QString::fromLatin1(value));
        GrowTo(window, 0);
        auto* stack = window.findChild<QStackedWidget*>("PictureStack");
        auto* plate = window.findChild<QAction*>("PlateViewAction");
        EXPECT_EQ(stack->currentIndex(), 0) << "a flat model starts in its picture";
        ASSERT_TRUE(plate->isEnabled());
        plate->setChecked(true);
        ASSERT_TRUE(WaitUntil([&] {
            return window.View3d() != nullptr && window.View3d()->Frame() &&
                   window.View3d()->Frame()->Plate;
        })) << "no OpenGL on the X server, or no plate";
        Spin(300);
        TCrystalView3d& view = *window.View3d();
        ASSERT_TRUE(view.isVisible());
        EXPECT_EQ(view.Frame()->Lattice, c.Lattice == 0 ? TLatticeKind::Square : TLatticeKind::Hex);
        const QImage seed = view.ViewImage();
        const std::size_t seedTriangles = view.Mesh().Triangles();
        GrowTo(window, c.Step);
        const QImage grown = view.ViewImage();
        ASSERT_FALSE(grown.isNull());
        EXPECT_GT(view.Mesh().Triangles(), seedTriangles + 100);
        // The seed alone is a speck; the grown plate covers a share of the view.
        EXPECT_GT(DifferentPixels(seed, grown), grown.width() * grown.height() / 50);
        DragAcross(view);
        const QImage turned = view.ViewImage();
        EXPECT_GT(DifferentPixels(grown, turned), grown.width() * grown.height() / 100);
        plate->setChecked(false);
        EXPECT_EQ(stack->currentIndex(), 0);
    }
}

} // namespace
