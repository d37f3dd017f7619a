/*
 * Drives the state behind the TCP connect screen against a real ConnectionManager, stored
 * preferences and loopback servers, then checks what the user would see and what stays stored.
 * setUp registers new dialog, navigation and connection singletons, which the state and the tests
 * share without passing them around. A typical test builds a state with openScreen, fills in host
 * and port, and awaits connectToRadio; where a dialog has to be answered first, probe holds the
 * task while the test replies. Results come from the state, from the manager's current connection,
 * or back out of the preferences through storedHistory.
 */
#include "fake_connection.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/connection/tcp_connection.h"
#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/connect/tcp_connection_history.h"

#include "ui/utils/dialog_util.h"
#include <QSignalSpy>
#include <QTcpServer>

using Entry = TcpConnectionHistoryEntry;
// Lets test data columns carry an optional text, so a row can tell "nothing stored" from "an empty
// text stored".
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// An absent field is passed as std::nullopt and stays distinct from an empty text; the listing
// test builds its incomplete entries that way.
Entry entry(std::optional<QString> name, std::optional<QString> host, std::optional<QString> port)
{
    return Entry{std::move(name), std::move(host), std::move(port)};
}

QStringList names(const QList<Entry> &entries)
{
    QStringList list;
    for (const Entry &e : entries)
        list << e.name.value_or(QStringLiteral("<none>"));
    return list;
}

// A port on which nothing listens: taken from the system, then given back.
quint16 refusedPort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. Its number has to be read before close(), because
    // a server that no longer listens reports 0.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class ConnectTcpScreenTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<ConnectionManager> m_manager;
    // Shortcut to the registered host. The host is created with this test object as parent, so
    // tearDown only unregisters it and does not delete it.
    DialogHost *m_dialogs = nullptr;

    void setUp() override
    {
        m_dialogs = new DialogHost(this);
        DialogHost::setInstance(m_dialogs);
        NavigationHost::setInstance(new NavigationHost(this));
        m_manager = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_manager.get());
    }
    void tearDown() override
    {
        // The manager is destroyed while both hosts are still registered, so whatever runs during
        // its destruction can still reach them.
        m_manager.reset();
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
    }

    // Returns a state whose initState has finished, so stored host, port and history are loaded
    // before the caller looks. Destroying the returned object stands for closing the screen.
    std::unique_ptr<ConnectTcpScreenState> openScreen()
    {
        auto state = std::make_unique<ConnectTcpScreenState>();
        await(state->initState());
        return state;
    }

    // A preference that holds nothing reads as an empty list, so callers can compare with
    // QList<Entry>{} directly.
    QList<Entry> storedHistory() { return await(PreferenceReads::strict(Preferences::tcpConnectionHistory())).value_or(QList<Entry>{}); }

    /** Connects through a fresh screen to the server; returns the connection made current. */
    Connection *connectThroughScreen(FakeRadioServer &server)
    {
        // The state is local and dies on return, so whatever a caller sees happening to the
        // connection afterwards happens without a screen.
        auto state = openScreen();
        state->setHost(QStringLiteral("127.0.0.1"));
        state->setPort(QString::number(server.port()));
        // Remembered because an earlier link may still be current. Waiting for a change, rather
        // than for any connection, keeps a second call from returning the first link.
        const Connection *before = m_manager->currentConnection();
        await(state->connectToRadio());
        if (!QTest::qWaitFor([&] { return m_manager->currentConnection() != before; }, 5000))
            return nullptr;
        return m_manager->currentConnection();
    }

private Q_SLOTS:
    // Nothing is stored before the screen opens, so these are the values the state supplies by
    // itself.
    void firstUseShowsTheDefaults()
    {
        auto state = openScreen();
        QCOMPARE(state->host(), QString());
        QCOMPARE(state->port(), QStringLiteral("5000"));
        QVERIFY(state->connectionHistory().isEmpty());
        QVERIFY(state->connectionHistoryList().isEmpty());   // the view shows no header then
    }

    void storedHostAndPortFillTheFields_data()
    {
        QTest::addColumn<std::optional<QString>>("storedHost");
        QTest::addColumn<std::optional<QString>>("storedPort");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("both") << std::optional<QString>(QStringLiteral("10.0.0.7")) << std::optional<QString>(QStringLiteral("4403"))
                              << QStringLiteral("10.0.0.7") << QStringLiteral("4403");
        QTest::newRow("host only") << std::optional<QString>(QStringLiteral("radio.lan")) << std::optional<QString>()
                                   << QStringLiteral("radio.lan") << QStringLiteral("5000");
        // An empty stored port has to be treated like the missing one in the row above: both end
        // at 5000 instead of a blank field.
        QTest::newRow("empty texts keep the defaults") << std::optional<QString>(QString()) << std::optional<QString>(QString())
                                                       << QString() << QStringLiteral("5000");
    }
    void storedHostAndPortFillTheFields()
    {
        QFETCH(std::optional<QString>, storedHost);
        QFETCH(std::optional<QString>, storedPort);
        QFETCH(QString, host);
        QFETCH(QString, port);
        // Only a present value is written, so an absent column leaves its preference unset. The
        // writes are awaited because the screen loads them while it opens.
        if (storedHost)
            await(Preferences::tcpConnectScreenLastUsedHost().set(*storedHost));
        if (storedPort)
            await(Preferences::tcpConnectScreenLastUsedPort().set(*storedPort));
        auto state = openScreen();
        QCOMPARE(state->host(), host);
        QCOMPARE(state->port(), port);
    }

    void historyIsListedByNameAndOnlyWhenComplete()
    {
        await(Preferences::tcpConnectionHistory().set({
            entry(QStringLiteral("b-radio"), QStringLiteral("10.0.0.2"), QStringLiteral("5000")),
            entry(QStringLiteral("no-port"), QStringLiteral("10.0.0.3"), std::nullopt),
            entry(QStringLiteral("A-radio"), QStringLiteral("10.0.0.1"), QStringLiteral("5001")),
            entry(std::nullopt, QStringLiteral("10.0.0.4"), QStringLiteral("5000")),
        }));
        auto state = openScreen();
        QCOMPARE(names(state->connectionHistory()), (QStringList{QStringLiteral("A-radio"), QStringLiteral("b-radio")}));
        const QVariantMap first = state->connectionHistoryList().first().toMap();
        QCOMPARE(first.value(QStringLiteral("address")).toString(), QStringLiteral("10.0.0.1:5001"));

        // The next store keeps only what was listed.
        m_dialogs->setWindowAvailable(true);
        // The index counts in the listed order, not the stored one: 1 is b-radio here, while the
        // stored list has no-port at that place. After the removal A-radio alone is left, since
        // the two incomplete entries are not written back either.
        auto removal = probe(state->removeHistoryEntry(1));
        QTRY_VERIFY(m_dialogs->confirmVisible());
        m_dialogs->answerConfirm(true);
        QTRY_VERIFY(removal->done);
        QCOMPARE(names(storedHistory()), QStringList{QStringLiteral("A-radio")});
    }

    void recordingNamesOneEntryPerHostAndPort()
    {
        const QList<Entry> start{entry(QStringLiteral("old"), QStringLiteral("h"), QStringLiteral("1")),
                                 entry(QStringLiteral("other"), QStringLiteral("h"), QStringLiteral("2"))};
        // The entry with the same host and port is dropped and the new one goes to the end.
        // Recording h, 1 as "new" over [old h:1, other h:2] therefore gives [other h:2, new h:1],
        // not a rename in place.
        const QList<Entry> once = TcpConnectionHistory::recorded(start, QStringLiteral("h"), 1, QStringLiteral("new"));
        QCOMPARE(once, (QList<Entry>{entry(QStringLiteral("other"), QStringLiteral("h"), QStringLiteral("2")),
                                     entry(QStringLiteral("new"), QStringLiteral("h"), QStringLiteral("1"))}));
        // The host is compared as typed: another spelling is another entry.
        const QList<Entry> twice = TcpConnectionHistory::recorded(once, QStringLiteral("H"), 1, QStringLiteral("new"));
        // H:1 matches neither h:2 nor h:1, so nothing is replaced and two entries become three,
        // although the name "new" now occurs twice.
        QCOMPARE(twice.size(), 3);
    }

    void anAttemptThatCannotStartDoesNothingVisible_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        // The text must be rejected as a whole; taking the leading digits would start an attempt
        // on port 50.
        QTest::newRow("port 50a0") << QStringLiteral("127.0.0.1") << QStringLiteral("50a0");
        QTest::newRow("empty port") << QStringLiteral("127.0.0.1") << QString();
        QTest::newRow("empty host") << QString() << QStringLiteral("5000");
    }
    void anAttemptThatCannotStartDoesNothingVisible()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        auto state = openScreen();
        state->setHost(host);
        state->setPort(port);
        QSignalSpy busy(state.get(), &ConnectTcpScreenState::isConnectingChanged);
        await(state->connectToRadio());
        QVERIFY(!state->isConnecting());
        QVERIFY(!m_dialogs->messageVisible());
        // The unset preference shows that the attempt ended before the host was stored, and the
        // manager having no TCPConnection child shows that no link was created either. The typed
        // texts stay, so the user can correct them.
        QCOMPARE(await(PreferenceReads::strict(Preferences::tcpConnectScreenLastUsedHost())), std::optional<QString>());
        QVERIFY(m_manager->findChildren<TCPConnection *>().isEmpty());
        QCOMPARE(state->host(), host);
        QCOMPARE(state->port(), port);
    }

    void connectingHandsOverAndClosesWithTrue()
    {
        FakeRadioServer server;
        QSignalSpy announced(m_manager.get(), &ConnectionManager::connectionChangedStream);
        // The task from open() stays pending until the route is closed, so it is held with probe;
        // awaiting it here would block. The state built further down is not handed to this route,
        // yet its success has to end this task.
        auto opened = probe(ConnectTcpScreen::open());
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/ConnectTcpScreen"));
        // A message above the screen goes with it.
        await(DialogUtil::showErrorMessage(QStringLiteral("earlier")));
        QVERIFY(m_dialogs->messageVisible());

        auto state = openScreen();
        state->setHost(QStringLiteral("127.0.0.1"));
        state->setPort(QString::number(server.port()));
        await(state->connectToRadio());
        QTRY_VERIFY(opened->done);
        // The outer value is there once the task has delivered, the inner one if the screen closed
        // with a result. Both are checked before the result is unwrapped.
        QVERIFY(opened->value && *opened->value);
        QCOMPARE(opened->value->value(), QVariant(true));
        QVERIFY(!m_dialogs->messageVisible());
        QVERIFY(m_manager->isConnected());
        // The announcement may arrive after connectToRadio has ended, hence the retrying
        // comparison. It must come once and carry the pointer the manager reports as current.
        QTRY_COMPARE(announced.size(), 1);
        QCOMPARE(announced.first().first().value<Connection *>(), m_manager->currentConnection());
        QCOMPARE(await(PreferenceReads::strict(Preferences::tcpConnectScreenLastUsedHost())), std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(await(PreferenceReads::strict(Preferences::tcpConnectScreenLastUsedPort())), std::optional<QString>(QString::number(server.port())));
    }

    void theHistoryIsRecordedAfterTheScreenClosedWithTheNewestName()
    {
        FakeRadioServer server;
        const QString port = QString::number(server.port());
        server.radio.self.name = QStringLiteral("Alpha");
        Connection *first = connectThroughScreen(server);   // the screen is gone from here on
        QVERIFY(first && first->isConnected());
        QCOMPARE(storedHistory(), QList<Entry>{});   // nothing before the radio's self info
        await(first->getSelfInfo());
        // Recording may finish later than the self info request that sets it off, so the stored
        // list is polled instead of read once.
        QTRY_COMPARE(storedHistory(), (QList<Entry>{entry(QStringLiteral("Alpha"), QStringLiteral("127.0.0.1"), port)}));
        await(first->disconnect());
        // Waits until the server has noticed the end of the first link, so the next attempt meets
        // a server without a client.
        QTRY_VERIFY(!server.hasClient());

        server.radio.self.name = QStringLiteral("Beta");
        Connection *second = connectThroughScreen(server);
        QVERIFY(second && second != first);
        await(second->getSelfInfo());
        // Host and port are unchanged, so Beta takes the place of Alpha and the list keeps one
        // entry.
        QTRY_COMPARE(storedHistory(), (QList<Entry>{entry(QStringLiteral("Beta"), QStringLiteral("127.0.0.1"), port)}));
        // And again on every later self info of the same link.
        server.radio.self.name = QStringLiteral("Gamma");
        // No screen is open and no new link is made here: the listener that records the name has
        // to stay attached to the connection beyond its first self info.
        await(second->getSelfInfo());
        QTRY_COMPARE(names(storedHistory()), QStringList{QStringLiteral("Gamma")});
        auto reopened = openScreen();
        QCOMPARE(names(reopened->connectionHistory()), QStringList{QStringLiteral("Gamma")});
    }

    void pressingConnectRepeatedlyStartsOneAttempt()
    {
        FakeRadioServer server;
        QSignalSpy clients(&server, &FakeRadioServer::clientConnected);
        auto state = openScreen();
        state->setHost(QStringLiteral("127.0.0.1"));
        state->setPort(QString::number(server.port()));
        auto first = probe(state->connectToRadio());
        // True directly after the call, before the event loop has run. The busy flag is therefore
        // set early enough for the next press in the same round to see it.
        QVERIFY(state->isConnecting());
        auto second = probe(state->connectToRadio());
        // Nothing is stored in the history, so index 0 has no entry; the call must still finish
        // and must not start a link of its own.
        auto third = probe(state->useHistoryEntry(0));
        QTRY_VERIFY(first->done && second->done && third->done);
        QVERIFY(!state->isConnecting());
        // The attempts are counted on both sides: links held by the manager, and clients seen by
        // the server. The server learns of a client through the event loop, so its count is
        // polled.
        QCOMPARE(m_manager->findChildren<TCPConnection *>().size(), 1);
        QTRY_COMPARE(clients.size(), 1);
    }

    void removingAsksFirstAndStaysRemoved()
    {
        await(Preferences::tcpConnectionHistory().set({
            entry(QStringLiteral("Alpha"), QStringLiteral("10.0.0.1"), QStringLiteral("5000")),
            entry(QStringLiteral("Beta"), QStringLiteral("10.0.0.2"), QStringLiteral("5000")),
        }));
        auto state = openScreen();
        QSignalSpy redraws(state.get(), &ConnectTcpScreenState::connectionHistoryChanged);

        // The removal cannot end until its question is answered, so it runs under probe while the
        // test answers. The first round dismisses the question and has to leave both the list and
        // the change signal untouched.
        auto dismissed = probe(state->removeHistoryEntry(0));
        QTRY_VERIFY(m_dialogs->confirmVisible());
        QCOMPARE(m_dialogs->confirmTitle(), QStringLiteral("Remove Alpha"));
        QCOMPARE(m_dialogs->confirmText(), QStringLiteral("Are you sure you want to remove this connection?"));
        m_dialogs->answerConfirm(false);
        QTRY_VERIFY(dismissed->done);
        QCOMPARE(names(state->connectionHistory()), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
        QCOMPARE(redraws.size(), 0);

        auto confirmed = probe(state->removeHistoryEntry(0));
        QTRY_VERIFY(m_dialogs->confirmVisible());
        m_dialogs->answerConfirm(true);
        QTRY_VERIFY(confirmed->done);
        QCOMPARE(names(state->connectionHistory()), QStringList{QStringLiteral("Beta")});
        QCOMPARE(redraws.size(), 1);
        // A second state loads the history from the preferences, which proves that the removal was
        // stored and not merely taken off the first state's list.
        QCOMPARE(names(openScreen()->connectionHistory()), QStringList{QStringLiteral("Beta")});
    }

    void aQuestionAnsweredAfterTheScreenClosedChangesNothing()
    {
        await(Preferences::tcpConnectionHistory().set({entry(QStringLiteral("Alpha"), QStringLiteral("h"), QStringLiteral("1"))}));
        auto state = openScreen();
        auto removal = probe(state->removeHistoryEntry(0));
        QTRY_VERIFY(m_dialogs->confirmVisible());
        // The removal task is suspended at its question and outlives the state here. It must still
        // end once answered, without using the destroyed state or changing the stored list.
        state.reset();
        m_dialogs->answerConfirm(true);
        QTRY_VERIFY(removal->done);
        QCOMPARE(names(storedHistory()), QStringList{QStringLiteral("Alpha")});
    }

    void aRefusedPortShowsTheSocketsText()
    {
        const quint16 port = refusedPort();
        auto state = openScreen();
        state->setHost(QStringLiteral("127.0.0.1"));
        state->setPort(QString::number(port));
        await(state->connectToRadio());
        QTRY_VERIFY(m_dialogs->messageVisible());
        QCOMPARE(m_dialogs->messageKind(), QStringLiteral("error"));
        QCOMPARE(m_dialogs->messageTitle(), QStringLiteral("Failed to connect"));
        // The wording comes from the socket, so just the word "refused" is looked for, in any
        // case. On failure the full text is printed.
        QVERIFY2(m_dialogs->messageText().contains(QStringLiteral("refused"), Qt::CaseInsensitive),
                 qPrintable(m_dialogs->messageText()));
        QVERIFY(!state->isConnecting());
        QCOMPARE(state->host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(state->port(), QString::number(port));
        // An attempt that starts and then fails still stores its last used values, unlike input
        // that cannot start an attempt at all.
        QCOMPARE(await(PreferenceReads::strict(Preferences::tcpConnectScreenLastUsedPort())), std::optional<QString>(QString::number(port)));
        QVERIFY(m_manager->currentConnection() == nullptr);
        // The link that never came up is not kept.
        QTRY_VERIFY(m_manager->findChildren<TCPConnection *>().isEmpty());
    }

    void aDroppedLinkClearsOnlyItsOwnPlace()
    {
        FakeRadioServer server;
        Connection *tcp = connectThroughScreen(server);
        QVERIFY(tcp);
        server.dropClient();
        QTRY_VERIFY(m_manager->currentConnection() == nullptr);

        FakeRadioServer other;
        Connection *old = connectThroughScreen(other);
        QVERIFY(old);
        FakeConnection newer;
        // The old link is still up but has lost its place as the current one, so its later drop
        // must not clear the place that now belongs to newer.
        m_manager->setCurrentConnection(&newer);
        other.dropClient();
        QTRY_VERIFY(!old->isConnected());
        // The drop's listeners run as queued tasks: they have all run after these rounds.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(m_manager->currentConnection(), &newer);
        // newer lives on this function's stack, so the manager has to let go of it before the
        // function returns; tearDown destroys the manager later.
        m_manager->setCurrentConnection(nullptr);
    }
};

// No GUI application is created: the state and the hosts are exercised without a view.
QTEST_GUILESS_MAIN(ConnectTcpScreenTest)
#include "tst_connect_tcp_screen.moc"
