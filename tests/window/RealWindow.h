#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

// The temporary folder of the test and the display of its X server.
const QString& RealWindowFolder();
const QString& RealWindowDisplay();

// Lets the program run for ms milliseconds.
void Spin(int ms);

// Whether the X server exposed the window. The wait is generous: a server, a window manager and
// other tests starting at once on a loaded machine can take longer than QTest's five seconds.
bool WaitForExposed(QWidget& window);

// Runs a tool while the program goes on answering the X server; its standard output.
QByteArray RunTool(const QString& program, const QStringList& arguments);
void Xdotool(const QStringList& arguments);

// What the X server shows, through ImageMagick; kept in the test's folder under name.
QImage Screenshot(const QString& name);
