/*
 * Checks the access list and the add-user screen through their state objects, without a window,
 * against a repeater and a sensor that an in-process radio plays. setUp gives both nodes the same
 * three entries, stores the matching contacts and starts recording messages and navigation pushes.
 * openList builds the list's state as QML would, and pushedAddUser builds the second screen from
 * the push that the list made. A node's cli handler decides its replies, and sent() reads back the
 * commands that reached it. Tests that look at the rows after a save keep the list alive, since
 * the save's result is merged into it.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/remote/access_control_screen_state.h"

#include <QSignalSpy>

#include <memory>

namespace {
// Both times lie 600 seconds before now, so the contact counts as heard in the past whenever the
// test runs. The path bytes are filled to their full size although the length is -1.
ContactResponse storedContact(const QByteArray &key, int type, const QString &name)
{
    ContactResponse c;
    c.publicKey = key;
    c.type = type;
    c.outPathLen = -1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    c.lastAdvert = c.lastMod = uint32_t(Clock::nowSeconds()) - 600;
    return c;
}

// Fills the key up to 32 bytes: the six bytes of "b1b2b3b4b5b6" are followed by 26 fill bytes. The
// prefix must not be longer than 32 bytes.
QByteArray keyStarting(const char *hexPrefix, char fill)
{
    const QByteArray prefix = QByteArray::fromHex(hexPrefix);
    return prefix + QByteArray(32 - prefix.size(), fill);
}
} // namespace

/**
 * The access list and the add-user screen against the fake nodes on an in-process radio: how
 * entries are named and sorted, revokes with their question and spinner, saves with their values,
 * and how a save's result merges into the list.
 */
class AccessControlTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;
    // Each message is one string of kind, title and text, such as "error|Error|timeout".
    QStringList m_messages;
    // A spy takes its emitter when it is built, so it is held by pointer and made in setUp once
    // the fixture is installed.
    std::unique_ptr<QSignalSpy> m_pushes;
    // The first six bytes are what an access entry carries. The 0x0a bytes after them appear in a
    // command only when the whole key is sent, which lets the tests tell the two forms apart.
    const QByteArray m_aliceKey = keyStarting("b1b2b3b4b5b6", '\x0a');

    // Returns a reference, so a test's changes reach the node the radio uses. Index 0 is the
    // repeater and 1 the sensor, in the order setUp lists them.
    FakeRadio::RemoteNode &node(int i) { return m_fixture.radio->remoteNodes[i]; }
    // Drops everything up to the first '|' of each command, so "ab|setperm x 0" becomes "setperm x
    // 0". Without a '|' indexOf gives -1, and mid(0) keeps the whole text.
    QStringList sent(int i)
    {
        QStringList commands;
        for (const QString &text : std::as_const(node(i).cliCommands))
            commands << text.mid(text.indexOf(QLatin1Char('|')) + 1);
        return commands;
    }
    QString lastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }
    // One packed entry of seven bytes, the key's first six and then the permissions: Alice's key
    // with 2 gives b1 b2 b3 b4 b5 b6 02.
    static QByteArray entry(const QByteArray &key, int permissions) { return key.left(6) + char(permissions); }

    // Sets the key before componentComplete, the order in which QML assigns properties and then
    // completes an object.
    std::unique_ptr<AccessControlScreenState> openList(int i)
    {
        auto state = std::make_unique<AccessControlScreenState>();
        state->setPublicKeyHex(HexUtil::bytesToHex(node(i).publicKey));
        state->componentComplete();
        // The QTRY macros return without a value when they fail, which a function returning a
        // pointer cannot do, so each stands in a lambda of its own. A failure is still recorded
        // against the test.
        [&] { QTRY_VERIFY(!state->loading()); }();
        // Waits for the subtitle as well, because entriesAreNamedAndSorted compares it straight
        // after this returns.
        [&] { QTRY_VERIFY(!state->subtitle().isEmpty()); }();
        return state;
    }
    // Turns each row into one line, "name|type|detail|edit", so a failed comparison can be read.
    // The detail's line break becomes a space, and a row that cannot be edited ends in "-".
    QStringList rowTexts(AccessControlScreenState *state) const
    {
        QStringList rows;
        for (const QVariantMap &row : state->rows()->rows())
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("contactType")).toString(),
                             row.value(QStringLiteral("detailText")).toString().replace(QLatin1Char('\n'), QLatin1Char(' ')),
                             row.value(QStringLiteral("canEdit")).toBool() ? QStringLiteral("edit") : QStringLiteral("-"));
        return rows;
    }
    /** The add-user screen that the list's last push opened. */
    std::unique_ptr<AccessControlAddUserScreenState> pushedAddUser()
    {
        [&] { QTRY_VERIFY(!m_pushes->isEmpty()); }();
        // Argument 2 of the signal is the route and argument 1 the map of parameters. Another
        // route gives null without recording a failure, so callers must check the result.
        if (m_pushes->isEmpty() || m_pushes->last().at(2).toString() != AccessControlAddUserScreen::routeName())
            return nullptr;
        auto screen = std::make_unique<AccessControlAddUserScreenState>();
        // The ticket from the push is what ties the new screen to the list that opened it.
        screen->setTicket(m_pushes->last().at(1).toMap().value(QStringLiteral("ticket")).toInt());
        return screen;
    }

protected:
    void setUp() override
    {
        m_fixture.radio->self.name = QStringLiteral("Base Camp");
        FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
        FakeRadio::RemoteNode sensor = FakeRadio::sensorNode();
        const QByteArray own = m_fixture.radio->self.publicKey;
        // One entry for each way of naming a row: a stored contact, a key that no contact has, and
        // the radio's own key. Their permissions 2, 1 and 3 show as Read/Write, Read Only and
        // Admin.
        const QByteArray entries = entry(m_aliceKey, 2) + entry(keyStarting("0102030405ff", 0), 1) + entry(own, 3);
        repeater.accessList = entries;
        sensor.accessList = entries;
        m_fixture.radio->remoteNodes = {repeater, sensor};
        m_fixture.radio->contacts = {storedContact(repeater.publicKey, repeater.type, repeater.name),
                                     storedContact(sensor.publicKey, sensor.type, sensor.name),
                                     storedContact(m_aliceKey, Constants::advTypes.chat, QStringLiteral("alice \U0001F98A"))};
        m_fixture.install(this);
        m_fixture.drainWaitingMessages();
        // One test object runs all the test functions, so messages from the previous one are still
        // in the list.
        m_messages.clear();
        InProcessRadio::recordMessages(this, m_messages);
        m_pushes = std::make_unique<QSignalSpy>(NavigationHost::instance(), &NavigationHost::pushRequested);
    }

    // The spy goes before the host it listens to. A new fixture then replaces the old one, so
    // changed nodes, replies and timeouts do not reach the next test.
    void tearDown() override
    {
        m_pushes.reset();
        m_fixture.uninstall();
        m_fixture = InProcessRadio();
    }

private Q_SLOTS:
    // "alice" stands before "Base Camp", so the order ignores case; sorting by character code
    // would put the lower-case name last. The entry without a contact gets type -1 and cannot be
    // edited.
    void entriesAreNamedAndSorted()
    {
        auto state = openList(0);
        QCOMPARE(state->view(), QStringLiteral("rows"));
        const QString own = HexUtil::bytesToHex(m_fixture.radio->self.publicKey.left(6));
        QCOMPARE(rowTexts(state.get()),
                 (QStringList{"alice \U0001F98A|1|<b1b2b3b4b5b6...> Access: Read/Write|edit",
                              "Base Camp|1|<" + own + "...> Access: Admin|edit",
                              "Unknown Contact|-1|<0102030405ff...> Access: Read Only|-"}));
        QCOMPARE(state->subtitle(), node(0).name);
        // The unknown row takes no tap.
        state->editPressed(2);
        QCOMPARE(m_pushes->size(), 0);
    }

    // Seven zero bytes are as long as one whole entry, yet they must count as no entry. No answer
    // is a separate state from an empty list.
    void theListStates_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("view");
        QTest::newRow("none granted") << QByteArray() << false << "empty";
        QTest::newRow("padding only") << QByteArray(7, '\0') << false << "empty";
        QTest::newRow("no answer") << QByteArray() << true << "failed";
    }
    void theListStates()
    {
        QFETCH(QByteArray, entries);
        QFETCH(bool, silent);
        node(0).accessList = entries;
        node(0).silent = silent;
        // The small suggested timeout, together with the scale set for the silent case, keeps the
        // wait for a missing answer short.
        m_fixture.radio->suggestedTimeoutMillis = 100;
        if (silent)
            Clock::setTimeoutScale(0.01);
        auto state = openList(0);
        QTEST(state->view(), "view");
        QCOMPARE(lastMessage(), silent ? QStringLiteral("error|Error|timeout") : QString());
        // A retry that succeeds shows the rows.
        Clock::setTimeoutScale(1.0);
        node(0).silent = false;
        node(0).accessList = entry(m_aliceKey, 1);
        // Awaited to its end, so the view can be compared at once without polling.
        await(state->getAccessList());
        QCOMPARE(state->view(), QStringLiteral("rows"));
    }

    // Just the confirmed revoke that is answered "OK" takes a row away, leaving 2 of 3. A refusal
    // shows the node's own words and keeps the row.
    void revokingAsksThenSendsThePrefix_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("dismissed") << false << "OK" << "" << 3;
        QTest::newRow("ok") << true << "OK" << "success|Success|Permissions have been updated!" << 2;
        QTest::newRow("refused") << true << "Err - not admin" << "error|Error|Err - not admin" << 3;
    }
    void revokingAsksThenSendsThePrefix()
    {
        QFETCH(bool, confirmed);
        QFETCH(QString, reply);
        QFETCH(int, rowsLeft);
        auto state = openList(0);
        const QByteArray prefix = m_aliceKey.left(6);
        // What the row showed while its command was out, and whether a second revoke asked again.
        bool spinnerWhileSent = false;
        bool askedAgain = false;
        AccessControlScreenState *list = state.get();
        // Runs while the command is out, so it can look at the row in the middle of the revoke and
        // press again before the reply exists. Commands other than setperm get the stock answers.
        node(0).cli = [&, list, reply](FakeRadio::RemoteNode &n, const QString &c) {
            if (!c.startsWith(QLatin1String("setperm ")))
                return FakeRadio::stockRemoteCli(n, c);
            spinnerWhileSent = list->rows()->valueAt(0, QStringLiteral("revoking")).toBool();
            list->revokePressed(0);
            askedAgain = DialogHost::instance()->confirmVisible();
            return reply;
        };
        state->revokePressed(0);
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        QCOMPARE(DialogHost::instance()->confirmText(), QStringLiteral("Are you sure you want to revoke access for 'alice \U0001F98A'?"));
        DialogHost::instance()->answerConfirm(confirmed);
        QTRY_VERIFY(!DialogHost::instance()->confirmVisible());
        // The message marks the end of a confirmed revoke. A dismissed one sends nothing and says
        // nothing, so there is nothing to wait for.
        if (confirmed)
            QTRY_VERIFY(!lastMessage().isEmpty());
        // A revoke names the entry by its six-byte prefix and sets the permissions to 0, whereas a
        // save sends the full key.
        QCOMPARE(sent(0), confirmed ? QStringList{"setperm b1b2b3b4b5b6 0"} : QStringList());
        QCOMPARE(spinnerWhileSent, confirmed);
        QVERIFY(!askedAgain);
        QVERIFY(!state->isRevoking(prefix));
        QTEST(lastMessage(), "message");
        QCOMPARE(state->rows()->count(), rowsLeft);
        // After a successful revoke row 0 is the next entry, which must not have inherited the
        // spinner.
        QVERIFY(!state->rows()->valueAt(0, QStringLiteral("revoking")).toBool());
    }

    // The command has to outlive the screen that sent it: the list is destroyed between the
    // sending and the answer, and the success message must still come.
    void aRevokeIsToldAfterTheListClosed()
    {
        auto state = openList(0);
        *m_fixture.drainHeld = true;
        state->revokePressed(0);
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        DialogHost::instance()->answerConfirm(true);
        // The radio has taken the command; the node's answer waits in the radio's queue until the list is gone.
        QTRY_VERIFY(sent(0) == QStringList{"setperm b1b2b3b4b5b6 0"} && !m_fixture.link->exchangeBusy());
        state.reset();
        m_fixture.releaseDrain();
        QTRY_COMPARE(m_messages, QStringList{"success|Success|Permissions have been updated!"});
    }

    // The value holds the role in its low two bits, the low alerts as 64 and the high alerts as
    // 128. Admin with both is 3 + 64 + 128 = 195, and read only with low alerts is 1 + 64 = 65.
    // The repeater starts at 2 + 128 = 130 and goes to role 3, so 131 shows that its alert bit was
    // kept.
    void saveValues_data()
    {
        QTest::addColumn<int>("nodeIndex");
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("lo");
        QTest::addColumn<bool>("hi");
        QTest::addColumn<bool>("alertsShown");
        QTest::addColumn<int>("value");
        QTest::newRow("sensor admin with both alerts") << 1 << 1 << 3 << true << true << true << 195;
        QTest::newRow("sensor read only, low alerts") << 1 << 1 << 1 << true << false << true << 65;
        QTest::newRow("repeater keeps the present alert bits") << 0 << (2 | 128) << 3 << false << true << false << 131;
    }
    void saveValues()
    {
        QFETCH(int, nodeIndex);
        QFETCH(int, present);
        QFETCH(int, role);
        QFETCH(bool, lo);
        QFETCH(bool, hi);
        QFETCH(int, value);
        // Replaces the three entries with one, so the row to edit is at index 0.
        node(nodeIndex).accessList = entry(m_aliceKey, present);
        auto state = openList(nodeIndex);
        state->editPressed(0);
        auto screen = pushedAddUser();
        QVERIFY(screen);
        QTEST(screen->showAlerts(), "alertsShown");
        QCOMPARE(screen->role(), present & 3);
        QCOMPARE(screen->alertsHi(), bool(present & 128));
        screen->setRole(role);
        // For the repeater the alerts are not shown and so not set here; the bits in the saved
        // value have to come from the entry itself.
        if (screen->showAlerts()) {
            screen->setAlertsLo(lo);
            screen->setAlertsHi(hi);
        }
        await(screen->save());
        QCOMPARE(sent(nodeIndex), QStringList{"setperm " + HexUtil::bytesToHex(m_aliceKey) + " " + QString::number(value)});
        QCOMPARE(lastMessage(), QStringLiteral("success|Success|Permissions have been updated!"));
    }

    void anyReplyClosesAndListsTheNewRole_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << "OK" << "success|Success|Permissions have been updated!";
        QTest::newRow("refused") << "Error" << "error|Error|Error";
    }
    // A refusal is treated like an acceptance in all but the message: the screen closes and the
    // list shows the role that was chosen.
    void anyReplyClosesAndListsTheNewRole()
    {
        QFETCH(QString, reply);
        node(0).cli = [reply](FakeRadio::RemoteNode &n, const QString &c) {
            return c.startsWith(QLatin1String("setperm ")) ? reply : FakeRadio::stockRemoteCli(n, c);
        };
        auto state = openList(0);
        QCOMPARE(rowTexts(state.get()).first(), QStringLiteral("alice \U0001F98A|1|<b1b2b3b4b5b6...> Access: Read/Write|edit"));
        state->editPressed(0);
        auto screen = pushedAddUser();
        QVERIFY(screen);
        screen->setRole(3);
        QSignalSpy pops(NavigationHost::instance(), &NavigationHost::popRequested);
        // The task runs until it first has to wait and then returns here, so the next line presses
        // Save while the first command is still out. One command sent and one pop show that the
        // second press did nothing.
        QCoro::Task<> saving = screen->save();
        screen->savePressed();   // a second tap while the first is out
        await(std::move(saving));
        QCOMPARE(sent(0), QStringList{"setperm " + HexUtil::bytesToHex(m_aliceKey) + " 3"});
        QTEST(lastMessage(), "message");
        QCOMPARE(pops.size(), 1);
        // Listed under the same key: replaced, not doubled.
        QTRY_COMPARE(rowTexts(state.get()).first(), QStringLiteral("alice \U0001F98A|1|<b1b2b3b4b5b6...> Access: Admin|edit"));
        QCOMPARE(state->rows()->count(), 3);
    }

    void aSaveWithoutAnyReplyStaysOpen()
    {
        auto state = openList(0);
        // Set after the list has loaded, so it is the save that goes unanswered and not the first
        // request.
        node(0).silent = true;
        m_fixture.radio->suggestedTimeoutMillis = 100;
        Clock::setTimeoutScale(0.01);
        state->editPressed(0);
        auto screen = pushedAddUser();
        QVERIFY(screen);
        QSignalSpy pops(NavigationHost::instance(), &NavigationHost::popRequested);
        await(screen->save());
        QCOMPARE(lastMessage(), QStringLiteral("error|Error|timeout"));
        // With no reply at all the screen stays open and is no longer busy, unlike after a
        // refusal, so the user can try again.
        QVERIFY(!screen->saving());
        QCOMPARE(pops.size(), 0);
    }

    // Adding begins at the contact selector; the add-user screen is not pushed straight away.
    void addingPicksOnlyChatContacts()
    {
        auto state = openList(0);
        state->addPressed();
        QTRY_COMPARE(m_pushes->size(), 1);
        QCOMPARE(m_pushes->last().at(2).toString(), QStringLiteral("/ContactSelectorBottomSheet"));
    }
};

QTEST_MAIN(AccessControlTest)
#include "tst_access_control.moc"
