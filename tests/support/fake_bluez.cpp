#include "fake_bluez.h"

#include "fake_radio.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QTest>

FakeBluez::FakeBluez() { qDBusRegisterMetaType<QList<QByteArray>>(); }

FakeBluez::~FakeBluez() { stop(); }

bool FakeBluez::onPrivateBus()
{
    return qEnvironmentVariableIsSet("QUORVANE_TEST_BUS_DIR") && qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
}

QDBusConnection FakeBluez::bus() { return QDBusConnection::systemBus(); }

bool FakeBluez::start(const QStringList &arguments)
{
    if (!onPrivateBus())
        return false;
    stop();
    m_readyFile = qEnvironmentVariable("QUORVANE_TEST_BUS_DIR") + QStringLiteral("/ready-%1-%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(++m_starts);
    QFile::remove(m_readyFile);
    QStringList args{QStringLiteral(QUORVANE_FAKE_BLUEZ_SCRIPT), QStringLiteral("--ready-file"), m_readyFile};
    const QString cache = qEnvironmentVariable("QUORVANE_FAKE_BLUEZ_GATT_CACHE");
    if (!cache.isEmpty())
        args << QStringLiteral("--gatt-cache") << cache;
    args << arguments;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // Debian's interpreter, which has python3-dbus and python3-gi.
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process->waitForStarted(5000))
        return false;
    // The wait keeps the event loop running and asks for a file with content, since a file can
    // exist before anything is in it. When the ten seconds run out, the process stays in m_process
    // for stop to end.
    const bool ready = QTest::qWaitFor([this] { return QFile::exists(m_readyFile) && QFile(m_readyFile).size() > 0; }, 10000);
    if (ready)
        bus().connect(QStringLiteral("org.bluez"), QStringLiteral("/test/fakebluez"), QStringLiteral("test.fakebluez.Control1"),
                      QStringLiteral("Written"), this, SLOT(onWritten(QByteArray)));
    return ready;
}

void FakeBluez::stop()
{
    if (!m_process)
        return;
    bus().disconnect(QStringLiteral("org.bluez"), QStringLiteral("/test/fakebluez"), QStringLiteral("test.fakebluez.Control1"),
                     QStringLiteral("Written"), this, SLOT(onWritten(QByteArray)));
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    m_process.reset();
    QFile::remove(m_readyFile);
}

bool FakeBluez::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

QDBusMessage FakeBluez::control(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/test/fakebluez"),
                                                       QStringLiteral("test.fakebluez.Control1"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning("fake BlueZ control %s failed: %s", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply;
}

uint FakeBluez::connectCalls() { return control(QStringLiteral("ConnectCalls")).arguments().value(0).toUInt(); }

QList<QPair<QByteArray, QString>> FakeBluez::writes()
{
    QList<QPair<QByteArray, QString>> list;
    const QDBusMessage reply = control(QStringLiteral("Writes"));
    // The const matters: on a const QDBusArgument, beginStructure and endStructure read; on a
    // non-const one they write.
    const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QByteArray frame;
        QString kind;
        arg.beginStructure();
        arg >> frame >> kind;
        arg.endStructure();
        list.append({frame, kind});
    }
    arg.endArray();
    return list;
}

void FakeBluez::attachRadio(FakeRadio &radio)
{
    // Without this, attaching the same radio again would leave two connections and send each frame
    // twice.
    if (m_radio)
        QObject::disconnect(m_radio, nullptr, this, nullptr);
    m_radio = &radio;
    control(QStringLiteral("SetAutoReply"), {false});
    QObject::connect(&radio, &FakeRadio::pushed, this, [this](const QByteArray &frame) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/test/fakebluez"),
                                                           QStringLiteral("test.fakebluez.Control1"), QStringLiteral("Notify"));
        call.setArguments({frame});
        bus().asyncCall(call);
    });
}

void FakeBluez::onWritten(const QByteArray &frame)
{
    if (!m_radio)
        return;
    for (const QByteArray &answer : m_radio->handle(frame))
        m_radio->push(answer);
}
