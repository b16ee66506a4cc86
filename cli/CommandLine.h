#pragma once

#include "RunnerOptions.h"

#include <QString>
#include <QStringList>

// The runner's command line. Nothing here writes anything: a refused line throws EUsageError
// with one line that names the option and its value.
class TCommandLine {
public:
    // arguments[0] is the program.
    static TRunnerOptions Parse(const QStringList& arguments);

    static QString HelpText();
    static QString VersionText();
};
