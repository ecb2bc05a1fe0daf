// What the automation object adds to a render for an advised client: 100
// frames of 640 x 480 handed to CInterface::SendFrameToSink (each copied
// from its store as B, G, R, A rows, wrapped as a variant of "(auay)" and
// sent as the signal OnFrame to the client alone), side by side with
// QtDBus sending the same 100 frames' bytes as plain "ay" signals to the
// same client (the peer). Both run over a private bus (dbus-daemon started
// here); a round ends when the client has received every frame. The
// render itself is the same with or without a sink, so this is the time
// beyond it. Frames are cut from the opaque photograph and from random
// bytes. The bytes the client receives are compared with the peer's first
// ("differ"). Ratio = peer / ours: the goal is 1 / 1.3 or above.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/automation/automation_bus.h"
#include "app/automation/interface.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/foundation/core/bbox.h"
#include "engine/pixels/color/pix_types.h"
#include "support/memory_pix_store.h"

namespace {

using namespace benchpics;

constexpr int FRAME_W = 640, FRAME_H = 480, FRAME_COUNT = 100;

QDBusMessage waitAnswer(QDBusPendingCall call) {
    QElapsedTimer clock;
    clock.start();
    while (!call.isFinished() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    call.waitForFinished();
    return call.reply();
}

// The private bus, the program's automation objects on it, an advised
// client that counts what it receives.
struct FrameBus {
    FrameBus() {
        // A short folder: a socket's path holds at most 107 bytes.
        char pattern[] = "/tmp/glimmora-bus-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        folder = std::string(pattern) + "/";
        std::ofstream(folder + "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
               "<listen>unix:path="
            << folder
            << "bus</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // The bus ends with this process, even when a failing check ends it.
        daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + QString::fromStdString(folder + "bus.conf"),
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000)) std::abort();
        while (!daemon.canReadLine()) daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        if (!bus.start()) std::abort();
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("bench-client")));
        peer = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("bench-peer")));
        QDBusMessage create = QDBusMessage::createMethodCall(QLatin1String(app::automation::BUS_NAME),
                                                             QLatin1String(app::automation::FACTORY_PATH),
                                                             QLatin1String(app::automation::FACTORY_INTERFACE),
                                                             QStringLiteral("CreateObject"));
        create << QLatin1String(app::automation::INTERFACE_NAME);
        path = waitAnswer(client->asyncCall(create)).arguments().value(0).value<QDBusObjectPath>().path();
        waitAnswer(client->asyncCall(QDBusMessage::createMethodCall(QLatin1String(app::automation::BUS_NAME), path,
                                                                    QLatin1String(app::automation::INTERFACE_NAME),
                                                                    QStringLiteral("Advise"))));
        object = bus.objectAt(path);
        if (!object) std::abort();
        QObject::connect(&counter, &QAction::triggered, [this] { ++received; });
        client->connect(QString(), QString(), QLatin1String(app::automation::INTERFACE_NAME), QStringLiteral("OnFrame"),
                        &counter, SLOT(trigger()));
    }
    ~FrameBus() {
        client.reset();
        peer.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-peer"));
        bus.stop();
        daemon.terminate();
        daemon.waitForFinished(3000);
        std::filesystem::remove_all(folder);
    }
    void waitFor(int count) {
        QElapsedTimer clock;
        clock.start();
        while (received < count && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (received < count) std::abort();
    }

    std::string folder;
    QProcess daemon;
    QString address, path;
    app::automation::CAutomationBus bus;
    std::unique_ptr<QDBusConnection> client, peer;
    app::automation::CInterface* object = nullptr;
    QAction counter;
    int received = 0;
};

void automationFrames(benchmark::State& state, DataSet set) {
    benchQtApplication();
    FrameBus wire;
    benchSession();
    // The frames: 640 x 480 cuts of the picture at moving places.
    const Picture& picture = set == RANDOM ? sourcePicture(RANDOM) : destinationPicture(OPAQUE);
    std::vector<std::unique_ptr<MEMORY_PIX_STORE>> stores;
    std::vector<QByteArray> rows;
    for (int f = 0; f < FRAME_COUNT; ++f) {
        std::vector<u8> argb(std::size_t(FRAME_W) * FRAME_H * 4);
        const int x0 = (f * 29) % (W - FRAME_W), y0 = (f * 17) % (H - FRAME_H);
        for (int y = 0; y < FRAME_H; ++y)
            std::memcpy(argb.data() + std::size_t(y) * FRAME_W * 4,
                        picture.argb.data() + (std::size_t(y0 + y) * W + x0) * 4, std::size_t(FRAME_W) * 4);
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(FRAME_W, FRAME_H, RGBA8, 256, 256, 72.0f, nullptr, 1, FALSE, 255);
        store->putPixelBuffer(RGBA8, BBOX(0, 0, FRAME_W - 1, FRAME_H - 1), reinterpret_cast<char*>(argb.data()), FALSE);
        // The peer's bytes typed again: B, G, R, A of each pixel.
        QByteArray bgra(qsizetype(argb.size()), 0);
        for (std::size_t i = 0; i < argb.size(); i += 4) {
            bgra[qsizetype(i)] = char(argb[i + 3]);
            bgra[qsizetype(i + 1)] = char(argb[i + 2]);
            bgra[qsizetype(i + 2)] = char(argb[i + 1]);
            bgra[qsizetype(i + 3)] = char(argb[i]);
        }
        rows.push_back(bgra);
        stores.push_back(std::move(store));
    }
    // Outputs first: the bytes our sink sends against the peer's.
    int differ = 0;
    for (int f = 0; f < FRAME_COUNT; ++f) {
        app::automation::ByteArray sent;
        app::automation::copyStorePixels(stores[std::size_t(f)].get(), 4, &sent);
        if (QByteArray(reinterpret_cast<const char*>(sent.bytes.data()), qsizetype(sent.bytes.size())) != rows[std::size_t(f)])
            ++differ;
    }
    state.counters["differ"] = differ;
    auto ours = [&] {
        const int target = wire.received + FRAME_COUNT;
        for (int f = 0; f < FRAME_COUNT; ++f) wire.object->SendFrameToSink(stores[std::size_t(f)].get());
        wire.waitFor(target);
    };
    auto theirs = [&] {
        const int target = wire.received + FRAME_COUNT;
        const QString sink = wire.client->baseService();
        for (int f = 0; f < FRAME_COUNT; ++f) {
            QDBusMessage signal = QDBusMessage::createTargetedSignal(sink, wire.path, QLatin1String(app::automation::INTERFACE_NAME),
                                                                     QStringLiteral("OnFrame"));
            signal << 4 << QVariant::fromValue(QDBusVariant(QVariant(rows[std::size_t(f)])));
            wire.peer->send(signal);
        }
        wire.waitFor(target);
    };
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), [](bool) {}, ours, theirs);
    const double o = median(t.ours), p = median(t.peer);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < t.ours.size() && i < t.peer.size(); ++i) ratios.push_back(t.peer[i] / t.ours[i]);
    state.counters["ours_ms"] = o * 1000.0;
    state.counters["qtdbus_ms"] = p * 1000.0;
    state.counters["ratio"] = median(ratios);
    state.counters["spread_pct"] = spreadPercent(t.ours);
}

BENCHMARK_CAPTURE(automationFrames, opaque, OPAQUE)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(automationFrames, random, RANDOM)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
