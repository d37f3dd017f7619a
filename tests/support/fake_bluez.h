#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QVariantList>

#include <memory>

class FakeRadio;

/**
 * The BlueZ stand-in (bluez/fake_bluez.py) on the test's private system bus, which
 * bluez/with-private-bus.sh starts around the test executable. Each test starts its own stand-in and
 * stops it at the end, so no state leaks between tests. QUORVANE_FAKE_BLUEZ_GATT_CACHE picks
 * BlueZ's GATT cache behaviour ("always" or "no").
 */
class FakeBluez : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *radioPath = "/org/bluez/hci0/dev_C0_FF_EE_00_00_01";
    static constexpr const char *bondedPath = "/org/bluez/hci0/dev_C0_FF_EE_00_00_02";
    /** With "--headset": the user's connected classic audio headset, which is no radio. */
    static constexpr const char *headsetPath = "/org/bluez/hci0/dev_A0_B1_C2_D3_E4_F5";

    FakeBluez();
    ~FakeBluez() override;

    /** True when the test runs on a private bus (never the machine's own). */
    static bool onPrivateBus();
    /** The private bus. */
    static QDBusConnection bus();

    /** Starts the stand-in with extra arguments and waits until it owns org.bluez. */
    bool start(const QStringList &arguments = {});
    /** Stops it as bluetoothd stopping would: org.bluez leaves the bus. */
    void stop();
    bool isRunning() const;

    /** Calls a test control of the stand-in; fails the running test on an error reply. */
    QDBusMessage control(const QString &method, const QVariantList &arguments = {});
    /** Frames written to the RX characteristic, with their write type. */
    QList<QPair<QByteArray, QString>> writes();
    /** Device1.Connect calls that the stand-in took (not those refused at once). */
    uint connectCalls();

    /** Answers every write through the fake radio, one notification per answer frame (and its pushes). */
    void attachRadio(FakeRadio &radio);

private Q_SLOTS:
    void onWritten(const QByteArray &frame);

private:
    std::unique_ptr<QProcess> m_process;
    QString m_readyFile;
    QPointer<FakeRadio> m_radio;
    int m_starts = 0;
};
