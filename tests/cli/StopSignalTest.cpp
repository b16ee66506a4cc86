#include "StopSignal.h"
#include "OutputFile.h"
#include "RunnerProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TTemporary = TOutputFile::TTemporary;

class StopSignalOutputs : public testing::TestWithParam<TTemporary> {};

// Ctrl-C twice ends the program at once; a named temporary file must not outlive it.
TEST_P(StopSignalOutputs, ASecondSignalLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("c.csv");
    Write(path, "old\n");
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StopSignal::Install();
        TOutputFile file(name.toStdString(), GetParam());
        if (!file.Open() || !file.Write(std::string(70000, 'x')))
            _exit(3);
        std::raise(SIGTERM); // asks to stop
        std::raise(SIGTERM); // ends the process
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(Entries(dir.path()), QStringList{"c.csv"});
    EXPECT_EQ(Read(path), "old\n");
}

INSTANTIATE_TEST_SUITE_P(Temporaries, StopSignalOutputs,
                         testing::Values(TTemporary::UnnamedIfPossible, TTemporary::Named));

} // namespace
