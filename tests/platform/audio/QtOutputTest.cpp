/*
 * Runs the engine, mastering voice and source voice against a real output device offered by a
 * sound server that the test starts itself. The server's constructor exports its socket address in
 * the environment, so it has to run before the application object and the engine are made. The
 * test queues sound, starts the voice and waits for the queue to empty, comparing the frame count
 * and the elapsed time, then repeats with another rate. Without a server or a device it skips.
 */
#include "platform/audio/Engine.h"
#include "platform/audio/MasteringVoice.h"
#include "platform/audio/SourceVoice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

using namespace Platform::Audio;
using namespace std::chrono_literals;

namespace {

// A private PulseAudio server with one null sink, so that the device path
// runs on machines without sound hardware. Skipped where PulseAudio is not
// installed.
class PulseServer {
public:
    // Each early return leaves ready_ false, which the test turns into a skip.
    PulseServer() : dir_("plomer2-pulse")
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty())
            return;
        const std::string socket = (dir_.path() / "native").string();
        // Set before the start because the child process inherits them; PULSE_SERVER points the
        // client library in this process at the private socket.
        setenv("PULSE_RUNTIME_PATH", dir_.path().c_str(), 1);
        setenv("PULSE_STATE_PATH", dir_.path().c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        process_.setProgram(program);
        // With -n the default script is not loaded, so the sink and the socket come only from the
        // modules named here. An idle time of -1 keeps the server up until the destructor ends it.
        process_.setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                               QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                               QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"), QStringLiteral("-L"),
                               QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                               QString::fromStdString("module-native-protocol-unix auth-anonymous=1 socket=" + socket)});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000))
            return;
        // The server is ready once its socket exists.
        for (int i = 0; i < 1000 && process_.state() == QProcess::Running; ++i) {
            if (std::filesystem::exists(socket)) {
                ready_ = true;
                break;
            }
            // Serves as the 10 ms pause between looks, about 10 s in all, and lets QProcess notice
            // an early exit without an event loop.
            process_.waitForFinished(10);
        }
    }
    ~PulseServer()
    {
        // Asks first and kills after 5 s; the last wait collects the process while dir_ still
        // exists.
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
        unsetenv("PULSE_SERVER");
    }
    bool ready() const { return ready_; }

private:
    ::Test::TempDir dir_;
    QProcess process_;
    bool ready_ = false;
};

} // namespace

TEST(QtOutput, DevicePlaysTheQueueInRealTime)
{
    PulseServer server;
    if (!server.ready())
        GTEST_SKIP() << "no PulseAudio server for the device path";
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    std::unique_ptr<Engine> engine;
    ASSERT_EQ(Engine::create(engine), Ok);
    std::unique_ptr<MasteringVoice> master;
    ASSERT_EQ(engine->createMasteringVoice(master), Ok);
    if (master->isNull())
        GTEST_SKIP() << "the server offers no output device";
    std::unique_ptr<SourceVoice> voice;
    ASSERT_EQ(engine->createSourceVoice(*master, 44100, voice), Ok);
    EXPECT_FALSE(voice->nullOutput());

    std::vector<float> block(4410 * 2, 0.25f); // 100 ms
    // Each submit is 8820 floats, 35280 bytes.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(voice->submitSourceBuffer(block.data(), uint32_t(block.size() * 4)), Ok);
    const auto begin = std::chrono::steady_clock::now();
    voice->start();
    ASSERT_TRUE(voice->waitForQueued(0, 20s));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Frames are counted, not floats: 3 * 4410 = 13230, which is 0.3 s at 44100 Hz.
    EXPECT_EQ(voice->getState().samplesPlayed, 13230u);
    // The device asks ahead by its buffer, but not by a whole second.
    EXPECT_GE(elapsed, 0.15);

    // Stop, change the rate, play again.
    voice->stop();
    // The rate changes while the voice is stopped and its queue empty; the same block now lasts
    // about 92 ms.
    ASSERT_EQ(voice->setSourceSampleRate(48000), Ok);
    ASSERT_EQ(voice->submitSourceBuffer(block.data(), uint32_t(block.size() * 4)), Ok);
    voice->start();
    ASSERT_TRUE(voice->waitForQueued(0, 20s));
    voice->stop();
    // The voice goes before the mastering voice it was created on.
    voice.reset();
    master.reset();
}
