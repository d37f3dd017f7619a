#include "fake_connection.h"
#include "fake_radio.h"
#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include <stop_token>

/**
 * A command whose asker stopped before the radio answered it: the radio still owes that answer, and
 * nothing it hands over meanwhile is lost. Through the fake radio on an in-process link.
 */
class StoppedCommandsTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;

    void setUp() override
    {
        m_radio = std::make_unique<FakeRadio>();
        m_link = std::make_unique<FakeConnection>();
        m_link->responder = m_radio->responder();
        connect(m_radio.get(), &FakeRadio::pushed, m_link.get(), [this](const QByteArray &frame) { m_link->inject(frame); });
    }
    void tearDown() override
    {
        m_link.reset();
        m_radio.reset();
    }

    int commandsOf(int code) const
    {
        int count = 0;
        for (const QByteArray &command : std::as_const(m_radio->commands))
            count += command.at(0) == char(code);
        return count;
    }
    /** Reads the battery and stops the read once the radio has it; the radio stays silent to it and to the read behind it. */
    void stopABatteryReadToASilentRadio()
    {
        m_radio->silentCommands = {Constants::commandCodes.getBatteryVoltage, Constants::commandCodes.deviceQuery};
        std::stop_source closing;
        const auto read = probe(m_link->getBatteryAndStorage(closing.get_token()));
        QTRY_COMPARE(commandsOf(Constants::commandCodes.getBatteryVoltage), 1);
        closing.request_stop();
        QTRY_VERIFY(read->done);
        QCOMPARE(read->error, QStringLiteral("cancelled"));
        QTRY_COMPARE(commandsOf(Constants::commandCodes.deviceQuery), 1);
    }

private Q_SLOTS:
    void aMessageHandedOverWhileAnswersAreOwedReachesItsFetch()
    {
        // The exchange bound scaled to 3 s: the read behind the stopped one gives up, the fetch goes.
        Clock::setTimeoutScale(0.1);
        stopABatteryReadToASilentRadio();
        ContactMessageRecvResponse message;
        message.pubKeyPrefix = QByteArray(6, '\x21');
        message.senderTimestamp = 1767225600;
        message.text = QStringLiteral("kept");
        m_radio->queueContactMessage(message);
        const auto fetched = probe(m_link->syncNextMessage());
        QTRY_VERIFY_WITH_TIMEOUT(fetched->done, 20000);
        QVERIFY2(fetched->value, qPrintable(fetched->error));
        const auto *contactMessage = std::get_if<ContactMessageRecvResponse>(&*fetched->value);
        QVERIFY(contactMessage);
        QCOMPARE(contactMessage->text, QStringLiteral("kept"));
    }

    void answersOwedEndWithTheLink()
    {
        stopABatteryReadToASilentRadio();
        // The link drops and comes back on the same connection (Bluetooth reconnects by itself).
        m_link->dropLink();
        m_link->connected = true;
        m_radio->silentCommands.clear();
        const auto info = probe(m_link->getDeviceInfo());
        QTRY_VERIFY(info->done);
        QVERIFY2(info->value, qPrintable(info->error));
    }
};

QTEST_MAIN(StoppedCommandsTest)
#include "tst_stopped_commands.moc"
