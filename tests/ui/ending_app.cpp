// The application's own start-up and ending signals, with a fake radio plugged in-process: the tests
// that end a real process by a signal run this. Its lines on standard output say what it has done
// ("ready", "kept <count> unsaved <count>"); lines on standard input make it act:
//   "message"  the radio queues a direct message from Alice, another each time, and says so (push 131);
//   "sent"     the application sends a text to Alice, through its sender; the radio takes it and
//              never confirms it;
//   "sent confirmed"  the same, and the radio confirms it at once; "confirmed" is said once the
//              keeper's copy of the text has seen its confirmation.
// With --radio it connects the radio once the window is up; without, it only opens the last radio's file.

#include "app/exit_signals.h"
#include "app/start_up.h"
#include "fake_connection.h"
#include "fake_radio.h"
#include "radio/connection/bluez/bluez_client.h"
#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/contact_message_sender.h"
#include "services/manager/message_keeper.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/ui_prompts.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSocketNotifier>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

ContactResponse alice() { return FakeRadio::chatContact('\x11', QStringLiteral("Alice")); }
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    ExitSignals endingSignals;
    const bool withRadio = app.arguments().contains(QStringLiteral("--radio"));

    BluezClient bluez(QDBusConnection::systemBus());
    FakeRadio radio;
    radio.contacts = {alice()};
    ChannelInfoResponse open;
    open.name = QStringLiteral("Public");
    open.secret = QByteArray(16, '\x5a');
    radio.channels = {open};
    FakeConnection link;
    link.responder = radio.responder();
    QObject::connect(&radio, &FakeRadio::pushed, &link, [&link](const QByteArray &frame) { link.inject(frame); });

    QQmlApplicationEngine *engine = nullptr;
    QTimer ready;
    ready.setInterval(20);
    QObject::connect(&ready, &QTimer::timeout, &app, [&] {
        // Ready once the home screen's start-up has asked the radio for its messages and the drain is over.
        const bool asked = std::any_of(radio.commands.cbegin(), radio.commands.cend(), [](const QByteArray &c) {
            return quint8(c.at(0)) == Constants::commandCodes.syncNextMessage;
        });
        if (withRadio && (!asked || RequestManager::instance().messagesSyncMutex()->isLocked()))
            return;
        ready.stop();
        say(QStringLiteral("identity ") + HexUtil::bytesToHex(radio.self.publicKey));
        say(QStringLiteral("ready"));
    });
    QObject::connect(&MessageKeeper::instance(), &MessageKeeper::keptChanged, &app, [] {
        say(QStringLiteral("kept %1 unsaved %2").arg(MessageKeeper::instance().keptCount()).arg(MessageKeeper::instance().unsavedCount()));
    });

    QTimer confirmedSeen;
    confirmedSeen.setInterval(20);
    QObject::connect(&confirmedSeen, &QTimer::timeout, &app, [&] {
        const auto sends = MessageKeeper::instance().keptSends(HexUtil::bytesToHex(radio.self.publicKey));
        for (const MessageKeeper::KeptSend &send : sends)
            if (MessageKeeper::instance().isConfirmed(send.number)) {
                confirmedSeen.stop();
                say(QStringLiteral("confirmed"));
            }
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray typed;
    int received = 0;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        typed.append(buffer, got);
        while (typed.contains('\n')) {
            const QByteArray line = typed.left(typed.indexOf('\n')).trimmed();
            typed.remove(0, typed.indexOf('\n') + 1);
            if (line == "message") {
                // Each one a message of its own: the first "received before the end", then numbered.
                ContactMessageRecvResponse message;
                message.pubKeyPrefix = QByteArray(6, '\x11');
                message.pathLen = 1;
                message.senderTimestamp = uint32_t(1700000100 + received);
                message.text = QStringLiteral("received before the end");
                if (received > 0)
                    message.text += QStringLiteral(" %1").arg(received + 1);
                ++received;
                radio.queueContactMessage(message);
                radio.push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
            } else if (line == "sent" || line == "sent confirmed") {
                if (line == "sent confirmed") {
                    radio.acknowledgementDelay = [](const FakeRadio::SentText &) { return std::optional<int>(0); };
                    confirmedSeen.start();
                }
                ContactMessageSender::Request request;
                request.publicKey = alice().publicKey;
                request.text = QStringLiteral("sent before the end");
                detachTask(ContactMessageSender::instance().send(request, &app, {}, {}), QStringLiteral("a send"));
            }
        }
    });

    QTimer::singleShot(0, &app, [&] {
        detachTask([](BluezClient *client, QQmlApplicationEngine **out, bool connect, FakeConnection *fake,
                      QTimer *whenReady) -> QCoro::Task<> {
            *out = co_await startUp(client);
            if (connect)
                ConnectionManager::instance().setCurrentConnection(fake);
            whenReady->start();
        }(&bluez, &engine, withRadio, &link, &ready), QStringLiteral("start-up"));
    });

    const int code = app.exec();
    ConnectionManager::instance().setCurrentConnection(nullptr);
    delete engine;
    UiPrompts::uninstall();
    BluezClient::setInstance(nullptr);
    return code;
}
