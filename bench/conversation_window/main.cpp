// A heavy user's conversations in the application's own window: a generated file of 100,000 direct
// messages, all but 21 with one busy contact, opened by the start-up as the last radio's file. Once the
// contact list shows, it clicks the quiet contact's row and times the click to the first frame that shows
// its messages; then it goes back, opens the busy conversation and turns the mouse wheel up over its list
// through xdotool (one notch every 16 ms) until 2,000 rows are loaded (3,000 notches at most), and from the last notch prints the CPU seconds
// of every 100 ms until two quiet seconds passed. Prints "name value" lines; run it under xvfb-run -a
// with a HOME of its own (the file is made there on the first run).
#include "last_radio_file.h"
#include "process_bench.h"
#include "window_probe.h"

#include "app/start_up.h"
#include "radio/connection/bluez/bluez_client.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "store/database/database.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QProcess>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {

const QByteArray ownKey(32, '\xee');
const QByteArray busyKey(32, '\xcc');
const QByteArray quietKey(32, '\xdd');
constexpr int messageCount = 100000;
constexpr int quietCount = 21;
constexpr int wantedRows = 2000;
// About 50 s of turning at most.
constexpr int maxNotches = 3000;

void generate()
{
    const QString name = HexUtil::bytesToHex(ownKey);
    if (QFileInfo::exists(Database::filePath(name)))
        return;
    writeLastRadioFile(ownKey, [](SqliteConnection &c, const ContactsTable &contacts, const ContactMessagesTable &messages,
                                  const ContactMessagesReadStateTable &readStates) {
        const QString own = HexUtil::bytesToHex(ownKey);
        const qint64 first = 1700000000000;
        int n = 0;
        for (const auto &[key, label] : {std::pair{busyKey, QStringLiteral("Busy")}, std::pair{quietKey, QStringLiteral("Quiet")}})
            Sql::insert(c, contacts, ContactsCompanion::insert(key, 1, 0, -1, QByteArray(), label, 1760000000 - ++n, 0, 0,
                                                              1760000000));
        const int every = messageCount / 5 / quietCount;
        for (int j = 0; j < messageCount; ++j) {
            const QString peer = HexUtil::bytesToHex(j % every == 0 && j / every < quietCount ? quietKey : busyKey);
            const bool sent = j % 2 == 0;
            Sql::insert(c, messages,
                        ContactMessagesCompanion::insert(sent ? QStringLiteral("delivered") : QStringLiteral("received"),
                                                         sent ? peer : own, sent ? own : peer, 0, (first + j * 1000) / 1000,
                                                         QStringLiteral("Message number %1 of the year").arg(j), first + j * 1000));
        }
        for (const QByteArray &key : {busyKey, quietKey})
            Sql::insert(c, readStates, ContactMessagesReadStateCompanion::insert(HexUtil::bytesToHex(key), first + messageCount * 1000));
    });
}

QQuickItem *contactRow(QQuickWindow *window, const QString &name)
{
    for (QQuickItem *row : WindowProbe::visibleItems(window->contentItem(), "contactRow"))
        if (row->property("displayName").toString() == name)
            return row;
    return nullptr;
}

QQuickItem *shownList(QQuickWindow *window)
{
    QQuickItem *screen = WindowProbe::onlyVisible(window->contentItem(), "contactMessagesScreen");
    QQuickItem *list = screen ? WindowProbe::onlyVisible(screen, "messageList") : nullptr;
    return list && list->property("count").toInt() > 0 ? list : nullptr;
}

/** Calls `then` once `ready` holds at a frame, with the time that frame reached the screen. */
void atFrameWhen(QQuickWindow *window, std::function<bool()> ready, std::function<void()> then)
{
    auto armed = std::make_shared<bool>(false);
    auto done = std::make_shared<bool>(false);
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    *connections << QObject::connect(window, &QQuickWindow::afterAnimating, window, [armed, ready] {
        if (!*armed && ready())
            *armed = true;
    });
    // Swaps come from the render thread: one queued before the disconnection still arrives.
    *connections << QObject::connect(window, &QQuickWindow::frameSwapped, window, [armed, done, connections, then] {
        if (!*armed || std::exchange(*done, true))
            return;
        for (const auto &connection : *connections)
            QObject::disconnect(connection);
        then();
    });
    window->update();
}

/** Polls until `ready`, then runs `then`. */
void whenReady(std::function<bool()> ready, std::function<void()> then)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, ready, then] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start(10);
}

void clickAt(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

/** After the last notch: CPU seconds of each 100 ms, until 20 in a row spent under 0.005 (0.05 CPU-s/s). */
void measureIdle(double lastNotchCpu, QQuickItem *list, QObject *state)
{
    auto *timer = new QTimer(qApp);
    auto *clock = new QElapsedTimer;
    clock->start();
    auto last = std::make_shared<double>(lastNotchCpu);
    auto quiet = std::make_shared<int>(0);
    auto idleAt = std::make_shared<qint64>(-1);
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        const double now = ProcessBench::cpuSeconds();
        const double spent = now - *last;
        *last = now;
        std::printf("after_wheel_ms %lld cpu_s %.4f rows %d moving %d\n", clock->elapsed(), spent,
                    state->property("messageCount").toInt(), list->property("moving").toBool() ? 1 : 0);
        if (spent < 0.005) {
            if ((*quiet)++ == 0)
                *idleAt = clock->elapsed() - 100;
        } else {
            *quiet = 0;
        }
        if (*quiet < 20 && clock->elapsed() < 20000)
            return;
        std::printf("idle_after_wheel_ms %lld\nafter_wheel_cpu_s %.3f\n", *quiet >= 20 ? *idleAt : -1,
                    now - lastNotchCpu);
        std::fflush(stdout);
        std::_Exit(0);
    });
    timer->start(100);
}

/** Turns the wheel up over the list through the X server, as a hand would: xdotool sends the notches, so
 * the events come the way the desktop's own do (an event posted to the window skips the device's delivery). */
void wheelUp(QQuickWindow *window, QQuickItem *list, QObject *state)
{
    const QPoint at = window->mapToGlobal(list->mapToScene(QPointF(list->width() / 2, list->height() / 2))).toPoint();
    auto *xdotool = new QProcess(qApp);
    xdotool->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xdotool->start(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(maxNotches), QStringLiteral("--delay"),
                    QStringLiteral("16"), QStringLiteral("4")});
    if (!xdotool->waitForStarted()) {
        std::fprintf(stderr, "bench_conversation_window: xdotool is needed to turn the wheel (apt-get install xdotool)\n");
        std::_Exit(2);
    }
    auto *timer = new QTimer(qApp);
    auto *clock = new QElapsedTimer;
    clock->start();
    auto cpuAtStart = std::make_shared<double>(ProcessBench::cpuSeconds());
    // Frames drawn while the wheel turns, and the longest gap between two: smooth is about 60 a second, none long.
    auto frames = std::make_shared<int>(0);
    auto longestGap = std::make_shared<qint64>(0);
    auto lastFrame = std::make_shared<qint64>(0);
    const QMetaObject::Connection counting = QObject::connect(window, &QQuickWindow::frameSwapped, qApp, [=] {
        const qint64 now = clock->elapsed();
        if ((*frames)++ > 0)
            *longestGap = std::max(*longestGap, now - *lastFrame);
        *lastFrame = now;
    }, Qt::QueuedConnection);
    std::printf("wheel_start_rows %d\n", state->property("messageCount").toInt());
    std::fflush(stdout);
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        const bool enough = state->property("messageCount").toInt() >= wantedRows;
        if (!enough && xdotool->state() != QProcess::NotRunning)
            return;
        // The last notch is the last one the X server had when xdotool stopped.
        xdotool->kill();
        xdotool->waitForFinished();
        timer->stop();
        timer->deleteLater();
        QObject::disconnect(counting);
        const double cpu = ProcessBench::cpuSeconds();
        std::printf("wheel_ms %lld\nwheel_cpu_s %.3f\nrows_loaded %d\nwheel_frames_per_s %.1f\nwheel_longest_frame_gap_ms %lld\n",
                    clock->elapsed(), cpu - *cpuAtStart, state->property("messageCount").toInt(),
                    *frames * 1000.0 / std::max<qint64>(1, clock->elapsed()), *longestGap);
        std::fflush(stdout);
        measureIdle(cpu, list, state);
    });
    timer->start(16);
}

QObject *stateOf(QQuickWindow *window)
{
    QQuickItem *screen = WindowProbe::onlyVisible(window->contentItem(), "contactMessagesScreen");
    return screen ? screen->property("state").value<QObject *>() : nullptr;
}

void scrollTheBusyConversation(QQuickWindow *window)
{
    whenReady([window] { return contactRow(window, QStringLiteral("Busy")) != nullptr; }, [window] {
        clickAt(window, contactRow(window, QStringLiteral("Busy")));
        whenReady([window] { return shownList(window) != nullptr; }, [window] {
            // Let the push's transition end, then turn the wheel.
            QTimer::singleShot(1000, qApp, [window] { wheelUp(window, shownList(window), stateOf(window)); });
        });
    });
}

void openTheQuietConversation(QQuickWindow *window)
{
    whenReady([window] { return contactRow(window, QStringLiteral("Quiet")) != nullptr; }, [window] {
        // A settled home screen first: the start-up's own work is not the opening's.
        ProcessBench::whenIdle(qApp, [window](double) {
            auto *clock = new QElapsedTimer;
            clock->start();
            const double cpu = ProcessBench::cpuSeconds();
            clickAt(window, contactRow(window, QStringLiteral("Quiet")));
            atFrameWhen(window, [window] { return shownList(window) != nullptr; }, [window, clock, cpu] {
                std::printf("quiet_open_ms %lld\nquiet_open_cpu_s %.3f\nquiet_rows %d\n", clock->elapsed(),
                            ProcessBench::cpuSeconds() - cpu, shownList(window)->property("count").toInt());
                std::fflush(stdout);
                delete clock;
                QTimer::singleShot(1000, qApp, [window] {
                    QQuickItem *screen = WindowProbe::onlyVisible(window->contentItem(), "contactMessagesScreen");
                    clickAt(window, WindowProbe::onlyVisible(screen, "backButton"));
                    QTimer::singleShot(1000, qApp, [window] { scrollTheBusyConversation(window); });
                });
            });
        });
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    generate();
    BluezClient bluez(QDBusConnection::systemBus());
    QTimer::singleShot(0, &app, [&] {
        detachTask([](BluezClient *client) -> QCoro::Task<> {
            QCoro::Task<QQmlApplicationEngine *> starting = startUp(client);
            QQmlApplicationEngine *engine = co_await std::move(starting);
            auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
            if (!window)
                std::_Exit(1);
            openTheQuietConversation(window);
        }(&bluez), QStringLiteral("start-up"));
    });
    return app.exec();
}
