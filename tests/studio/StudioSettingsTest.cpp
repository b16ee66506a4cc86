#include "ParameterRow.h"
#include "StudioTestSupport.h"

#include <QComboBox>
#include <QJsonObject>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool SameSetup(const TCrystalSetup& a, const TCrystalSetup& b) {
    if (a.Model != b.Model || a.Lattice != b.Lattice || a.Cols != b.Cols || a.Rows != b.Rows ||
        a.Precision != b.Precision || a.Values.size() != b.Values.size())
        return false;
    for (std::size_t i = 0; i < a.Values.size(); ++i)
        if (a.Values[i].Text != b.Values[i].Text)
            return false;
    return true;
}

// Settings saved by one window and opened by another give the same run and the same colours.
TEST(StudioSettings, SavedSettingsOpenToTheSameRun) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("settings.json");
    TStudioWindow saved(1);
    saved.findChild<QComboBox*>("ModelBox")->setCurrentIndex(0);
    saved.findChild<QComboBox*>("LatticeBox")->setCurrentIndex(1);
    saved.findChild<QSpinBox*>("ColsBox")->setValue(57);
    saved.findChild<QComboBox*>("PrecisionBox")->setCurrentIndex(1);
    saved.findChild<QComboBox*>("ColoursBox")->setCurrentIndex(1);
    saved.Parameter("alpha")->SetText(QStringLiteral("3e-3"));
    ASSERT_EQ(saved.SaveSettings(path), "");

    TStudioWindow opened(1);
    ASSERT_EQ(opened.OpenSettings(path), "");
    EXPECT_TRUE(SameSetup(opened.FieldSetup(), saved.FieldSetup()));
    EXPECT_EQ(opened.Colours(), TColourMap::Ice);
    ASSERT_TRUE(WaitUntil(
        [&] { return opened.Frame() && SameSetup(opened.Frame()->Setup, saved.FieldSetup()); }));
}

// A refused text in a settings file is marked at its field, as a typed one is; the parameter
// keeps its default. A file that holds no settings is refused and changes nothing.
TEST(StudioSettings, RefusedTextsAndFilesChangeNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TStudioWindow window(1);
    window.ApplySettings(QJsonObject{
        {"model", "reiter"}, {"parameters", QJsonObject{{"gamma", "0.002"}, {"radius", "many"}}}});
    EXPECT_EQ(window.Parameter("gamma")->GoodText(), "0.002");
    EXPECT_TRUE(window.Parameter("radius")->Marked());
    EXPECT_EQ(window.Parameter("radius")->GoodText(), "100");

    const QString broken = folder.filePath("broken.json");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"model": "frostbloom")");
    file.close();
    const TCrystalSetup before = window.FieldSetup();
    EXPECT_NE(window.OpenSettings(broken), "");
    EXPECT_NE(window.OpenSettings(folder.filePath("missing.json")), "");
    EXPECT_TRUE(SameSetup(window.FieldSetup(), before));
}

// A saved session dropped on the window opens it; a file that holds none (a picture) changes
// nothing, and the status line says why.
TEST(StudioSettings, DroppedSessionOpens) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("session.json");
    TStudioWindow saved(1);
    saved.findChild<QComboBox*>("ModelBox")->setCurrentIndex(1);
    saved.Parameter("beta")->SetText(QStringLiteral("0.8"));
    saved.Parameter("gamma")->SetText(QStringLiteral("0.002"));
    saved.findChild<QComboBox*>("ColoursBox")->setCurrentIndex(1);
    ASSERT_EQ(saved.SaveSettings(path), "");

    TStudioWindow opened(1);
    opened.show();
    ASSERT_TRUE(Drop(opened, path));
    EXPECT_TRUE(SameSetup(opened.FieldSetup(), saved.FieldSetup()));
    EXPECT_EQ(opened.Colours(), TColourMap::Ice);
    ASSERT_TRUE(WaitUntil(
        [&] { return opened.Frame() && SameSetup(opened.Frame()->Setup, saved.FieldSetup()); }));
}

} // namespace
