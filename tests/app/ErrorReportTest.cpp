#include "FormTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ErrorText, EndsInOneFullStop) {
    EXPECT_EQ(ErrorText("'abc' is not a valid floating point value"),
              "'abc' is not a valid floating point value.");
    EXPECT_EQ(ErrorText("Floating point overflow"), "Floating point overflow.");
    EXPECT_EQ(ErrorText("Already ends."), "Already ends.");
    EXPECT_EQ(ErrorText(""), "");
}

TEST(ErrorReport, GoesToTheReporterInPlace) {
    QStringList outer;
    const TErrorReporter previous =
        SetErrorReporter([&](QWidget*, const QString& text) { outer << text; });
    ReportError(nullptr, std::runtime_error("first"));
    {
        TErrorCollector inner;
        ReportError(nullptr, QStringLiteral("second"));
        EXPECT_EQ(inner.Texts, QStringList{"second."});
    }
    ReportError(nullptr, QStringLiteral("third"));
    EXPECT_EQ(outer, (QStringList{"first.", "third."}));
    SetErrorReporter(previous);
}

TEST(ErrorReport, DefaultIsAModalErrorBoxTitledWithTheApplicationName) {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    // The box runs its own event loop; read it from there and press OK.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        modal = box->isModal();
        EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
        box->button(QMessageBox::Ok)->click();
    });
    const TErrorReporter previous = SetErrorReporter(nullptr); // the default
    ReportError(nullptr, std::runtime_error("'x' is not a valid floating point value"));
    SetErrorReporter(previous);

    EXPECT_FALSE(QCoreApplication::applicationName().isEmpty());
    EXPECT_EQ(title, QCoreApplication::applicationName());
    EXPECT_EQ(text, "'x' is not a valid floating point value.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(modal);
}

// Texts typed into a field come back inside the message: the box shows them as they were typed,
// never as markup.
class ErrorBoxTextTest : public testing::TestWithParam<const char*> {};

TEST_P(ErrorBoxTextTest, ShowsTheMessageAsPlainText) {
    const QString typed = QString::fromUtf8(GetParam());
    const QString message = "'" + typed + "' is not a valid floating point value";
    QString shown;
    Qt::TextFormat boxFormat = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        boxFormat = box->textFormat();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        labelFormat = label->textFormat();
        shown = label->text();
        box->button(QMessageBox::Ok)->click();
    });
    ShowErrorBox(nullptr, ErrorText(message));

    EXPECT_EQ(boxFormat, Qt::PlainText);
    EXPECT_EQ(labelFormat, Qt::PlainText);
    EXPECT_EQ(shown, message + ".");
}

INSTANTIATE_TEST_SUITE_P(Typed, ErrorBoxTextTest,
                         testing::Values("<b>x</b>", "a &amp; b", "<img src=\"x\">", "1<2",
                                         "<p>line</p><p>two</p>"));

} // namespace
