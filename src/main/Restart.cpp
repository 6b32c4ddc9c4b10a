#include "main/Restart.h"

#include <QCoreApplication>
#include <QProcess>

namespace Main {

void restartSelf()
{
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("-restart")});
}

} // namespace Main
