#include "main/Restart.h"

#include <QCoreApplication>
#include <QProcess>

namespace Main {

namespace {

// Main thread only, as the close that restarts.
QString& restartProgram()
{
    static QString program;
    return program;
}

} // namespace

void restartSelf()
{
    const QString& program = restartProgram();
    QProcess::startDetached(program.isEmpty() ? QCoreApplication::applicationFilePath() : program,
                            {QStringLiteral("-restart")});
}

void setRestartProgram(const QString& program)
{
    restartProgram() = program;
}

} // namespace Main
