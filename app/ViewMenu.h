#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QPoint;
class TForm1;
class TOutputFile;
struct TChartElement;

// The context menu of the lattice picture and the growth chart: save or copy what they show, and
// say what the program is. Each action takes what the window shows at the moment it is chosen;
// nothing here reads a field or touches the run, which goes on while a dialog is open.
class TViewMenu : public QObject {
    Q_OBJECT

public:
    // Reads the picture and the chart of window, which outlives the menu.
    explicit TViewMenu(TForm1& window);

    // Qt's own file dialog rather than the desktop's, as the tests need.
    static bool UseNativeDialogs;

    // The menu, in its order: "Save picture...", "Save curve...", "Save chart...", "Copy picture",
    // a separator, "About Frostbloom".
    std::unique_ptr<QMenu> BuildMenu();
    // Shows the menu at a point of the screen and runs the action chosen.
    void Popup(const QPoint& globalPosition);

    // The actions, each reporting its errors through the window's error box.
    void SavePictureAs();
    void SaveCurveAs();
    void SaveChartAs();
    void CopyPicture();
    void ShowAbout();

    // The folder that the next file dialog opens in: that of the last file chosen.
    const QString& LastFolder() const { return lastFolder_; }

    // What the window shows now, as the saves write it.
    QImage PictureNow() const;
    QByteArray CurveNow() const;
    QImage ChartNow() const;

    // The growth curve of stored chart elements, one line per plotted tick, in the runner's form.
    static QByteArray CurveCsv(const std::vector<TChartElement>& elements);
    // The text of the About box.
    static QString AboutText();

private:
    QString AskPath(const QString& caption, const QString& fileName, const QString& filter,
                    const QString& suffix);
    void Save(const QString& path, const std::function<bool(TOutputFile&)>& write);
    void Guarded(const std::function<void()>& action);

    TForm1& window_;
    QString lastFolder_;
};
