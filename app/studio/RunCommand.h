#pragma once

#include "ColourMap.h"
#include "Crystal.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The frostbloom-run arguments that grow the setup for steps ticks and write the outputs (such as
// {"--png", path} or {"--gif", path}) in those colours: the same picture, bit for bit, as the run
// that the setup started.
QStringList RunArguments(const TCrystalSetup& setup, std::int32_t steps, TColourMap colours,
                         const QStringList& outputs);

// The arguments as one line for a POSIX shell, each quoted where the shell would read it as
// anything but itself.
QString ShellLine(const QString& program, const QStringList& arguments);
