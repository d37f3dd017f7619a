/*
 * Drives the path editor and the contact selector through their state objects, without QML, over a
 * fake radio and a real database. A test usually opens a state through a helper, which waits for
 * the first asynchronous database read, then changes it by calls and checks its text, its rows,
 * the dialog, the stored contact or the radio's copy. Editor and selector meet in one test, where
 * a ticket in the pushed route's properties links the two. The contacts put on the radio in the
 * setup are the shared fixture, so their names, types and key bytes decide most expected lists.
 */
#include "in_process_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/contacts/contact_selector_state.h"
#include "ui/screens/contacts/set_contact_path_screen_state.h"

#include <QSignalSpy>

#include <memory>

namespace {
// Builds a contact as the radio would report it, with no out path: the length is -1, which the
// editor shows as an empty field just as it does a length of 0. The path buffer still has its full
// fixed size, because the length and not the buffer says how many bytes count.
ContactResponse record(const QByteArray &key, int type, const QString &name)
{
    ContactResponse c;
    c.publicKey = key;
    c.type = type;
    c.outPathLen = -1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    c.lastAdvert = c.lastMod = 1767225600;
    return c;
}

/** A key whose first byte is `first`, told apart from others of that byte by `tail`. */
QByteArray keyOf(quint8 first, char tail) { return char(first) + QByteArray(31, tail); }

// Gives the name a user would see, so a custom name hides the advertised one. The expected lists
// in the tests therefore follow a rename.
QStringList names(const QList<Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out << c.customName.value_or(c.advName);
    return out;
}

// Collects one field from every hop row, in row order. A misspelt field name gives empty strings
// rather than an error, because a missing map key yields an invalid QVariant.
QStringList hopTexts(const SetContactPathScreenState &state, const char *field)
{
    QStringList out;
    for (const QVariant &hop : state.hops())
        out << hop.toMap().value(QString::fromLatin1(field)).toString();
    return out;
}
} // namespace

/**
 * The path editor and the contact selector it picks repeaters from, against an in-process fake
 * radio and a real database: the path text and its rows, the save and what reaches the radio, and
 * the selector's filters, order, search and choice.
 */
class ContactPathTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_fake;
    // Borrowed from m_fake, which owns the radio. It must be cleared whenever m_fake is reset.
    FakeRadio *m_radio = nullptr;

    const QByteArray alice = keyOf(0x21, 'a');

    // The contacts are chosen for their collisions: Hilltop and Ridge share the first byte 0x7e,
    // and types 3 and 4 are there to be left out of repeater lookups. Alice must stay first, since
    // one test replaces her through contacts.first(). The contacts are in place before install(),
    // so whatever reads the radio from then on finds them.
    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        UiPrompts::install();
        m_fake = std::make_unique<InProcessRadio>();
        m_radio = m_fake->radio.get();
        m_radio->contacts = {record(alice, 1, QStringLiteral("Alice")),
                             record(keyOf(0x7e, 'x'), 2, QStringLiteral("Hilltop")),
                             record(keyOf(0x7e, 'y'), 2, QStringLiteral("Ridge")),
                             record(keyOf(0x05, 'z'), 2, QStringLiteral("Harbour")),
                             record(keyOf(0x33, 'r'), 3, QStringLiteral("Clubhouse")),
                             record(keyOf(0xa1, 's'), 4, QStringLiteral("Weather"))};
        m_fake->install();
    }

    void tearDown() override
    {
        // The opener is static and outlives a test. One test installs a lambda that holds a
        // reference to a local list, so leaving it set would let a later hop press write to a dead
        // object.
        SetContactPathScreen::setKnownRepeatersOpener({});
        UiPrompts::uninstall();
        m_fake->uninstall();
        m_fake.reset();
        m_radio = nullptr;
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
    }

    Database &db() { return *DatabaseManager::database(); }
    // Dereferences the lookup's result unchecked, so the key must be stored. A test that deletes a
    // contact has to take its copy first.
    Contact stored(const QByteArray &key) { return *await(db().getContact(key)); }

    /** The editor for the stored contact, its rows built. */
    std::unique_ptr<SetContactPathScreenState> openEditor(const Contact &contact)
    {
        auto state = std::make_unique<SetContactPathScreenState>();
        // The spy is connected before setContact so that no signal can be missed, however early
        // the rows are built.
        QSignalSpy built(state.get(), &SetContactPathScreenState::hopsChanged);
        state->setContact(contact);
        // The QTRY macros leave the enclosing function with a plain return on failure, which does
        // not compile in a function that returns a value. The lambda gives them a void function to
        // leave; after a failure the state is still returned, with the failure recorded.
        [&] { QTRY_VERIFY(built.size() >= 1); }();
        return state;
    }
    /** Sets the text and waits until its rows are built. */
    static void typeAndWait(SetContactPathScreenState &state, const QString &text)
    {
        // A fresh spy for each call makes the count start at zero, so exactly one rebuild is
        // expected per text. Use this only when the rows matter: pathText() and save() are checked
        // elsewhere without waiting for them.
        QSignalSpy built(&state, &SetContactPathScreenState::hopsChanged);
        state.setPathText(text);
        QTRY_COMPARE(built.size(), 1);
    }
    // Counts the contact writes that the fake radio received, whether or not it accepted them.
    // This is how tests tell a save refused by the app from one refused by the radio.
    int contactWrites() const { return m_fake->commandsOf(Constants::commandCodes.addUpdateContact); }
    const ContactResponse &onRadio(const QByteArray &key) const { return m_fake->onRadio(key); }
    // The request of the repeater picker: types 2 and 3 may be listed, but only type 2 is shown
    // until the filter for 3 is switched on. Both pointers are optional and are kept by the
    // callback, so what they point to must outlive the selector.
    ContactSelectorRequest repeaterRequest(QList<Contact> *chosen = nullptr, int *calls = nullptr)
    {
        ContactSelectorRequest request;
        request.title = QStringLiteral("Select Repeaters");
        request.multiSelect = true;
        request.allowedTypes = {2, 3};
        request.initiallyShownTypes = {2};
        request.emptyTitle = QStringLiteral("No Repeaters");
        request.emptyMessage = QStringLiteral("You haven't received any Repeater adverts.");
        request.onContactsSelected = [chosen, calls](const QList<Contact> &contacts) {
            if (chosen)
                *chosen = contacts;
            if (calls)
                ++*calls;
        };
        return request;
    }
    // The request has to be set before componentComplete(), which starts the reading of contacts.
    // Waiting for the first listChanged means that callers see a loaded list and not the empty one
    // from before the read.
    std::unique_ptr<ContactSelectorState> openSelector(ContactSelectorRequest request)
    {
        auto state = std::make_unique<ContactSelectorState>();
        state->setRequest(std::move(request));
        QSignalSpy delivered(state.get(), &ContactSelectorState::listChanged);
        state->componentComplete();
        [&] { QTRY_VERIFY(!delivered.isEmpty()); }();
        return state;
    }

private Q_SLOTS:
    // The path text

    void pathTextsDecodeWhereverTheCommasAre_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("hops");
        QTest::newRow("commas between hops") << "a1,b2,c3" << QByteArray::fromHex("a1b2c3");
        QTest::newRow("no commas") << "a1b2c3" << QByteArray::fromHex("a1b2c3");
        QTest::newRow("commas anywhere") << ",a,1b2,,c3," << QByteArray::fromHex("a1b2c3");
        QTest::newRow("capitals") << "A1,b2,C3" << QByteArray::fromHex("a1b2c3");
        QTest::newRow("empty: a direct path") << "" << QByteArray();
        QTest::newRow("only commas") << ",," << QByteArray();
    }
    void pathTextsDecodeWhereverTheCommasAre()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, hops);
        QCOMPARE(SetContactPathScreen::decodePath(text), hops);
    }

    // An empty failure column means that only the exception type is checked, not its wording. In
    // "a1,b" three digits remain once the comma is gone, hence the complaint about an even length.
    void textThatIsNotHexIsNoPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a half hop") << "a1,b" << "Invalid input length, must be even.";
        QTest::newRow("not a digit") << "a1,zz" << "";
        QTest::newRow("a space") << "a1, b2" << "";
    }
    void textThatIsNotHexIsNoPath()
    {
        QFETCH(QString, text);
        QFETCH(QString, failure);
        try {
            SetContactPathScreen::decodePath(text);
            // Reached only if decodePath did not throw. Any exception other than FormatError is
            // not caught here, so it cannot pass for the expected refusal.
            QFAIL("decoded");
        } catch (const FormatError &e) {
            if (!failure.isEmpty())
                QCOMPARE(e.text(), failure);
        }
    }

    // Zero takes the plural; only a count of one drops the "s".
    void knownRepeaterCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "0 known repeaters";
        QTest::newRow("one") << 1 << "1 known repeater";
        QTest::newRow("two") << 2 << "2 known repeaters";
    }
    void knownRepeaterCounts()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(SetContactPathScreen::knownRepeatersText(count), text);
    }

    // The editor's field and rows

    void theFieldStartsFromTheOutPath_data()
    {
        QTest::addColumn<int>("outPathLen");
        QTest::addColumn<QByteArray>("outPath");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::newRow("two hops") << 2 << QByteArray::fromHex("1fa0ff") << "1f,a0" << 2;
        QTest::newRow("direct") << 0 << QByteArray::fromHex("1fa0") << "" << 0;
        QTest::newRow("flood") << -1 << QByteArray::fromHex("1fa0") << "" << 0;
    }
    void theFieldStartsFromTheOutPath()
    {
        QFETCH(int, outPathLen);
        QFETCH(QByteArray, outPath);
        QFETCH(QString, text);
        QFETCH(int, rows);
        Contact contact = stored(alice);
        contact.outPathLen = outPathLen;
        // Pads the path with zeros to 64 bytes, the size of a full path, so the editor cannot
        // infer the hop count from the size of the buffer. Only this copy is changed; the stored
        // contact stays as it was.
        contact.outPath = outPath + QByteArray(64 - outPath.size(), '\0');
        auto editor = openEditor(contact);
        QCOMPARE(editor->pathText(), text);
        QCOMPARE(editor->hops().size(), rows);
        QCOMPARE(editor->displayName(), QStringLiteral("Alice"));
    }

    // A hop is one byte and is matched with the first byte of each stored repeater's key. 7e fits
    // two repeaters, so the row takes the first one's name as its title, counts both, and keeps
    // both as candidates.
    void rowsNameTheStoredRepeatersOfEachHop()
    {
        auto editor = openEditor(stored(alice));
        // 0x33 is a room server and 0xa1 a sensor: neither is a known repeater.
        typeAndWait(*editor, QStringLiteral("7e,05,33,a1"));
        QCOMPARE(hopTexts(*editor, "hopHex"), (QStringList{"7e", "05", "33", "a1"}));
        QCOMPARE(hopTexts(*editor, "title"),
                 (QStringList{"Hilltop", "Harbour", "<Unknown Repeater>", "<Unknown Repeater>"}));
        QCOMPARE(hopTexts(*editor, "subtitle"), (QStringList{"2 known repeaters", "1 known repeater",
                                                             "0 known repeaters", "0 known repeaters"}));
        QCOMPARE(names(editor->candidates().at(0)), (QStringList{"Hilltop", "Ridge"}));
    }

    void aHopRowHandsItsCandidatesToTheKnownRepeatersSheet()
    {
        QList<Contact> shown;
        SetContactPathScreen::setKnownRepeatersOpener([&shown](const QList<Contact> &c) { shown = c; });
        auto editor = openEditor(stored(alice));
        typeAndWait(*editor, QStringLiteral("05,7e"));
        // Index 1 is the second hop, 7e, which has two candidates. Pressing it must pass on that
        // row's list and not the single match of row 0.
        editor->hopPressed(1);
        QCOMPARE(names(shown), (QStringList{"Hilltop", "Ridge"}));
    }

    // An odd number of digits clears the rows instead of keeping those of the complete hops:
    // "7e,0" gives none, not one. The change is still signalled, which typeAndWait depends on.
    void halfAHopShowsNoRowsUntilItsSecondDigit()
    {
        auto editor = openEditor(stored(alice));
        typeAndWait(*editor, QStringLiteral("7e"));
        QCOMPARE(editor->hops().size(), 1);
        typeAndWait(*editor, QStringLiteral("7e,0"));
        QCOMPARE(editor->hops().size(), 0);
        typeAndWait(*editor, QStringLiteral("7e,05"));
        QCOMPARE(editor->hops().size(), 2);
    }

    void onlyTheLatestTextsRowsAreKept()
    {
        auto editor = openEditor(stored(alice));
        // Created after the editor has built its first rows, so that build is not counted. The two
        // texts are then set without returning to the event loop, which makes the second overtake
        // the first one's read.
        QSignalSpy built(editor.get(), &SetContactPathScreenState::hopsChanged);
        editor->setPathText(QStringLiteral("7e"));
        editor->setPathText(QStringLiteral("05,33"));
        QTRY_COMPARE(built.size(), 1);
        // Both reads have finished once a later one has: the earlier rebuild brought nothing.
        await(db().getContacts());
        QCOMPARE(built.size(), 1);
        QCOMPARE(hopTexts(*editor, "hopHex"), (QStringList{"05", "33"}));
    }

    // Removal decodes the text, drops one byte and joins the rest again with commas, so "a1b2,,c3"
    // without hop 0 becomes "b2,c3". If the text does not decode, or the index is not below the
    // hop count (2 of two hops), the text stays exactly as typed.
    void removingAHopRewritesTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("after");
        QTest::newRow("the middle") << "a1,b2,c3" << 1 << "a1,c3";
        QTest::newRow("the first, commas tidied") << "a1b2,,c3" << 0 << "b2,c3";
        QTest::newRow("the only one") << "a1" << 0 << "";
        QTest::newRow("text that is not hex stays") << "a1,b2,c" << 0 << "a1,b2,c";
        QTest::newRow("past the end") << "a1,b2" << 2 << "a1,b2";
    }
    void removingAHopRewritesTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QString, after);
        auto editor = openEditor(stored(alice));
        typeAndWait(*editor, text);
        editor->removeHop(index);
        QCOMPARE(editor->pathText(), after);
    }

    // Each repeater adds the first byte of its key, in the order given and after what is already
    // there. The text changes at once, so there are no rows to wait for. An empty pick must add
    // neither a hop nor a stray comma.
    void pickedRepeatersAppendTheirFirstBytes()
    {
        auto editor = openEditor(stored(alice));
        editor->appendRepeaters({stored(keyOf(0x7e, 'x')), stored(keyOf(0x05, 'z'))});
        QCOMPARE(editor->pathText(), QStringLiteral("7e,05"));
        editor->appendRepeaters({stored(keyOf(0x33, 'r'))});
        QCOMPARE(editor->pathText(), QStringLiteral("7e,05,33"));
        editor->appendRepeaters({});
        QCOMPARE(editor->pathText(), QStringLiteral("7e,05,33"));
    }

    void thePlusButtonPicksRepeatersInTheSelector()
    {
        auto editor = openEditor(stored(alice));
        const QString below = NavigationHost::instance()->topRoute();
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        editor->addPressed();
        QTRY_COMPARE(pushed.size(), 1);
        QCOMPARE(NavigationHost::instance()->topRoute(), ContactSelectorBottomSheet::routeName());
        auto selector = std::make_unique<ContactSelectorState>();
        // The request holds a callback, so the route carries a number in its place. The selector
        // made here plays the part of the sheet: the ticket from the pushed properties leads it to
        // the editor's request.
        selector->setRequestTicket(pushed.first().at(1).toMap().value(QStringLiteral("requestTicket")).toInt());
        QSignalSpy delivered(selector.get(), &ContactSelectorState::listChanged);
        selector->componentComplete();
        // Until the contacts are read its empty list is no empty state.
        QVERIFY(!selector->loaded());
        QTRY_VERIFY(!delivered.isEmpty());
        QVERIFY(selector->loaded());
        QCOMPARE(selector->title(), QStringLiteral("Select Repeaters"));
        QVERIFY(selector->multiSelect());
        QCOMPARE(selector->emptyTitle(), QStringLiteral("No Repeaters"));
        QCOMPARE(names(selector->shown()), (QStringList{"Harbour", "Hilltop", "Ridge"}));
        // Ridge is ticked before Harbour although Harbour is listed first, so "7e,05" shows that
        // the path follows the ticking order. The order of hops is part of a path's meaning, and
        // sorting the picks would change the route.
        selector->rowTapped(HexUtil::bytesToHex(keyOf(0x7e, 'y')));
        selector->rowTapped(HexUtil::bytesToHex(keyOf(0x05, 'z')));
        selector->confirm();
        QCOMPARE(NavigationHost::instance()->topRoute(), below);
        QCOMPARE(editor->pathText(), QStringLiteral("7e,05"));
    }

    // Saving

    void aSavedPathReachesTheRadioAndTheStore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("outPathLen");
        QTest::addColumn<QByteArray>("outPath");
        QTest::addColumn<QString>("hopsAway");
        QTest::newRow("one hop") << "1f" << 1 << QByteArray::fromHex("1f") << "1 Hop";
        QTest::newRow("two hops, capitals") << "7E,05" << 2 << QByteArray::fromHex("7e05") << "2 Hops";
        QTest::newRow("empty: direct") << "" << 0 << QByteArray() << "Direct";
        QTest::newRow("64 hops, the most") << QString(128, QLatin1Char('a')) << 64 << QByteArray(64, '\xaa') << "64 Hops";
    }
    void aSavedPathReachesTheRadioAndTheStore()
    {
        QFETCH(QString, text);
        QFETCH(int, outPathLen);
        QFETCH(QByteArray, outPath);
        auto editor = openEditor(stored(alice));
        // No wait for the rows: the save must use the current text, even when its rows are not
        // built yet.
        editor->setPathText(text);
        await(editor->save());
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Path has been set!"));
        QCOMPARE(onRadio(alice).outPathLen, outPathLen);
        // Only the first outPathLen bytes are compared, since what follows them in the buffer is
        // not part of the path.
        QCOMPARE(onRadio(alice).outPath.left(outPathLen), outPath);
        // The re-sync has stored what the radio now holds.
        const Contact after = stored(alice);
        QCOMPARE(after.outPathLen, qint64(outPathLen));
        QVERIFY(!editor->isSaving());
    }

    // All three refusals must come before anything is sent: no contact write is counted and the
    // radio's copy keeps its length of -1. 130 digits make 65 hops, one over the limit. The typed
    // text has to survive, so the user can correct it or try again.
    void aRefusedPathWritesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        QTest::newRow("half a hop") << "a1,b" << true << "Invalid input length, must be even.";
        QTest::newRow("65 hops") << QString(130, QLatin1Char('b')) << true << "Exception: Path too long. 65/64";
        QTest::newRow("no radio") << "a1" << false << "Device is not connected";
    }
    void aRefusedPathWritesNothing()
    {
        QFETCH(QString, text);
        QFETCH(bool, connected);
        QFETCH(QString, message);
        auto editor = openEditor(stored(alice));
        editor->setPathText(text);
        if (!connected)
            m_fake->managers.connections->setCurrentConnection(nullptr);
        await(editor->save());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(DialogHost::instance()->messageText(), message);
        QCOMPARE(contactWrites(), 0);
        QCOMPARE(onRadio(alice).outPathLen, -1);
        QCOMPARE(editor->pathText(), text);
        QVERIFY(!editor->isSaving());
    }

    void theRadiosRefusalIsShownInItsWords()
    {
        // The write does reach the radio here and is answered with error 1, unlike the refusals
        // above. The dialog must show the text for that error, and the saving flag must be cleared
        // so that another try is possible.
        m_radio->failingCommands.insert(Constants::commandCodes.addUpdateContact, 1);
        auto editor = openEditor(stored(alice));
        editor->setPathText(QStringLiteral("1f"));
        await(editor->save());
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Unsupported Command - Please update your companion firmware."));
        QVERIFY(!editor->isSaving());
    }

    void whatArrivedWhileTheEditorWasOpenSurvivesTheSave()
    {
        auto editor = openEditor(stored(alice));
        // An advert with a new name and position and a favourite mark, stored after the editor opened.
        ContactResponse changed = record(alice, 1, QStringLiteral("Alice Renamed"));
        changed.flags = 1;
        changed.advLat = -36848461;
        changed.advLon = 174763336;
        changed.lastAdvert = changed.lastMod = 1767229200;
        // The radio and the database both get the new record while the editor still holds the old
        // one. A save that wrote back the contact it was opened with would undo the name, flags
        // and position; only the path may come from the editor.
        m_radio->contacts.first() = changed;
        await(db().upsertContact(changed));
        editor->setPathText(QStringLiteral("7e"));
        await(editor->save());
        const ContactResponse &written = onRadio(alice);
        QCOMPARE(written.advName, QStringLiteral("Alice Renamed"));
        QCOMPARE(written.flags, 1);
        QCOMPARE(written.advLat, -36848461);
        QCOMPARE(written.lastAdvert, 1767229200u);
        QCOMPARE(written.outPathLen, 1);
        QCOMPARE(stored(alice).advName, QStringLiteral("Alice Renamed"));
    }

    // With no stored row to read, the save falls back on the contact given to the editor. The
    // radio still calls her "Alice" and the database has nothing, so the changed name can only
    // have come from that copy.
    void aContactNotStoredIsWrittenAsOpened()
    {
        Contact opened = stored(alice);
        await(db().deleteContactByPublicKey(alice));
        opened.advName = QStringLiteral("Alice As Opened");
        auto editor = openEditor(opened);
        editor->setPathText(QStringLiteral("05"));
        await(editor->save());
        QCOMPARE(onRadio(alice).advName, QStringLiteral("Alice As Opened"));
        QCOMPARE(onRadio(alice).outPathLen, 1);
    }

    void aSecondSaveDuringASaveDoesNothing()
    {
        // The fake takes the write but gives no answer, which holds the first save open for as
        // long as the test needs. savePressed() is used because awaiting save() here would block
        // before the second press.
        m_radio->silentCommands.insert(Constants::commandCodes.addUpdateContact);
        auto editor = openEditor(stored(alice));
        editor->setPathText(QStringLiteral("1f"));
        editor->savePressed();
        // The second press must wait until the first write has reached the radio. A count that is
        // still 1 at the end then shows that the second press sent nothing.
        QTRY_COMPARE(contactWrites(), 1);
        QVERIFY(editor->isSaving());
        editor->savePressed();
        // The held first save is refused only now; the second never wrote.
        m_fake->link->inject(hex("01 01"));
        QTRY_VERIFY(!editor->isSaving());
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Unsupported Command - Please update your companion firmware."));
        QCOMPARE(contactWrites(), 1);
    }

    // The selector

    void theRepeaterSelectorOffersOnlyItsTypes()
    {
        auto selector = openSelector(repeaterRequest());
        QCOMPARE(selector->filterEntries().size(), 2);
        QCOMPARE(selector->filterEntries().at(0).toMap().value("label").toString(), QStringLiteral("Repeaters"));
        QVERIFY(selector->filterEntries().at(0).toMap().value("checked").toBool());
        QCOMPARE(selector->filterEntries().at(1).toMap().value("label").toString(), QStringLiteral("Room Servers"));
        QVERIFY(!selector->filterEntries().at(1).toMap().value("checked").toBool());
        QCOMPARE(names(selector->shown()), (QStringList{"Harbour", "Hilltop", "Ridge"}));
        // toggleFilter takes a contact type, not a position in the entries: 3 is the room servers,
        // which stand at index 1. Each call flips one type, so switching 2 off afterwards leaves
        // only the Clubhouse.
        selector->toggleFilter(3);
        QCOMPARE(names(selector->shown()), (QStringList{"Clubhouse", "Harbour", "Hilltop", "Ridge"}));
        selector->toggleFilter(2);
        QCOMPARE(names(selector->shown()), (QStringList{"Clubhouse"}));
    }

    // Type 4 is left out even when the request allows and shows it. Four allowed types give three
    // filter entries, and five of the six contacts are listed.
    void sensorsAreNeverListed()
    {
        ContactSelectorRequest request = repeaterRequest();
        request.allowedTypes = {1, 2, 3, 4};
        request.initiallyShownTypes = {1, 2, 3, 4};
        auto selector = openSelector(std::move(request));
        QCOMPARE(selector->filterEntries().size(), 3);
        QVERIFY(!names(selector->shown()).contains(QStringLiteral("Weather")));
        QCOMPARE(selector->shown().size(), 5);
    }

    // The order compares lower-cased UTF-16 values and not a locale's alphabet. "eve" comes before
    // "Zed" only because Z is lowered first (e is 0x65, z 0x7a, but Z 0x5a), and "éclair" comes
    // last because é is 0xe9. A locale-aware comparison would put it next to "eve".
    void namesSortLowerCasedByCodeUnit_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("case ignored") << QStringList{"bob", "Alice"} << QStringList{"Alice", "bob"};
        QTest::newRow("accents after z") << QStringList{"\u00e9clair", "Zed", "eve"}
                                         << QStringList{"eve", "Zed", "\u00e9clair"};
        QTest::newRow("digits before letters") << QStringList{"b", "2nd", "A"} << QStringList{"2nd", "A", "b"};
    }
    void namesSortLowerCasedByCodeUnit()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        QList<Contact> rows;
        for (int i = 0; i < names.size(); ++i) {
            Contact c;
            c.publicKey = keyOf(0x40 + i, 'q');
            c.type = 2;
            c.advName = names.at(i);
            rows << c;
        }
        // The leading :: is needed because the fetched column is also called names and hides the
        // helper.
        QCOMPARE(::names(ContactSelectorState::allowedAndSorted(rows, {2})), sorted);
    }

    // Renaming Ridge moves it from last to first, and the search then knows it only by its custom
    // name: "ridge" finds nothing. The search ignores case, as "AARD" shows.
    void aCustomNameIsWhatSortsAndMatches()
    {
        await(db().renameContact(QStringLiteral("Aardvark"), keyOf(0x7e, 'y')));
        auto selector = openSelector(repeaterRequest());
        QCOMPARE(names(selector->shown()), (QStringList{"Aardvark", "Harbour", "Hilltop"}));
        selector->setSearchText(QStringLiteral("AARD"));
        QCOMPARE(names(selector->shown()), (QStringList{"Aardvark"}));
        selector->setSearchText(QStringLiteral("ridge"));
        QVERIFY(selector->shown().isEmpty());
    }

    // The key searches rest on the tails given in the setup: 'x' is 0x78 and 'y' is 0x79, so the
    // two keys begin 7e78 and 7e79. Changing a tail or a first byte there changes these results.
    void searchFindsANameOrAPartOfTheKey_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("part of a name") << "ill" << QStringList{"Hilltop"};
        QTest::newRow("key hex") << "7e78" << QStringList{"Hilltop"};
        QTest::newRow("key hex in capitals") << "7E79" << QStringList{"Ridge"};
        QTest::newRow("a byte shared by two") << "7e" << QStringList{"Hilltop", "Ridge"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void searchFindsANameOrAPartOfTheKey()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        auto selector = openSelector(repeaterRequest());
        selector->setSearchText(search);
        QCOMPARE(names(selector->shown()), shown);
    }

    void theEmptyStateSaysWhyTheListIsEmpty()
    {
        await(db().deleteContactByPublicKey(keyOf(0x7e, 'x')));
        await(db().deleteContactByPublicKey(keyOf(0x7e, 'y')));
        await(db().deleteContactByPublicKey(keyOf(0x05, 'z')));
        auto selector = openSelector(repeaterRequest());
        QVERIFY(selector->shown().isEmpty());
        QVERIFY(!selector->emptyIsSearch());
        QCOMPARE(selector->emptyTitle(), QStringLiteral("No Repeaters"));
        QCOMPARE(selector->emptyMessage(), QStringLiteral("You haven't received any Repeater adverts."));
        // Switching on type 3 brings in the Clubhouse, so the search is now the only reason for an
        // empty list and the wording must change. Clearing the search brings the row back.
        selector->toggleFilter(3);
        selector->setSearchText(QStringLiteral("pool"));
        QCOMPARE(selector->emptyTitle(), QStringLiteral("No Results"));
        QCOMPARE(selector->emptyMessage(), QStringLiteral("Nothing matches your search query."));
        selector->setSearchText(QString());
        QCOMPARE(names(selector->shown()), (QStringList{"Clubhouse"}));
    }

    // Hilltop is ticked second and unticked last, which leaves Ridge and Harbour in the order they
    // were ticked and not in list order. Nothing is handed over until confirm(), and then just
    // once.
    void theChoiceKeepsTickingOrder()
    {
        QList<Contact> chosen{Contact{}};
        int calls = 0;
        auto selector = openSelector(repeaterRequest(&chosen, &calls));
        const QString ridge = HexUtil::bytesToHex(keyOf(0x7e, 'y'));
        const QString harbour = HexUtil::bytesToHex(keyOf(0x05, 'z'));
        const QString hilltop = HexUtil::bytesToHex(keyOf(0x7e, 'x'));
        QSignalSpy rebuilt(selector.get(), &ContactSelectorState::listChanged);
        selector->rowTapped(ridge);
        QCOMPARE(selector->chosenKeys(), QStringList{ridge});
        selector->rowTapped(hilltop);
        selector->rowTapped(harbour);
        selector->rowTapped(hilltop);
        QCOMPARE(calls, 0);
        // Ticks leave the rows as they are, so the list keeps its scroll place.
        QCOMPARE(rebuilt.size(), 0);
        selector->confirm();
        QCOMPARE(calls, 1);
        QCOMPARE(names(chosen), (QStringList{"Ridge", "Harbour"}));
    }

    void confirmingNothingGivesAnEmptyListAndClosingGivesNothing()
    {
        // Starts with one blank contact, so an empty list afterwards proves that the callback ran
        // and delivered an empty choice. A list that was empty from the start would look the same
        // if nothing had been delivered.
        QList<Contact> chosen{Contact{}};
        int calls = 0;
        auto confirmed = openSelector(repeaterRequest(&chosen, &calls));
        confirmed->confirm();
        QCOMPARE(calls, 1);
        QVERIFY(chosen.isEmpty());
        auto closed = openSelector(repeaterRequest(&chosen, &calls));
        closed->rowTapped(HexUtil::bytesToHex(keyOf(0x7e, 'y')));
        closed->closePressed();
        QCOMPARE(calls, 1);
    }

    // Ticks are held by key and resolved against the current rows. A rename therefore shows in the
    // choice without losing its place, while a deleted contact drops out of it, and confirm()
    // hands over Ridge Top alone.
    void aChosenContactFollowsItsRowByKey()
    {
        QList<Contact> chosen;
        auto selector = openSelector(repeaterRequest(&chosen));
        selector->rowTapped(HexUtil::bytesToHex(keyOf(0x7e, 'y')));
        selector->rowTapped(HexUtil::bytesToHex(keyOf(0x05, 'z')));
        QSignalSpy delivered(selector.get(), &ContactSelectorState::listChanged);
        await(db().renameContact(QStringLiteral("Ridge Top"), keyOf(0x7e, 'y')));
        QTRY_VERIFY(!delivered.isEmpty());
        QCOMPARE(names(selector->shown()), (QStringList{"Harbour", "Hilltop", "Ridge Top"}));
        QCOMPARE(names(selector->chosen()), (QStringList{"Ridge Top", "Harbour"}));
        // The spy still holds the signal from the rename. Without clearing it, the next wait would
        // pass at once, before the deletion has reached the selector.
        delivered.clear();
        await(db().deleteContactByPublicKey(keyOf(0x05, 'z')));
        QTRY_VERIFY(!delivered.isEmpty());
        selector->confirm();
        QCOMPARE(names(chosen), (QStringList{"Ridge Top"}));
    }

    void singleModeHandsOverTheContactAfterClosing()
    {
        const QString below = NavigationHost::instance()->topRoute();
        // Pushes a route for the selector to close, since a bare state object has none of its own.
        // The probe watches the push's task, which must finish once that route is popped.
        auto pushed = probe(NavigationHost::instance()->push(QUrl(), {}, ContactSelectorBottomSheet::routeName()));
        QString routeAtCallback;
        QList<Contact> picked;
        ContactSelectorRequest request;
        request.title = QStringLiteral("Select Contact");
        request.allowedTypes = {1};
        request.initiallyShownTypes = {1};
        request.onContactSelected = [&](const Contact &c) {
            // Records the top route at the moment of the callback. It must already be the one
            // below, so that a callback which opens another page does not have it closed in the
            // selector's place.
            routeAtCallback = NavigationHost::instance()->topRoute();
            picked << c;
        };
        auto selector = openSelector(std::move(request));
        QCOMPARE(names(selector->shown()), (QStringList{"Alice"}));
        selector->rowTapped(HexUtil::bytesToHex(alice));
        QCOMPARE(names(picked), (QStringList{"Alice"}));
        QCOMPARE(routeAtCallback, below);
        QTRY_VERIFY(pushed->done);
    }
};

// QTEST_MAIN supplies main() and runs the private slots as tests, pairing each with its _data slot
// by name. The moc include has to follow because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(ContactPathTest)
#include "tst_contact_path.moc"
