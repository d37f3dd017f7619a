/*
 * Runs the operations that carry secrets against a fake radio and then searches the in-memory log
 * for each secret in several spellings. setUp() joins the radio to a fake link through its
 * responder and makes that the current connection, so the calls pass through the managers' code.
 * The test checks that an operation took effect before it goes on, because a secret that was not
 * carried could not show up in the log either.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "installed_managers.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "store/manager/database_manager.h"

/**
 * The debug log leaves the machine by copy and save: the identity key, the Bluetooth PIN, a remote
 * node's password and a channel's secret must never reach it, whichever operation carried them.
 */
class LogSecretsTest : public TestBase
{
    Q_OBJECT

    InstalledManagers m_managers;
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;

    // Every form a secret could take in a log line.
    static QStringList formsOf(const QByteArray &bytes)
    {
        return {QString::fromLatin1(bytes.toHex()), QString::fromLatin1(bytes.toHex()).toUpper(),
                QString::fromLatin1(bytes.toHex(' ')), QString::fromLatin1(bytes.toBase64()),
                QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))};
    }

protected:
    void setUp() override
    {
        MemoryLogger::clear();
        m_radio = std::make_unique<FakeRadio>();
        m_radio->setChannelSlots(8, {0});
        FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
        repeater.adminPassword = QStringLiteral("Quartz-Otter-4419");
        m_radio->remoteNodes = {repeater};
        m_link = std::make_unique<FakeConnection>();
        m_link->responder = m_radio->responder();
        m_managers.install();
        m_managers.connections->setCurrentConnection(m_link.get());
        await(m_managers.connections->setCurrentSelfInfo(m_radio->self, true));
    }
    void tearDown() override
    {
        // The managers were given a plain pointer to the link, so it is detached first and
        // destroyed after they are uninstalled. The radio goes last because the link's responder
        // comes from it.
        m_managers.connections->setCurrentConnection(nullptr);
        await(DatabaseManager::shutdown());
        m_managers.uninstall();
        m_link.reset();
        m_radio.reset();
        MemoryLogger::clear();
    }

private Q_SLOTS:
    void noSecretReachesTheDebugLog()
    {
        Connection &connection = ConnectionManager::instance().connection();
        // Filled with 0xA0 up to 0xDF, so the 64 bytes differ from one another and no quarter of
        // the key looks like another.
        QByteArray exportedKey(64, '\0');
        for (int i = 0; i < exportedKey.size(); ++i)
            exportedKey[i] = char(0xA0 + i);
        m_radio->privateKey = exportedKey;
        QCOMPARE(await(connection.exportPrivateKey()).privateKey, exportedKey);

        QByteArray importedKey(64, '\0');
        // From i = 37 on the product passes 255 (37 * 7 = 259) and the conversion to char keeps
        // its low eight bits. The bytes still differ, as 7 is odd.
        for (int i = 0; i < importedKey.size(); ++i)
            importedKey[i] = char(0x3C ^ (i * 7));
        await(connection.importPrivateKey(importedKey));
        QCOMPARE(m_radio->privateKey, importedKey);

        const qint64 pin = 918273;
        await(connection.setDevicePin(pin));
        QCOMPARE(qint64(m_radio->device.blePin), pin);

        const FakeRadio::RemoteNode &node = m_radio->remoteNodes.first();
        const LoginSuccessPush login = await(connection.login(node.publicKey, node.adminPassword));
        QCOMPARE(login.isAdmin, 1);

        const QByteArray channelSecret = QByteArray::fromHex("5ea86611a00f918dae42b75a64970557");
        const Channel added = await(RequestManager::instance().addChannel(QStringLiteral("#ridge"), channelSecret));
        QCOMPARE(added.secret, channelSecret);

        const QStringList lines = MemoryLogger::lines();
        // The operations logged as they went: an empty log would prove nothing.
        QVERIFY(lines.size() >= 5);
        // The PIN is searched for as decimal digits and the password as its plain text; the byte
        // secrets are added in their hex and Base64 forms.
        QStringList secrets{QString::number(pin), node.adminPassword};
        secrets += formsOf(exportedKey);
        secrets += formsOf(importedKey);
        secrets += formsOf(channelSecret);
        // A key cut into pieces is still the key: no quarter of one may show either.
        for (const QByteArray &key : {exportedKey, importedKey})
            for (int part = 0; part < 4; ++part)
                secrets += QString::fromLatin1(key.mid(part * 16, 16).toHex());
        for (const QString &line : lines)
            for (const QString &secret : std::as_const(secrets))
                QVERIFY2(!line.contains(secret, Qt::CaseInsensitive), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(LogSecretsTest)
#include "tst_log_secrets.moc"
