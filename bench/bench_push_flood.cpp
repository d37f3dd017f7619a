// The home screen under a flood of pushes from a radio over loopback TCP: adverts, new adverts, path
// updates and messages waiting at a fixed rate, with a full contact sync asked for every 5 s. Prints the
// resident memory each second, how many of the asked syncs finished and the commands the radio got.
// Usage: bench_push_flood [seconds (30)] [pushes per second (5000)]
#include "fake_radio_server.h"
#include "process_bench.h"

#include "radio/connection/tcp_connection.h"
#include "radio/constants.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "ui/screens/main/main_screen_state.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using ProcessBench::residentMegabytes;

// Builds the radio, the managers and the screen state, wires up the timers, then lets the event
// loop do the work: connect, wait for the start-up to settle, flood, sample, exit. The locals are
// destroyed in reverse order, so the temporary home outlives whatever might still write to it.
int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so the environment has to
    // be complete before that line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "quorvane.debug=false");
    QTemporaryDir home;
    for (const char *dir : {".config", ".local/share", ".cache", "Documents"})
        QDir(home.path()).mkpath(QString::fromLatin1(dir));
    // Settings, data and caches are sent to the temporary directory, so a run neither reads nor
    // changes the user's own.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "");
    QGuiApplication app(argc, argv);
    // Text that is not a number becomes 0: with 0 seconds the run ends at its first sample, with
    // rate 0 no push is sent.
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 30;
    const int rate = argc > 2 ? QByteArray(argv[2]).toInt() : 5000;

    constexpr int contactCount = 350;
    FakeRadioServer server;
    server.radio.fillContacts(contactCount);
    ConnectionManager connections;
    RequestManager requests;
    ConnectionManager::setInstance(&connections);
    RequestManager::setInstance(&requests);
    MainScreenState state;
    TCPConnection link(QStringLiteral("127.0.0.1"), server.port());

    int syncsAsked = 0;
    int syncsDone = 0;
    bool wasSyncing = false;
    // A sync counts as done on the change from syncing to not syncing. Signals that see true,
    // true, false add one, however many changes arrive in between.
    QObject::connect(&state, &MainScreenState::changed, [&] {
        if (wasSyncing && !state.isSyncingContacts())
            ++syncsDone;
        wasSyncing = state.isSyncingContacts();
    });

    qint64 pushes = 0;
    QElapsedTimer clock;
    QTimer flood;
    QTimer sampler;
    QTimer syncAsker;
    // Sends what is owed since the clock started, not a fixed batch per turn. At 5000 per second,
    // 25 are due after 5 ms; if the next turn comes at 12 ms, 60 are due and it sends 35.
    const auto pushBatch = [&] {
        // Catch up with the rate however late this turn comes.
        const qint64 due = clock.elapsed() * rate / 1000;
        for (; pushes < due; ++pushes) {
            // Four pushes in a row, one of each kind, concern the same contact: 0 to 3 use contact
            // 0, 4 to 7 contact 1, and push 1400 starts again at contact 0.
            const ContactResponse contact = FakeRadio::numberedContact(int(pushes / 4 % contactCount));
            switch (pushes % 4) {
            case 0: server.sendFrame(QByteArray(1, char(Constants::pushCodes.advert)) + contact.publicKey); break;
            case 1: server.sendFrame(FakeRadio::contactFrame(contact, Constants::pushCodes.newAdvert)); break;
            case 2: server.sendFrame(QByteArray(1, char(Constants::pushCodes.pathUpdated)) + contact.publicKey); break;
            default: server.sendFrame(QByteArray(1, char(Constants::pushCodes.msgWaiting))); break;
            }
        }
    };
    double firstMb = 0;
    double maxMb = 0;
    int tick = 0;
    const auto sample = [&] {
        const double mb = residentMegabytes();
        if (tick == 0)
            firstMb = mb;
        maxMb = std::max(maxMb, mb);
        ++tick;
        std::printf("t=%2ds rss=%6.1f MB pushes=%7lld syncs asked=%d done=%d\n", tick, mb, static_cast<long long>(pushes),
                    syncsAsked, syncsDone);
        std::fflush(stdout);
        if (tick >= seconds) {
            flood.stop();
            syncAsker.stop();
            sampler.stop();
            // Commands are grouped by their first byte, read as unsigned so that codes above 127
            // do not turn negative. A code that never came reads as 0.
            QHash<int, int> commands;
            for (const QByteArray &command : server.radio.commands)
                ++commands[quint8(command.at(0))];
            // Growth is spread over the gaps between samples: 30 samples span 29 seconds. The
            // lower bound of 1 keeps a one-second run from dividing by zero.
            std::printf("summary: %d s at %d/s, rss first %.1f MB, last %.1f MB, max %.1f MB (%.2f MB/s after the first second); "
                        "contact syncs asked %d, finished %d; advert paths %d, contact lookups %d, message reads %d, downloads %d\n",
                        seconds, rate, firstMb, mb, maxMb, (mb - firstMb) / std::max(1, seconds - 1), syncsAsked, syncsDone,
                        commands[Constants::commandCodes.getAdvertPath], commands[Constants::commandCodes.getContactByKey],
                        commands[Constants::commandCodes.syncNextMessage], commands[Constants::commandCodes.getContacts]);
            // One unfinished sync is allowed, since the last one asked for may still be running
            // when the time is up.
            QCoreApplication::exit(syncsDone >= syncsAsked - 1 ? 0 : 1);
        }
    };
    QObject::connect(&flood, &QTimer::timeout, pushBatch);
    QObject::connect(&sampler, &QTimer::timeout, sample);
    QObject::connect(&syncAsker, &QTimer::timeout, [&] {
        ++syncsAsked;
        state.refreshContacts();
    });

    QTimer::singleShot(0, [&] {
        // The pointers are passed as parameters because a coroutine keeps those in its own frame;
        // captures would die with the temporary lambda at the first suspension.
        detachTask([](TCPConnection *l, ConnectionManager *c) -> QCoro::Task<> {
            QCoro::Task<> connecting = l->connect();
            co_await std::move(connecting);
            c->setCurrentConnection(l);
        }(&link, &connections), QStringLiteral("connecting"));
    });
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (!state.hasSelfInfo() || state.isSyncingContacts() || state.isSyncingChannels())
            return;
        ready.stop();
        std::printf("start-up done; flooding\n");
        syncsDone = 0;   // the start-up's own sync is not one of those asked for
        // The clock starts here and not at launch, so the first batch does not owe the pushes of
        // the whole start-up time.
        clock.start();
        flood.start(5);
        sampler.start(1000);
        syncAsker.start(5000);
    });
    ready.start(50);
    const int code = app.exec();
    // Both instances point at locals of this function, so they are cleared before those go away.
    ConnectionManager::setInstance(nullptr);
    RequestManager::setInstance(nullptr);
    return code;
}
