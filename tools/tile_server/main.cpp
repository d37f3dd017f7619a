// Serves stand-in map tiles over HTTPS on 127.0.0.1, so the maps can be tried without the outside
// tile services: point the tile host settings at the printed address and trust the written certificate.

#include "test_certificate.h"
#include "tile_stand_in.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in map tiles over HTTPS on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default 8443)."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption certificateOption(QStringLiteral("certificate"),
                                               QStringLiteral("Where to write the server's certificate (PEM)."),
                                               QStringLiteral("file"), QStringLiteral("quorvane-tiles.pem"));
    parser.addOptions({portOption, certificateOption});
    parser.process(app);

    QTextStream out(stdout);
    const TestCertificate certificate = TestCertificate::generate();
    if (certificate.certificate.isNull()) {
        out << "could not make a certificate\n";
        return 1;
    }
    QFile pem(parser.value(certificateOption));
    if (!pem.open(QIODevice::WriteOnly) || pem.write(certificate.certificate.toPem()) < 0) {
        out << "could not write " << pem.fileName() << "\n";
        return 1;
    }
    pem.close();
    TileStandIn tiles(certificate);
    if (!tiles.start(quint16(parser.value(portOption).toUInt()))) {
        out << "could not listen: " << tiles.errorString() << "\n";
        return 1;
    }
    out << "tiles on https://" << tiles.host() << "/\n"
        << "set map_tile_host_open_street_map (and the other map_tile_host_ keys) to " << tiles.host()
        << " in settings.ini, then start the application with QUORVANE_TILE_CA_FILE=" << pem.fileName() << "\n";
    out.flush();
    // Nobody reads the record of requests here; keep it from growing.
    QTimer forget;
    QObject::connect(&forget, &QTimer::timeout, &tiles, [&tiles] { tiles.requests.clear(); });
    forget.start(60000);
    return app.exec();
}
