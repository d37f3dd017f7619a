/*
 * Drives the screen state for finding a path from the first press to the contact written on the
 * radio. Each test starts with the fake radio and contacts laid out in setUp, opens a state on the
 * stored contact Kea, starts a search and then compares the rows, the dialog and what the radio
 * holds. The radio can hold its answers back, stay silent or refuse a command, which lets a test
 * change the store or destroy the state while a request is under way. Command counters show how
 * many requests and writes were really sent.
 */
#include "in_process_radio.h"
#include "path_test_util.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/paths/known_repeaters_bottom_sheet.h"
#include "ui/screens/tools/find_path_screen_state.h"

#include <memory>

using PathTestUtil::column;
using PathTestUtil::keyOf;
using PathTestUtil::nodeOf;

/**
 * Path finding against an in-process fake radio and a real database: the rows of a discovered path,
 * the path it sets on the radio and the record that write carries, and requests overtaken by a
 * second press, a failure or a closed screen.
 */
class FindPathTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_fake;
    // Borrowed from m_fake, which owns the radio, so it is valid only between setUp and tearDown.
    FakeRadio *m_radio = nullptr;
    const QByteArray kea = keyOf(0x4b, 'e');

    static DialogHost *dialogs() { return DialogHost::instance(); }

    // The path bytes match the first key bytes of the contacts below: 11 out is Summit, 22 back
    // fits both Ridge and Hollow, and 33 back fits only Club, which is a room. The lists are
    // filled before install, and the tests then find Kea in the store without adding it
    // themselves.
    void setUp() override
    {
        m_fake = std::make_unique<InProcessRadio>();
        m_radio = m_fake->radio.get();
        m_radio->self.name = QStringLiteral("Base");
        FakeRadio::RemoteNode destination = nodeOf(0x4b, 'e', Constants::advTypes.chat);
        destination.outPath = QByteArray::fromHex("11");
        destination.inPath = QByteArray::fromHex("2233");
        m_radio->remoteNodes = {destination};
        ContactResponse room = FakeRadio::contactOf(nodeOf(0x33, 'r', Constants::advTypes.room), QStringLiteral("Club"), 0, 0);
        m_radio->contacts = {FakeRadio::contactOf(destination, QStringLiteral("Kea \U0001F426"), 0, 0),
                             FakeRadio::contactOf(nodeOf(0x11, 'a', 2), QStringLiteral("Summit"), 0, 0),
                             FakeRadio::contactOf(nodeOf(0x22, 'b', 2), QStringLiteral("Ridge"), 0, 0),
                             FakeRadio::contactOf(nodeOf(0x22, 'c', 2), QStringLiteral("Hollow"), 0, 0), room};
        m_fake->install(this);
        PathTestUtil::deliverPushes(*m_fake, this);
    }
    void tearDown() override
    {
        m_fake->uninstall();
        m_fake.reset();
        m_radio = nullptr;
    }

    // The result is dereferenced unchecked, so the key must belong to a contact that is in the
    // store at that moment.
    Contact stored(const QByteArray &key) { return *await(DatabaseManager::database()->getContact(key)); }
    // The state gets the contact as stored at opening. Later changes in the store do not alter the
    // name it shows.
    std::unique_ptr<FindPathScreenState> openFor(const QByteArray &key)
    {
        auto state = std::make_unique<FindPathScreenState>();
        state->setContact(stored(key));
        return state;
    }
    int discoveries() const { return m_fake->commandsOf(Constants::commandCodes.sendPathDiscoveryReq); }
    int contactWrites() const { return m_fake->commandsOf(Constants::commandCodes.addUpdateContact); }
    // Waits for the dialog, since it may appear after the search has ended. A failed check here
    // returns from this helper only, and the calling test goes on with its own checks.
    static void expectError(const QString &text)
    {
        QTRY_VERIFY(dialogs()->messageVisible());
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(dialogs()->messageText(), text);
    }

private Q_SLOTS:
    void pathLabels_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("label");
        // Zero hops has a word of its own, and only exactly one hop takes the singular.
        QTest::newRow("none") << 0 << "Direct";
        QTest::newRow("one") << 1 << "1 Hop";
        QTest::newRow("two") << 2 << "2 Hops";
        QTest::newRow("many") << 64 << "64 Hops";
    }
    void pathLabels()
    {
        QFETCH(int, hops);
        QFETCH(QString, label);
        QCOMPARE(FindPathScreenState::getPathLabel(hops), label);
    }

    void theFoundPathIsListedOutAndBackAndSetOnTheRadio()
    {
        // A reply for another destination comes first and does not end the request.
        m_radio->discoveryForeignPrefixFirst = true;
        auto state = openFor(kea);
        QCOMPARE(state->displayName(), QStringLiteral("Kea \U0001F426"));
        // The probe records the end and the error of the search, so both can be checked without
        // blocking on it.
        auto finding = probe(state->findPath());
        QTRY_VERIFY(finding->done);
        QCOMPARE(finding->error, QString());
        QVERIFY(state->hasResult());
        QCOMPARE(column(state->outbound(), "hopText"), QStringList{"Hop 1 \u2022 Repeated the packet"});
        // The numbering runs on over the round trip: one hop out is Hop 1, so the two hops back
        // are Hop 2 and Hop 3.
        QCOMPARE(column(state->inbound(), "hopText"),
                 (QStringList{"Hop 2 \u2022 Repeated the packet", "Hop 3 \u2022 Repeated the packet"}));
        QCOMPARE(column(state->outbound(), "rowTitle"), QStringList{"Summit"});
        // Byte 22 fits two repeaters, so the row shows one name and is marked ambiguous. Byte 33
        // fits only the room Club, which does not count as a repeater, hence unknown with 0 known.
        QCOMPARE(column(state->inbound(), "rowTitle"), (QStringList{"Ridge", "<Unknown Repeater>"}));
        QCOMPARE(column(state->inbound(), "knownText"), (QStringList{"2 known repeaters", "0 known repeaters"}));
        QCOMPARE(column(state->inbound(), "ambiguous"), (QStringList{"true", "false"}));
        QCOMPARE(column(state->outbound(), "knownText"), QStringList{"1 known repeater"});
        QCOMPARE(state->thereText(), QStringLiteral("There: 1 Hop"));
        QCOMPARE(state->backText(), QStringLiteral("Back: 2 Hops"));
        QVERIFY(state->durationText().startsWith(QStringLiteral("Duration: ")));
        QCOMPARE(state->ownTitle(), QStringLiteral("Base"));

        QCOMPARE(contactWrites(), 1);
        const ContactResponse &onRadio = m_fake->onRadio(kea);
        QCOMPARE(onRadio.outPathLen, 1);
        // With a path length of 1 only the first byte of outPath carries meaning, so only that one
        // is compared.
        QCOMPARE(onRadio.outPath.left(1), QByteArray::fromHex("11"));
        // The store is not written.
        QCOMPARE(stored(kea).outPathLen, -1);
        QVERIFY(!state->busy());
        QVERIFY(!dialogs()->messageVisible());

        // The shared byte's repeaters in the sheet, which names the first by name afterwards.
        state->openInbound(0);
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), KnownRepeatersBottomSheet::routeName());
        QCOMPARE(column(state->inbound(), "rowTitle"), (QStringList{"Hollow", "<Unknown Repeater>"}));
    }

    void aDirectReplySetsTheDirectPath()
    {
        // Empty paths are a valid answer: the radio gets length 0, a direct path, which differs
        // from the -1 that the store holds for Kea at the start.
        m_radio->remoteNodes[0].outPath.clear();
        m_radio->remoteNodes[0].inPath.clear();
        auto state = openFor(kea);
        await(state->findPath());
        QCOMPARE(state->outbound()->count(), 0);
        QCOMPARE(state->thereText(), QStringLiteral("There: Direct"));
        QCOMPARE(state->backText(), QStringLiteral("Back: Direct"));
        QCOMPARE(m_fake->onRadio(kea).outPathLen, 0);
    }

    void aChangeStoredWhileTheRequestWaitedIsKeptInTheWrite()
    {
        // Set before the press, so that the reply is kept back until releaseHeldAnswers and the
        // store can be changed in between.
        m_radio->holdRemoteAnswers = true;
        auto state = openFor(kea);
        QCOMPARE(stored(kea).flags & 1, 0);
        state->findPressed();
        QTRY_VERIFY(!m_radio->heldAnswers.isEmpty());
        // Made a favourite and renamed by its advert meanwhile.
        ContactResponse changed = FakeRadio::contactOf(m_radio->remoteNodes.at(0), QStringLiteral("Kea II"), 0, 0);
        changed.flags = 1;
        // The write has to combine two sources: flag and name from the store as it is when the
        // reply arrives, and the path from the reply. Writing the contact as opened would undo the
        // favourite and the new name.
        await(DatabaseManager::database()->upsertContact(changed));
        // A second press while it waits sends nothing.
        state->findPressed();
        m_radio->releaseHeldAnswers();
        QTRY_VERIFY(!state->busy());
        QCOMPARE(discoveries(), 1);
        QCOMPARE(contactWrites(), 1);
        QCOMPARE(m_fake->onRadio(kea).flags & 1, 1);
        QCOMPARE(m_fake->onRadio(kea).advName, QStringLiteral("Kea II"));
        QCOMPARE(m_fake->onRadio(kea).outPathLen, 1);
        // The screen still names the contact it was opened with.
        QCOMPARE(state->displayName(), QStringLiteral("Kea \U0001F426"));
    }

    void aContactNoLongerStoredIsWrittenAsOpened()
    {
        auto state = openFor(kea);
        // With no stored contact left to take fresh values from, the write falls back on the copy
        // given to setContact.
        await(DatabaseManager::database()->deleteContactByPublicKey(kea));
        await(state->findPath());
        QCOMPARE(contactWrites(), 1);
        QCOMPARE(m_fake->onRadio(kea).advName, QStringLiteral("Kea \U0001F426"));
    }

    void failuresAreShownUnderError_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasResult");
        QTest::newRow("no radio") << "connection" << "Device is not connected" << false;
        QTest::newRow("no answer") << "silent" << "timeout" << false;
        // Here the discovery itself succeeds and only the following contact write is refused, so
        // the result stays on the screen beside the error.
        QTest::newRow("the path write refused") << "write" << "Not Found" << true;
    }
    void failuresAreShownUnderError()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        QFETCH(bool, hasResult);
        auto state = openFor(kea);
        // The fault is set up after openFor, so the contact is loaded normally and only the search
        // meets it.
        if (failing == QLatin1String("connection"))
            m_fake->managers.connections->setCurrentConnection(nullptr);
        else if (failing == QLatin1String("silent")) {
            // Shrinks the time-outs to a hundredth, so the silent node leads to the timeout error
            // without a long wait.
            Clock::setTimeoutScale(0.01);
            m_radio->remoteNodes[0].silent = true;
        }
        else
            m_radio->failingCommands.insert(Constants::commandCodes.addUpdateContact, Constants::errorCodes.notFound);
        await(state->findPath());
        expectError(message);
        QCOMPARE(state->hasResult(), hasResult);
        QVERIFY(!state->busy());
    }

    void closingTheScreenLetsTheRequestAndTheWriteFinish()
    {
        m_radio->holdRemoteAnswers = true;
        auto state = openFor(kea);
        auto finding = probe(state->findPath());
        QTRY_VERIFY(!m_radio->heldAnswers.isEmpty());
        // The radio has taken the request: the closing no longer ends it.
        QTRY_VERIFY(!m_fake->link->exchangeBusy());
        // The state is destroyed while the answer is still held, so the reply and the contact
        // write that follows must both get by without it. The probe lives apart from the state and
        // still reports the end.
        state.reset();
        m_radio->releaseHeldAnswers();
        QTRY_VERIFY(finding->done);
        QCOMPARE(finding->error, QString());
        QTRY_COMPARE(contactWrites(), 1);
        QCOMPARE(m_fake->onRadio(kea).outPathLen, 1);
    }
};

// Supplies main for this test program. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(FindPathTest)
#include "tst_find_path.moc"
