#pragma once

#include "RunnerOptions.h"

#include <QString>
#include <QStringList>

// The runner's command line. Nothing here writes anything: a refused line throws EUsageError
// with one line that names the option and its value.
namespace CommandLine {

// arguments[0] is the program.
TRunnerOptions Parse(const QStringList& arguments);

QString HelpText();
QString VersionText();

} // namespace CommandLine
