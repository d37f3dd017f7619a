// Serves the fake companion radio on a TCP port, so the application can be tried without hardware:
// point its TCP connection at the printed address.

#include "fake_radio_server.h"
#include "fake_radio_stock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>
#include <QTimer>

// Returns 2 for an unusable argument and 1 when the server cannot listen; otherwise the event
// loop's own exit code.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane_fake_radio"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A fake companion radio on TCP, for trying Quorvane by hand."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                                        QStringLiteral("port"), QStringLiteral("5000"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    parser.addOption(portOption);
    parser.addOption(hostOption);
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The range is checked before the cast to 16 bits, where 65536 would wrap to 0 and quietly ask
    // for any free port.
    if (!portOk || port > 65535) {
        err << "Not a port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    // Only numeric addresses are parsed and no name is looked up, so "localhost" gives a null
    // address and ends with 2.
    const QHostAddress address(parser.value(hostOption));
    if (address.isNull()) {
        err << "Not an IP address: " << parser.value(hostOption) << Qt::endl;
        return 2;
    }

    FakeRadioServer server(address, quint16(port));
    if (!server.isListening()) {
        err << "Cannot listen on " << address.toString() << ":" << port << ": " << server.errorString() << Qt::endl;
        return 1;
    }
    // Runs before the event loop starts, so no client is served by an unstocked radio. The first
    // channel read below also has to exist by then.
    FakeRadioStock::stockRadio(server.radio);
    FakeRadioStock::stockHeardNodes(server);
    // Heard packets of every kind for the receive log: a round at once and another every 20 s.
    QTimer heardPackets;
    heardPackets.setInterval(20000);
    const QByteArray heardSecret = server.radio.channels.first().secret;
    const auto pushRound = [&server, heardSecret] { server.radio.pushRxLogScript(heardSecret, 1000); };
    QObject::connect(&heardPackets, &QTimer::timeout, &server, pushRound);
    // Starting a running timer restarts it, so after a reconnect the next round comes 20 seconds
    // after the newest connection.
    QObject::connect(&server, &FakeRadioServer::clientConnected, &server, [&out, &heardPackets, pushRound] {
        out << "Client connected" << Qt::endl;
        heardPackets.start();
        pushRound();
    });
    // Prints the port actually bound, which matters when 0 was asked for.
    out << "Fake radio \"" << server.radio.self.name << "\" listening on " << server.address().toString() << ":"
        << server.port() << Qt::endl;
    return app.exec();
}
