/*
 * Checks that a sound file can be opened, then plays it through one shared QSoundEffect. The check
 * runs on the caller's thread and decides the return value; the effect is touched on the
 * application's thread, directly or through a queued call.
 */
#include "platform/audio/SoundFile.h"

#include "platform/encoding/Utf8.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <filesystem>

namespace Platform::Audio {

namespace {

// Runs on the application's thread, where the effect and its event loop
// live.
void startEffect(const QString& path)
{
    // A QPointer becomes null when the application object deletes the effect, so a later call does
    // not touch a dead one.
    static QPointer<QSoundEffect> effect;
    if (effect) {
        effect->stop();
        effect->deleteLater();
    }
    // Owned by the application object, so that it goes with it.
    effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
}

} // namespace

bool playSoundFile(const std::wstring& path)
{
    const std::string narrow = Platform::Encoding::toUtf8(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(narrow, error)) {
        // A directory gives no error code here, so ENOENT stands in.
        errno = error ? error.value() : ENOENT;
        return false;
    }
    std::FILE* file = std::fopen(narrow.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);

    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QMediaDevices::audioOutputs().isEmpty())
        return true;
    // Captured by value below, because a queued call runs after this function has returned.
    const QString name = QString::fromStdString(narrow);
    if (QThread::currentThread() == application->thread())
        startEffect(name);
    else
        QMetaObject::invokeMethod(application, [name] { startEffect(name); }, Qt::QueuedConnection);
    return true;
}

} // namespace Platform::Audio
