// The application started as main() starts it, for the home benchmark: it exits on the first frame that
// shows the contact list; with --settle <sender key hex> it goes on from that frame: the CPU spent until
// idle and the resident memory then, and the statements the database runs for one direct message from
// that sender, stored as the message drain stores it, until idle again. Prints "name value" lines.
#include "process_bench.h"

#include "app/start_up.h"
#include "radio/connection/bluez/bluez_client.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/database/database.h"
#include "store/database/sqlite_connection.h"
#include "store/manager/database_manager.h"
#include "window_probe.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {

QMutex g_statementsLock;
std::map<QByteArray, int> g_statements;
bool g_tracing = false;

// Runs on the database worker for every statement it starts.
int traceStatement(unsigned, void *, void *, void *sql)
{
    QMutexLocker lock(&g_statementsLock);
    if (g_tracing)
        ++g_statements[QByteArray(static_cast<const char *>(sql)).simplified()];
    return 0;
}

bool listShown(QQuickWindow *window)
{
    const QQuickItem *list = WindowProbe::onlyVisible(window->contentItem(), "contactsList");
    return list && list->property("count").toInt() > 0;
}

// The drain's store steps for one received direct message: duplicate check, insert, the sender's time.
QCoro::Task<> storeMessage(std::shared_ptr<Database> database, Contact sender)
{
    const QByteArray ownKey = ConnectionManager::instance().currentSelfInfo()->publicKey;
    ContactMessageRecvResponse message;
    message.pubKeyPrefix = sender.publicKey.left(6);
    message.senderTimestamp = 1800000000;
    message.text = QStringLiteral("A new message while the list is shown");
    QCoro::Task<bool> duplicateCheck = database->hasAlreadyReceivedIncomingContactMessage(ownKey, sender, message);
    co_await std::move(duplicateCheck);
    QCoro::Task<qint64> insert = database->insertIncomingContactMessage(ownKey, sender, message);
    co_await std::move(insert);
    const QByteArray senderKey = sender.publicKey;
    QCoro::Task<int> touched = database->updateContactLastMessageSentOrReceivedAt(senderKey);
    co_await std::move(touched);
}

QCoro::Task<> newMessage(QByteArray senderKey)
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    QCoro::Task<std::optional<Contact>> lookup = database->getContact(senderKey);
    const std::optional<Contact> sender = co_await std::move(lookup);
    if (!sender) {
        std::fprintf(stderr, "the sender is not stored\n");
        std::_Exit(1);
    }
    QCoro::Task<bool> tracing = database->run([](SqliteConnection &c) {
        sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, traceStatement, nullptr);
        return true;
    });
    co_await std::move(tracing);
    {
        QMutexLocker lock(&g_statementsLock);
        g_tracing = true;
    }
    const double before = ProcessBench::cpuSeconds();
    QCoro::Task<> storing = storeMessage(database, *sender);
    co_await std::move(storing);
    ProcessBench::whenIdle(qApp, [before](double idleCpu) {
        QMutexLocker lock(&g_statementsLock);
        int total = 0;
        int badgeQueries = 0;
        int readTimeReads = 0;
        for (const auto &[sql, count] : g_statements) {
            total += count;
            // The unread counts of the contact rows: one pass over the direct messages, beside one read
            // of the conversations' read times.
            if (sql.contains("\"timestamp\" FROM \"contact_messages\""))
                badgeQueries += count;
            else if (sql.contains("FROM \"contact_messages_read_state\""))
                readTimeReads += count;
            std::printf("statement %d %s\n", count, sql.left(140).constData());
        }
        std::printf("message_statements %d\nmessage_badge_queries %d\nmessage_read_time_reads %d\nmessage_cpu_s %.3f\n"
                    "message_idle %d\n",
                    total, badgeQueries, readTimeReads,
                    (idleCpu >= 0 ? idleCpu : ProcessBench::cpuSeconds()) - before, idleCpu >= 0 ? 1 : 0);
        std::fflush(stdout);
        std::_Exit(0);
    });
}

void settle(const QByteArray &senderKey)
{
    const double atFrame = ProcessBench::cpuSeconds();
    auto *wall = new QElapsedTimer;
    wall->start();
    ProcessBench::whenIdle(qApp, [atFrame, wall, senderKey](double idleCpu) {
        std::printf("frame_to_idle_cpu_s %.3f\nframe_to_idle_ms %lld\nidle %d\nrss_mb %.1f\n",
                    (idleCpu >= 0 ? idleCpu : ProcessBench::cpuSeconds()) - atFrame, wall->elapsed(),
                    idleCpu >= 0 ? 1 : 0, ProcessBench::residentMegabytes());
        std::fflush(stdout);
        delete wall;
        detachTask(newMessage(senderKey), QStringLiteral("a new message"));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    const QStringList arguments = app.arguments();
    const qsizetype settleAt = arguments.indexOf(QStringLiteral("--settle"));
    const QByteArray senderKey = settleAt > 0 && settleAt + 1 < arguments.size()
                                     ? HexUtil::hexToBytes(arguments.at(settleAt + 1))
                                     : QByteArray();

    BluezClient bluez(QDBusConnection::systemBus());
    QTimer::singleShot(0, &app, [&] {
        detachTask([](BluezClient *client, QByteArray sender) -> QCoro::Task<> {
            QCoro::Task<QQmlApplicationEngine *> starting = startUp(client);
            QQmlApplicationEngine *engine = co_await std::move(starting);
            auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
            if (!window)
                std::_Exit(1);
            // The frame whose state had the rows: armed before its sync, done when it is on screen.
            auto armed = std::make_shared<bool>(false);
            auto done = std::make_shared<bool>(false);
            QObject::connect(window, &QQuickWindow::afterAnimating, window, [window, armed] {
                if (!*armed && listShown(window))
                    *armed = true;
            });
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [armed, done, sender] {
                if (!*armed || std::exchange(*done, true))
                    return;
                if (sender.isEmpty())
                    std::_Exit(0);
                settle(sender);
            });
        }(&bluez, senderKey), QStringLiteral("start-up"));
    });
    return app.exec();
}
