/*
 * Logs packets and checks what a screen state makes of them, from single rows up to the copied and
 * saved text. Most tests log through hear(), which feeds one log shared by the whole process, and
 * then read an RxLogScreenState that follows that log; the row table instead builds its rows
 * straight from entries. The log, the clock source and the file saver are global, so setUp and
 * tearDown reset them around each test. An action that waits for a dialog is started through a
 * probe and ends once the dialog is answered.
 */
#include "fake_radio.h"
#include "in_process_radio.h"
#include "recording_saver.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/logging/rx_memory_logger.h"
#include "radio/utils/clock.h"
#include "store/manager/database_manager.h"
#include "ui/screens/tools/rx_log_screen_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {
// The script encrypts with this key and the stored channel carries it too; the decryption tests
// need both to be the same.
const QByteArray publicSecret = QByteArray::fromHex("00112233445566778899aabbccddeeff");

// Reads the parts as local time, so a file name made from the result shows the same digits in
// whatever time zone the test runs.
qint64 localMs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

// Makes an entry without going through the logger, so a row can be built and checked with no
// screen or shared list.
RxLogEntry entryOf(const QByteArray &bytes, double snr = 0)
{
    return RxLogEntry{QDateTime::currentDateTime(), LogRxDataPush{snr, bytes}, Packet::fromBytes(bytes)};
}

/** As the home screen logs a heard packet. */
void hear(const QByteArray &bytes, double snr = 0) { RxMemoryLogger::log(LogRxDataPush{snr, bytes}, Packet::fromBytes(bytes)); }

// The tests use indexes 0 to 9. The expected rows are tied to these positions, so a new packet
// belongs at the end of the script.
QByteArray scripted(int i) { return FakeRadio::rxLogScript(publicSecret).at(i).packet; }

Channel publicChannel() { return Channel{.channelIdx = 0, .name = QStringLiteral("Public"), .secret = publicSecret}; }
} // namespace

/**
 * The receive log's rows (route chip, header lines, payload lines, channel decryption), following the
 * logger's list, the file format, saving and clearing.
 */
class RxLogScreenTest : public TestBase
{
    Q_OBJECT

    RecordingSaver m_saver;
    std::unique_ptr<InProcessRadio> m_radio;

    static DialogHost *dialogs() { return DialogHost::instance(); }
    // Asks through data(), as a view would. That request is also what makes the model build the
    // row, which the test of lazy building relies on.
    static QString subtitleOf(RxLogScreenState &state, int row)
    {
        return state.model()->data(state.model()->index(row), RxLogModel::SubtitleRole).toString();
    }

protected:
    void setUp() override
    {
        m_radio = std::make_unique<InProcessRadio>();
        m_radio->install(this);
        FileSaver::setInstance(&m_saver);
        // The saver lives as long as the test class, so the names, contents and chosen outcome of
        // the test before must be wiped. Assigning in place keeps the installed pointer valid.
        m_saver = {};
        RxMemoryLogger::clear();
    }
    void tearDown() override
    {
        // Drops a fixed time set by the test, which would otherwise stamp the packets of the next
        // one.
        Clock::setSource({});
        FileSaver::setInstance(nullptr);
        m_radio->uninstall();
        m_radio.reset();
        RxMemoryLogger::clear();
    }

private Q_SLOTS:
    void eachPacketKindShowsItsLines_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("title");
        // Holds the lines from the third on; the first two, with the size and the hash, are
        // checked separately for each packet.
        QTest::addColumn<QStringList>("lines");
        // The colour tells flood (blue) from direct (green). The letter alone cannot, since both
        // transport routes show T.
        const QString blue = QStringLiteral("#2196F3");
        const QString green = QStringLiteral("#4CAF50");
        const QString key = QStringLiteral("PubKey: <a0a1a2a3...bcbdbebf>");
        QTest::newRow("flood advert, no path, markup name kept as text")
            << scripted(0) << "F" << blue << "FLOOD ADVERT"
            << QStringList{"Path: 0 hops", "Type: REPEATER", "Name: <b>x</b>", key, "Position: 51.5074,-0.1278"};
        QTest::newRow("direct text over one hop")
            << scripted(1) << "D" << green << "DIRECT TEXT_MESSAGE" << QStringList{"Path: 1 hop [a1]", "From: <a1> To: <21>"};
        // The path counts 4 hops but, unlike the other rows with hops, no list in brackets may
        // follow.
        QTest::newRow("trace lists no hops") << scripted(2) << "D" << green << "DIRECT TRACE"
                                             << QStringList{"Path: 4 hops", "Tag: 305419896"};
        QTest::newRow("transport flood carries its codes")
            << scripted(3) << "T" << blue << "TRANSPORT_FLOOD ACK"
            << QStringList{"Path: 0 hops", "Transport Codes: [1234,abcd]", "Ack Code: 3735928559"};
        // The codes are hexadecimal and filled up to four digits: 1 shows as 0001 and ff as 00ff.
        QTest::newRow("transport direct, codes padded to four digits")
            << scripted(4) << "T" << green << "TRANSPORT_DIRECT PATH"
            << QStringList{"Path: 2 hops [42,77]", "Transport Codes: [0001,00ff]", "From: <42> To: <21>"};
        QTest::newRow("stored channel's text decrypted")
            << scripted(5) << "F" << blue << "FLOOD GROUP_TEXT"
            << QStringList{"Path: 1 hop [42]", "Channel Hash: 11", "Channel Name: Public", "Bob: anyone on the hill?"};
        QTest::newRow("advert without a name") << scripted(6) << "F" << blue << "FLOOD ADVERT"
                                               << QStringList{"Path: 0 hops", "Type: SENSOR", "Name: ", key};
        // A payload that cannot be read must still give a row: the path line stays and the lines
        // about sender and receiver are left out.
        QTest::newRow("payload too short: header lines only") << scripted(7) << "F" << blue << "FLOOD REQUEST"
                                                              << QStringList{"Path: 0 hops"};
        QTest::newRow("anonymous request names four key bytes")
            << scripted(8) << "F" << blue << "FLOOD ANON_REQUEST" << QStringList{"Path: 0 hops", "From: <a0a1a2a3...> To: <42>"};
        // The emoji takes two UTF-16 units and is followed by a variation selector, so cutting the
        // name by length could split it. The row must hold the name uncut.
        QTest::newRow("long name with an emoji, whole")
            << scripted(9) << "F" << blue << "FLOOD ADVERT"
            << QStringList{"Path: 0 hops", "Type: ROOM",
                           QStringLiteral("Name: Old Mill Room Server \U0001F3D4\uFE0F by the pond and the long road"), key};
        // The last four bytes, ef be ad de, are read lowest first as 0xdeadbeef, which is
        // 3735928559 in the acknowledgement line.
        QTest::newRow("multipart with its acknowledgement")
            << QByteArray::fromHex("290023efbeadde") << "F" << blue << "FLOOD MULTIPART"
            << QStringList{"Path: 0 hops", "Remaining: 2", "Multipart Type: ACK", "Ack Code: 3735928559"};
    }
    void eachPacketKindShowsItsLines()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, chip);
        QFETCH(QString, colour);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        // The channel list is passed in directly, so decryption here depends on no database.
        const RxLogRow row = RxLogRow::build(entryOf(packet, -7.75), {publicChannel()});
        QCOMPARE(row.chipLetter, chip);
        QCOMPARE(row.chipColour, colour);
        QCOMPARE(row.title, title);
        // Guards the at(0) and at(1) below. Each table row expects at least one line after the
        // first two, so three is the least that can be right.
        QVERIFY2(row.lines.size() >= 3, qPrintable(row.lines.join(QLatin1Char('|'))));
        // Only the end of the line is compared. The size counts the whole packet, header included:
        // 7 bytes for the multipart one.
        QVERIFY(row.lines.at(0).endsWith(QStringLiteral(" • Size: %1 bytes").arg(packet.size())));
        // Just the form is checked: 16 capital hex digits, which is 8 bytes.
        QVERIFY2(QRegularExpression(QStringLiteral("^Hash: [0-9A-F]{16}$")).match(row.lines.at(1)).hasMatch(),
                 qPrintable(row.lines.at(1)));
        QCOMPARE(row.lines.mid(2), lines);
        QCOMPARE(row.rawHex, QString::fromLatin1(packet.toHex()));
        QCOMPARE(row.snr, -7.75);
    }

    void aChannelTextOpensOnlyWithAStoredChannel()
    {
        hear(scripted(5));
        RxLogScreenState state;
        const QString hashOnly = QStringLiteral("Channel Hash: 11");
        // Polled, since the state may still be loading its channels. Ending in the hash means that
        // neither a name nor a text follows it.
        QTRY_VERIFY(subtitleOf(state, 0).endsWith(hashOnly));
        QVERIFY(!subtitleOf(state, 0).contains(QStringLiteral("Channel Name")));
        // The channel stored while the screen is open opens the rows already shown.
        QSignalSpy changed(state.model(), &QAbstractItemModel::dataChanged);
        const QList<ChannelInfoResponse> stored{{.channelIdx = 0, .name = QStringLiteral("Public"), .secret = publicSecret}};
        await(InProcessRadio::db().upsertChannels(stored));
        // The new channel reaches the model through the event loop; reading the subtitle before
        // dataChanged could still give the undecrypted text.
        QTRY_VERIFY(changed.count() > 0);
        QVERIFY(subtitleOf(state, 0).endsWith(hashOnly + QStringLiteral("\nChannel Name: Public\nBob: anyone on the hill?")));
    }

    void rowsAreBuiltOnlyWhenAsked()
    {
        // Repeats the first nine scripted packets, so the last row, 49, holds packet 4 (49 % 9).
        for (int i = 0; i < 50; ++i)
            hear(scripted(i % 9));
        RxLogScreenState state;
        QCOMPARE(state.count(), 50);
        // Neither opening the screen nor counting its rows may build one. With a full log that
        // work would be done for rows nobody looks at.
        QCOMPARE(state.model()->builtRows(), 0);
        QVERIFY(!subtitleOf(state, 49).isEmpty());
        QCOMPARE(state.model()->builtRows(), 1);
    }

    void theFullLogDropsItsOldestRowAndCountsFiveHundred()
    {
        // The signal-to-noise value is set to the loop index, so each entry can be recognised
        // after the rows shift.
        for (int i = 0; i < RxMemoryLogger::maxEntries; ++i)
            hear(scripted(i % 9), i);
        RxLogScreenState state;
        QCOMPARE(state.subtitle(), QStringLiteral("Showing 500 Packets"));
        // The second row is expanded; after the shift it is the first, still expanded.
        state.model()->setExpanded(1, true);
        // The spies start only now, so they count just the change caused by the one packet below.
        QSignalSpy removed(state.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(state.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(state.model(), &QAbstractItemModel::modelReset);
        hear(scripted(0), 999);
        QCOMPARE(state.count(), 500);
        QCOMPARE(state.subtitle(), QStringLiteral("Showing 500 Packets"));
        // One removal and one insertion, without a reset: a reset would make a view drop its
        // delegates and its scroll position.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(state.model()->data(state.model()->index(0), RxLogModel::ExpandedRole).toBool(), true);
        // Entry 0 is gone and entry 1 has moved up to row 0, taking its expanded state along. Row
        // 1 must not be expanded, or the flag would be tied to the row number.
        QCOMPARE(state.model()->data(state.model()->index(0), RxLogModel::SnrRole).toDouble(), 1.0);
        QCOMPARE(state.model()->data(state.model()->index(499), RxLogModel::SnrRole).toDouble(), 999.0);
        QCOMPARE(state.model()->data(state.model()->index(1), RxLogModel::ExpandedRole).toBool(), false);
    }

    void theSubtitleCountsPackets_data()
    {
        QTest::addColumn<int>("packets");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("none") << 0 << "Showing 0 Packets";
        QTest::newRow("one") << 1 << "Showing 1 Packet";
        QTest::newRow("two") << 2 << "Showing 2 Packets";
    }
    void theSubtitleCountsPackets()
    {
        QFETCH(int, packets);
        QFETCH(QString, subtitle);
        // Opened before the packets are logged, so the subtitle has to follow the log and not just
        // read it once.
        RxLogScreenState state;
        for (int i = 0; i < packets; ++i)
            hear(scripted(i));
        QCOMPARE(state.subtitle(), subtitle);
    }

    void theConnectionStateFollowsTheManager()
    {
        RxLogScreenState connectedAtOpening;
        QVERIFY(connectedAtOpening.isConnected());
        QSignalSpy changed(&connectedAtOpening, &RxLogScreenState::connectedChanged);
        m_radio->link->dropLink();
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(!connectedAtOpening.isConnected());
        // A screen opened after the link has dropped gets no signal about it, so it must read the
        // manager's state when it is created.
        RxLogScreenState disconnectedAtOpening;
        QVERIFY(!disconnectedAtOpening.isConnected());
    }

    void theFileIsATwoSpaceArrayOfTimeSnrAndHex()
    {
        RxLogScreenState state;
        // An empty log gives two brackets with no line break between them.
        QCOMPARE(state.formatLogs(), QStringLiteral("[]"));
        // The time is taken when the packet is logged, so the clock is set before each hear(). The
        // two entries lie 1250 ms apart, which shows that milliseconds are kept.
        Clock::setSource([] { return qint64(1736240703000); });
        hear(QByteArray::fromHex("1500"), 12);
        Clock::setSource([] { return qint64(1736240704250); });
        hear(QByteArray::fromHex("0e0021a1"), -5.25);
        // Oldest entry first. The whole number 12 is written as 12.0, so the field stays a decimal
        // for readers that tell the two apart.
        QCOMPARE(state.formatLogs(), QStringLiteral("[\n"
                                                    "  {\n"
                                                    "    \"timestamp\": 1736240703000,\n"
                                                    "    \"snr\": 12.0,\n"
                                                    "    \"packet\": \"1500\"\n"
                                                    "  },\n"
                                                    "  {\n"
                                                    "    \"timestamp\": 1736240704250,\n"
                                                    "    \"snr\": -5.25,\n"
                                                    "    \"packet\": \"0e0021a1\"\n"
                                                    "  }\n"
                                                    "]"));
        // Puts other text there first, so that what an earlier copy left behind cannot pass the
        // check.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        await(state.copyLogs());
        QCOMPARE(QGuiApplication::clipboard()->text(), state.formatLogs());
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Copied to clipboard!"));
    }

    void saveOffersTheLogUnderTheLocalTime_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("fails");
        QTest::newRow("saved") << false << false;
        QTest::newRow("cancelled") << true << false;
        QTest::newRow("failed") << false << true;
    }
    void saveOffersTheLogUnderTheLocalTime()
    {
        QFETCH(bool, cancelled);
        QFETCH(bool, fails);
        Clock::setSource([] { return localMs(2025, 1, 7, 9, 5, 3); });
        hear(QByteArray::fromHex("1500"), 12);
        // Without an answer the saver acts as if the user had closed the file dialog.
        if (cancelled)
            m_saver.answer.reset();
        m_saver.fails = fails;
        RxLogScreenState state;
        await(state.saveLogs());
        // The log is offered exactly once in all three cases. Month, day, hour, minute and second
        // are padded to two digits: 9:05:03 becomes 090503.
        QCOMPARE(m_saver.names, QStringList{QStringLiteral("quorvane_rxlog_20250107_090503.json")});
        QCOMPARE(m_saver.contents, QList<QByteArray>{state.formatLogs().toUtf8()});
        // Cancelling is the user's own choice, so it shows no message; a failure and a success
        // each show one.
        if (cancelled)
            QVERIFY(!dialogs()->messageVisible());
        else if (fails)
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Failed to Save Log"));
        else
            QCOMPARE(dialogs()->messageText(), QStringLiteral("Log Saved!"));
        QCOMPARE(state.count(), 1);
    }

    void clearingAsksAndOnlyConfirmEmptiesTheLog_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Confirm") << true;
        QTest::newRow("Dismiss") << false;
    }
    void clearingAsksAndOnlyConfirmEmptiesTheLog()
    {
        QFETCH(bool, confirmed);
        hear(scripted(0));
        hear(scripted(1));
        RxLogScreenState state;
        // Started without waiting, because the task stays suspended until the dialog is answered
        // and an await here would never reach the answer.
        auto clearing = probe(state.clearLogs());
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), QStringLiteral("Clear RX Log?"));
        QCOMPARE(dialogs()->confirmText(),
                 QStringLiteral("Are you sure you want to clear the rx log? You will not be able to recover them."));
        dialogs()->answerConfirm(confirmed);
        QTRY_VERIFY(clearing->done);
        QCOMPARE(state.count(), confirmed ? 0 : 2);
        // The shared log is checked as well as the screen: clearing only the rows shown would
        // bring the packets back at the next opening.
        QCOMPARE(RxMemoryLogger::memoryLogs().size(), confirmed ? 0 : 2);
    }
};

// The class is declared in a source file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(RxLogScreenTest)
#include "tst_rx_log_screen.moc"
