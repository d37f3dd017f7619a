#include "api_stand_in.h"
#include "in_process_radio.h"
#include "test_base.h"
#include "test_certificate.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/utils/clock.h"
#include "services/api/api.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/map/map_view.h"
#include "ui/screens/map/internet_map_screen_state.h"
#include "ui/screens/rows_model.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

// Lets MapNodeParams travel through a QVariant, which the data tables need for their columns of
// that type. It has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(MapNodeParams)

namespace {
// Seconds, while the clock source and the nodes' updated_at work in milliseconds, hence the
// factors of 1000 where it is used.
constexpr qint64 now = 1767225600;

// Builds a full key of 32 bytes as 64 lower-case hex digits: keyHex(0x10) is "10" followed by "11"
// 31 times. The first byte alone tells the nodes of a test apart.
QString keyHex(int first, int fill = 0x11) { return QString::fromLatin1((QByteArray(1, char(first)) + QByteArray(31, char(fill))).toHex()); }

// The default position is a valid one, so a node gets a marker unless a test gives it another
// position or removes a coordinate.
QJsonObject nodeJson(const QString &key, int type, const QString &name, double latitude = -41.0, double longitude = 174.0)
{
    return QJsonObject{{"public_key", key}, {"type", type}, {"name", name}, {"latitude", latitude}, {"longitude", longitude}};
}

QByteArray nodesBody(const QJsonArray &nodes) { return QJsonDocument(QJsonObject{{"nodes", nodes}}).toJson(); }

// Keeps the order of the rows, so comparing the result checks sorting as well as content.
QStringList namesOf(const RowsModel *model)
{
    QStringList names;
    for (const QVariantMap &row : model->rows())
        names << row.value("name").toString();
    return names;
}

// A std::nullopt stands for a parameter the server did not give.
MapNodeParams params(std::optional<double> freq, std::optional<double> bw, std::optional<qint64> sf, std::optional<qint64> cr)
{
    MapNodeParams p;
    p.freq = freq;
    p.bw = bw;
    p.sf = sf;
    p.cr = cr;
    return p;
}
} // namespace

/**
 * The internet map's state against the HTTPS stand-in with canned node lists and an in-process
 * fake radio: which nodes are kept, the filters and their label, the capped results, the uploader
 * lookup, a failed fetch, and the node sheet's actions on the radio, the store and the server.
 */
class InternetMapTest : public TestBase
{
    Q_OBJECT

    TestCertificate m_certificate;
    ApiStandIn m_api;
    // Borrowed from m_api, which owns the server. It is set once install has succeeded and cleared
    // before uninstall.
    HttpsStandIn *m_server = nullptr;
    std::unique_ptr<InProcessRadio> m_fake;
    std::unique_ptr<MapView> m_view;

    void setUp() override
    {
        Clock::setSource([] { return now * 1000; });
        m_certificate = TestCertificate::generate();
        QVERIFY(m_api.install(m_certificate));
        m_server = m_api.server.get();
        BottomSheetHost::setInstance(new BottomSheetHost(this));
        m_fake = std::make_unique<InProcessRadio>();
        m_fake->radio->self.name = QStringLiteral("Base");
        m_fake->install(this);
        m_view = std::make_unique<MapView>();
        m_view->setSize(QSizeF(420, 600));
    }

    // Takes things down roughly in reverse. The screens of the tests are locals and already gone
    // here, so nothing still points to the view when it is deleted.
    void tearDown() override
    {
        m_view.reset();
        m_fake->uninstall();
        m_fake.reset();
        BottomSheetHost::setInstance(nullptr);
        m_server = nullptr;
        m_api.uninstall();
        Clock::setSource({});
    }

    // Replaces the canned answer for the node list. Calling it again, or setting another response
    // for the same target, affects only later fetches.
    void serve(const QJsonArray &nodes) { m_server->setResponse("GET /api/v1/map/nodes", {200, "application/json", nodesBody(nodes), {}}); }

    // Lower-case hex, the form in which the tests put the radio's own key into uploaded_by.
    QString ownHex() const { return QString::fromLatin1(m_fake->radio->self.publicKey.toHex()); }

    /** Opened as the view opens it; returns once the first fetch has ended. */
    std::unique_ptr<InternetMapScreenState> openScreen()
    {
        auto state = std::make_unique<InternetMapScreenState>();
        state->setMap(m_view.get());
        // The spy is attached before componentComplete starts the fetch, so the signal cannot slip
        // by unseen. If it does not come within 10 seconds there is only a warning, and the state
        // is returned all the same for the test's own checks to fail on.
        QSignalSpy loaded(state.get(), &InternetMapScreenState::loaded);
        state->componentComplete();
        if (!loaded.wait(10000))
            qWarning("the node list never came");
        return state;
    }
    /** Opens the sheet of the node at that index of the list. */
    InternetMapNodeSheetState *openSheet(InternetMapScreenState &state, int index)
    {
        state.markerTapped(index);
        if (!QTest::qWaitFor([] { return BottomSheetHost::instance()->isOpen(); }, 5000))
            return nullptr;
        // Gives null when the open sheet is of another kind, just as above when no sheet opens.
        // The callers therefore verify the pointer before using it.
        return qobject_cast<InternetMapNodeSheetState *>(BottomSheetHost::instance()->sheetState());
    }
    // Waits for the question and checks its title before answering. If the title differs, the
    // check returns early and the question stays unanswered. Actions that ask twice need one call
    // per question, in order.
    static void answerConfirm(const QString &title, bool yes = true)
    {
        QVERIFY(QTest::qWaitFor([] { return DialogHost::instance()->confirmVisible(); }, 5000));
        QCOMPARE(DialogHost::instance()->confirmTitle(), title);
        DialogHost::instance()->answerConfirm(yes);
    }

private Q_SLOTS:
    // Which nodes are kept

    void nodesWithoutAWholeKeyAreLeftOut()
    {
        QJsonObject noPosition = nodeJson(keyHex(0x30), 2, "Drifter");
        noPosition.remove("latitude");
        QJsonObject bare{{"public_key", keyHex(0x40)}};
        // Eight nodes go out and five come back. Left out are the key of 40 hex digits, which is
        // only 20 bytes, the one of 64 characters that are not hex, and the node without a key. A
        // latitude of 200, a missing latitude or a missing name is no reason to drop a node.
        serve({nodeJson(keyHex(0x10), 2, "Whole"), nodeJson(keyHex(0x20).left(40), 2, "Twenty bytes"),
               nodeJson(QString(64, 'z'), 2, "Not hex"), QJsonObject{{"type", 2}, {"name", "No key"}},
               nodeJson(keyHex(0x50).toUpper(), 1, "Upper"), nodeJson(keyHex(0x60), 2, "Far north", 200, 10), noPosition, bare});
        auto screen = openScreen();
        QStringList kept;
        for (const InternetMapNode &node : screen->nodes())
            kept << node.name;
        QCOMPARE(kept, (QStringList{"Whole", "Upper", "Far north", "Drifter", ""}));
        QCOMPARE(screen->nodes().at(1).publicKeyHex, keyHex(0x50));
        // The last node came with nothing but its key: its type reads as -1 and its name is empty.
        QCOMPARE(screen->nodes().last().type, -1);
        // Drawn and counted only on the earth.
        QCOMPARE(namesOf(screen->markers()), (QStringList{"Whole", "Upper"}));
        QCOMPARE(screen->searchLabel(), QStringLiteral("Search 2 Nodes..."));
        // Listed in red.
        screen->setSearchText("<");
        // A lone "<" asks for keys that start with nothing, so it matches all five nodes,
        // including those without a marker. In the sorted rows, index 2 is Far north with its
        // latitude of 200 and index 3 is Upper, which has a valid position.
        QCOMPARE(namesOf(screen->results()), (QStringList{"", "Drifter", "Far north", "Upper", "Whole"}));
        QCOMPARE(screen->results()->valueAt(2, "hasPosition"), QVariant(false));
        QCOMPARE(screen->results()->valueAt(3, "hasPosition"), QVariant(true));
    }

    // The filters

    void filtersAndTheirLabel_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("withSelfInfo");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("markers");
        // The unfiltered list also holds the node of type 4, which none of the three type filters
        // below picks. The markers keep the order in which the server sent the nodes.
        QTest::newRow("all, sensors too") << "all" << true << "Search 5 Nodes..." << QStringList{"Kea", "Ridge", "Lodge", "Probe", "Mine"};
        QTest::newRow("users") << "chat" << true << "Search 2 Users..." << QStringList{"Kea", "Mine"};
        QTest::newRow("one repeater") << "repeater" << true << "Search 1 Repeater..." << QStringList{"Ridge"};
        QTest::newRow("one room server") << "room" << true << "Search 1 Room Server..." << QStringList{"Lodge"};
        QTest::newRow("my uploads") << "my_uploads" << true << "Search 1 Node..." << QStringList{"Mine"};
        // Without self info there is no own key to compare uploaders with, so no node matches,
        // even though Mine is in the list.
        QTest::newRow("my uploads without self info") << "my_uploads" << false << "Search 0 Nodes..." << QStringList{};
    }
    void filtersAndTheirLabel()
    {
        QFETCH(QString, filter);
        QFETCH(bool, withSelfInfo);
        QFETCH(QString, label);
        QFETCH(QStringList, markers);
        QJsonObject mine = nodeJson(keyHex(0x55), 1, "Mine");
        mine.insert("uploaded_by", ownHex());
        QJsonObject upperOwn = nodeJson(keyHex(0x56), 1, "Kea");
        // This node has an uploader too, but with a different key, so my_uploads must leave it
        // out.
        upperOwn.insert("uploaded_by", keyHex(0x99));
        serve({upperOwn, nodeJson(keyHex(0x20), 2, "Ridge"), nodeJson(keyHex(0x30), 3, "Lodge"),
               nodeJson(keyHex(0x40), 4, "Probe"), mine});
        // Declared before the screen, so that it outlives it, as locals are destroyed in reverse
        // order. The fixture's manager is put back as the instance at the end, before this one
        // goes.
        std::unique_ptr<ConnectionManager> noRadio;
        if (!withSelfInfo) {
            noRadio = std::make_unique<ConnectionManager>();
            ConnectionManager::setInstance(noRadio.get());
        }
        auto screen = openScreen();
        screen->setFilter(filter);
        QCOMPARE(screen->searchLabel(), label);
        QCOMPARE(namesOf(screen->markers()), markers);
        // Any filter other than "all" counts as filtering, even when it matches nothing.
        QCOMPARE(screen->isFiltered(), filter != "all");
        if (noRadio)
            ConnectionManager::setInstance(m_fake->managers.connections.get());
    }

    // The search

    void resultsAreCappedAt100_data()
    {
        QTest::addColumn<int>("matches");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("footer");
        // The footer depends on the number of matches and not of rows: 101 matches show 100 rows
        // with the footer, while exactly 100 show the same rows without it.
        QTest::newRow("150") << 150 << 100 << "Only 100 results are shown";
        QTest::newRow("101") << 101 << 100 << "Only 100 results are shown";
        QTest::newRow("100") << 100 << 100 << "";
        QTest::newRow("3") << 3 << 3 << "";
    }
    void resultsAreCappedAt100()
    {
        QFETCH(int, matches);
        QFETCH(int, rows);
        QFETCH(QString, footer);
        QJsonArray nodes;
        // The number is padded to three digits so that order by name equals order by number, which
        // puts "Hill 000" first. The first key bytes stay at or below 149, clear of the 0xfe used
        // for Valley.
        for (int i = 0; i < matches; ++i)
            nodes.append(nodeJson(keyHex(i, 0x22), 2, QStringLiteral("Hill %1").arg(i, 3, 10, QChar('0'))));
        nodes.append(nodeJson(keyHex(0xfe), 2, "Valley"));
        serve(nodes);
        auto screen = openScreen();
        screen->setSearchText("hill");
        QCOMPARE(screen->results()->count(), rows);
        QCOMPARE(screen->resultsFooter(), footer);
        QCOMPARE(screen->results()->valueAt(0, "name").toString(), QStringLiteral("Hill 000"));
        // Search and cap touch the results only. With 150 matches the map still shows 151 markers,
        // Valley among them.
        QCOMPARE(screen->markers()->count(), matches + 1);
        screen->setSearchText("");
        // An empty search text gives an empty list, not all nodes.
        QCOMPARE(screen->results()->count(), 0);
        QCOMPARE(screen->resultsFooter(), QString());
    }

    void searchSortsByLowerCasedNameAndMatchesKeyEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("results");
        // All three names contain an "a". Sorting by raw character codes would put "alpha" last,
        // because capitals come before small letters, so its first place shows that case is
        // folded.
        QTest::newRow("names, case folded") << "a" << QStringList{"alpha", "Bravo", "Zappa"};
        QTest::newRow("start of a key") << "<ab" << QStringList{"Zappa"};
        // No name contains "ab", so both hits come from the keys: Zappa's starts with it and
        // Bravo's ends with it. The signs "<" and ">" tie the text to one end and leave one hit
        // each.
        QTest::newRow("anywhere in a key") << "ab" << QStringList{"Bravo", "Zappa"};
        QTest::newRow("end of a key") << "ab>" << QStringList{"Bravo"};
    }
    void searchSortsByLowerCasedNameAndMatchesKeyEnds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, results);
        // The counterpart of keyHex: 31 equal bytes come first and the telling byte is the last
        // one.
        const QString endsInAb = QString::fromLatin1((QByteArray(31, '\x33') + QByteArray(1, '\xab')).toHex());
        serve({nodeJson(keyHex(0xab), 2, "Zappa"), nodeJson(endsInAb, 2, "Bravo"), nodeJson(keyHex(0x44), 1, "alpha")});
        auto screen = openScreen();
        screen->setSearchText(text);
        QCOMPARE(namesOf(screen->results()), results);
    }

    void aResultMovesTheCameraToZoom18()
    {
        serve({nodeJson(keyHex(0x10), 2, "Ridge", -45.25, 169.5)});
        auto screen = openScreen();
        screen->setSearchText("ridge");
        // The row's key is text that holds a number, and resultTapped takes that number, so it is
        // converted here.
        screen->resultTapped(screen->results()->valueAt(0, "key").toString().toInt());
        QCOMPARE(m_view->zoom(), 18.0);
        QCOMPARE(m_view->latitude(), -45.25);
        QCOMPARE(m_view->longitude(), 169.5);
    }

    // Fetching

    void aFailedFetchKeepsTheNodes()
    {
        serve({nodeJson(keyHex(0x10), 2, "Ridge")});
        auto screen = openScreen();
        QCOMPARE(screen->markers()->count(), 1);
        // Changed only after the screen has opened, so the first fetch brings Ridge and the
        // refresh meets the error.
        m_server->setResponse("GET /api/v1/map/nodes", {503, "text/plain", "down", {}});
        QSignalSpy loaded(screen.get(), &InternetMapScreenState::loaded);
        screen->refresh();
        // Checked with no waiting in between: refresh must set busy before it returns, since this
        // is what turns the second press away.
        QVERIFY(screen->busy());
        // A second press while it runs asks nothing more.
        screen->refresh();
        QVERIFY(loaded.wait(10000));
        QVERIFY(!screen->busy());
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("503 Service Unavailable"));
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(namesOf(screen->markers()), QStringList{"Ridge"});
        // One request from opening the screen and one from the first refresh. The loaded signal
        // comes after a failed fetch as well, and once only, so waiting for it is enough to know
        // that a fetch has ended.
        QCOMPARE(m_server->requests.size(), 2);
        QCOMPARE(loaded.size(), 1);
    }

    void aServerThatNeverAnswersEndsTheRefresh()
    {
        serve({nodeJson(keyHex(0x10), 2, "Ridge")});
        auto screen = openScreen();
        QCOMPARE(screen->markers()->count(), 1);
        // Shortened only after the first fetch, which therefore still had the full time to
        // succeed.
        Clock::setTimeoutScale(0.02);   // the API's silence time-out: 1.2 s
        m_server->answerDelayMs = -1;   // the request is taken, nothing comes back
        QSignalSpy loaded(screen.get(), &InternetMapScreenState::loaded);
        screen->refresh();
        QVERIFY(screen->busy());
        QVERIFY(loaded.wait(10000));
        QVERIFY(!screen->busy());
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Connection to server timed out."));
        QCOMPARE(namesOf(screen->markers()), QStringList{"Ridge"});
        // The next tap asks again, and its answer is taken, however long a loaded machine takes to send it.
        Clock::setTimeoutScale(1.0);
        m_server->answerDelayMs = 0;
        // The same spy serves again, as wait looks for a new signal and not for one already
        // recorded.
        screen->refresh();
        QVERIFY(loaded.wait(10000));
        // The opening, the request left unanswered and the new one. The time-out must clear busy,
        // or this last refresh would be ignored like a second press.
        QCOMPARE(m_server->requests.size(), 3);
        QVERIFY(!screen->busy());
    }

    // The sheet

    void theSheetNamesTheUploader_data()
    {
        QTest::addColumn<QString>("uploadedBy");
        QTest::addColumn<QString>("name");
        // The word "own" is a marker that the test swaps for the fake radio's key, which is known
        // only from the radio itself.
        QTest::newRow("the own radio") << "own" << "Base";
        QTest::newRow("a stored contact") << keyHex(0x77) << "Stored Friend";
        QTest::newRow("a loaded node") << keyHex(0x20) << "Ridge";
        QTest::newRow("nobody known") << keyHex(0x88) << "Unknown";
        // Text that cannot be a key must end as "Unknown" like a key nobody has: "xyz" has no hex
        // digits and "abc" has an odd number of them.
        QTest::newRow("not hex") << "xyz" << "Unknown";
        QTest::newRow("odd hex") << "abc" << "Unknown";
    }
    void theSheetNamesTheUploader()
    {
        QFETCH(QString, uploadedBy);
        QFETCH(QString, name);
        ContactResponse stored;
        stored.publicKey = QByteArray::fromHex(keyHex(0x77).toLatin1());
        stored.type = 1;
        stored.advName = QStringLiteral("Stored Friend");
        await(InProcessRadio::db().upsertContact(stored));
        QJsonObject tapped = nodeJson(keyHex(0x10), 2, "Ridge Top");
        tapped.insert("uploaded_by", uploadedBy == "own" ? ownHex() : uploadedBy);
        // In milliseconds: 7200 seconds before the fixed clock, which the sheet has to show as 2
        // hours ago.
        tapped.insert("updated_at", (now - 7200) * 1000);
        serve({tapped, nodeJson(keyHex(0x20), 2, "Ridge")});
        auto screen = openScreen();
        InternetMapNodeSheetState *sheet = openSheet(*screen, 0);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Repeater"));
        QCOMPARE(sheet->subtitle(), QStringLiteral("Ridge Top"));
        QCOMPARE(sheet->uploaderName(), name);
        // The key is offered only together with a name. For 0x88 it stays empty even though the
        // text is a well-formed key, because nobody known has it.
        QCOMPARE(sheet->uploaderKey().isEmpty(), name == "Unknown");
        QCOMPARE(sheet->updatedText(), QStringLiteral("Updated 2 hours ago"));
        // The node was served without params, so there are no settings to offer.
        QVERIFY(!sheet->radioSettingsKnown());
    }

    void radioSettingsTextNeedsAllFour_data()
    {
        QTest::addColumn<MapNodeParams>("given");
        QTest::addColumn<QString>("text");
        // The bandwidth is given as 250 and must still show a decimal, "250.0".
        QTest::newRow("all four") << params(915.8, 250, 11, 5)
                                  << "Frequency: 915.8 MHz\nBandwidth: 250.0 kHz\nSpreading Factor: 11\nCoding Rate: 5";
        QTest::newRow("no coding rate") << params(915.8, 250, 11, std::nullopt) << "";
        QTest::newRow("no frequency") << params(std::nullopt, 62.5, 7, 5) << "";
    }
    void radioSettingsTextNeedsAllFour()
    {
        QFETCH(MapNodeParams, given);
        QFETCH(QString, text);
        // Missing text becomes an empty string, so one column can express both outcomes.
        QCOMPARE(InternetMapScreenState::radioSettingsText(given).value_or(QString()), text);
    }

    void radioSettingsMustFitTheirFields_data()
    {
        QTest::addColumn<MapNodeParams>("given");
        QTest::addColumn<QString>("refusedField");
        QTest::addColumn<qint64>("frequencyKhz");
        QTest::addColumn<qint64>("bandwidthHz");
        QTest::newRow("usual") << params(915.8, 250, 11, 5) << "" << qint64(915800) << qint64(250000);
        // Both values are cut off, not rounded: 869.5255 MHz is 869525.5 kHz and becomes 869525,
        // and 62.5009 kHz is 62500.9 Hz and becomes 62500.
        QTest::newRow("floored") << params(869.5255, 62.5009, 7, 5) << "" << qint64(869525) << qint64(62500);
        // 4294967295 is the largest value of 32 unsigned bits. The row with .296 gives one more
        // and must be refused, not wrap round to 0.
        QTest::newRow("largest frequency") << params(4294967.295, 250, 11, 5) << "" << qint64(4294967295) << qint64(250000);
        // Only the size of the field is checked here. A spreading factor of 13 fits in it and
        // passes, while 300 and -1 do not fit into an unsigned byte, and neither does a coding
        // rate of 256.
        QTest::newRow("sf 13, for the radio to judge") << params(915.8, 250, 13, 5) << "" << qint64(915800) << qint64(250000);
        QTest::newRow("sf 300") << params(915.8, 250, 300, 5) << "spreading factor" << qint64(0) << qint64(0);
        QTest::newRow("sf -1") << params(915.8, 250, -1, 5) << "spreading factor" << qint64(0) << qint64(0);
        QTest::newRow("cr 256") << params(915.8, 250, 11, 256) << "coding rate" << qint64(0) << qint64(0);
        QTest::newRow("frequency 5000000") << params(5000000, 250, 11, 5) << "frequency" << qint64(0) << qint64(0);
        QTest::newRow("frequency just past 32 bits") << params(4294967.296, 250, 11, 5) << "frequency" << qint64(0) << qint64(0);
        QTest::newRow("negative frequency") << params(-915.8, 250, 11, 5) << "frequency" << qint64(0) << qint64(0);
        // 1e300 is beyond any integer type, so it has to be refused before the conversion, which
        // would be undefined for it.
        QTest::newRow("huge bandwidth") << params(915.8, 1e300, 11, 5) << "bandwidth" << qint64(0) << qint64(0);
        QTest::newRow("negative bandwidth") << params(915.8, -0.5, 11, 5) << "bandwidth" << qint64(0) << qint64(0);
    }
    void radioSettingsMustFitTheirFields()
    {
        QFETCH(MapNodeParams, given);
        QFETCH(QString, refusedField);
        QFETCH(qint64, frequencyKhz);
        QFETCH(qint64, bandwidthHz);
        const auto checked = InternetMapScreenState::radioSettingsFor(given);
        // A refusal comes as a string that names the field at fault. Only that name is checked, so
        // the rest of the wording is free to change.
        if (!refusedField.isEmpty()) {
            QVERIFY(std::holds_alternative<QString>(checked));
            QVERIFY2(std::get<QString>(checked).contains(refusedField), qPrintable(std::get<QString>(checked)));
            return;
        }
        QVERIFY(std::holds_alternative<NodeRadioSettings>(checked));
        // Reading sf and cr without a check works because the rows that get this far give all four
        // values.
        QCOMPARE(std::get<NodeRadioSettings>(checked),
                 (NodeRadioSettings{frequencyKhz, bandwidthHz, int(*given.sf), int(*given.cr)}));
    }

    void useRadioSettingsSendsWhatFits_data()
    {
        QTest::addColumn<double>("freq");
        QTest::addColumn<int>("sf");
        QTest::addColumn<bool>("sent");
        QTest::newRow("915.8 MHz, sf 11") << 915.8 << 11 << true;
        QTest::newRow("sf 13") << 915.8 << 13 << true;
        QTest::newRow("sf 300") << 915.8 << 300 << false;
        QTest::newRow("5000000 MHz") << 5000000.0 << 11 << false;
    }
    void useRadioSettingsSendsWhatFits()
    {
        QFETCH(double, freq);
        QFETCH(int, sf);
        QFETCH(bool, sent);
        QJsonObject node = nodeJson(keyHex(0x10), 2, "Ridge");
        node.insert("params", QJsonObject{{"freq", freq}, {"bw", 250}, {"sf", sf}, {"cr", 5}});
        serve({node});
        auto screen = openScreen();
        InternetMapNodeSheetState *sheet = openSheet(*screen, 0);
        QVERIFY(sheet);
        QVERIFY(sheet->radioSettingsKnown());
        QVERIFY(sheet->radioSettingsText().contains("Bandwidth: 250.0 kHz"));
        sheet->activate(int(InternetMapNodeSheetState::Action::useRadioSettings));
        // Not waited for: the sheet must close within activate, so that the dialogs that follow do
        // not appear over it.
        QVERIFY(!BottomSheetHost::instance()->isOpen());
        // The check comes before the question. Settings that do not fit lead straight to the
        // error, with nothing to confirm and nothing sent.
        if (!sent) {
            QTRY_VERIFY(DialogHost::instance()->messageVisible());
            QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to save Radio Settings"));
            // In the two refused rows one value is out of range, either the spreading factor of
            // 300 or the frequency, and the message has to name that one.
            QVERIFY(DialogHost::instance()->messageText().contains(sf == 300 ? "spreading factor" : "frequency"));
            QVERIFY(!DialogHost::instance()->confirmVisible());
            QCOMPARE(m_fake->commandsOf(Constants::commandCodes.setRadioParams), 0);
            return;
        }
        answerConfirm(QStringLiteral("Use Radio Settings"));
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Radio Settings Saved!"));
        QCOMPARE(m_fake->commandsOf(Constants::commandCodes.setRadioParams), 1);
        // The radio holds kHz and Hz where the node gives MHz and kHz: 915.8 becomes 915800 and
        // 250 becomes 250000.
        QCOMPARE(m_fake->radio->self.radioFreq, 915800u);
        QCOMPARE(m_fake->radio->self.radioBw, 250000u);
        QCOMPARE(m_fake->radio->self.radioSf, sf);
        QCOMPARE(m_fake->radio->self.radioCr, 5);
    }

    void useRadioSettingsAsksFirst()
    {
        QJsonObject node = nodeJson(keyHex(0x10), 2, "Ridge");
        node.insert("params", QJsonObject{{"freq", 869.525}, {"bw", 62.5}, {"sf", 7}, {"cr", 8}});
        serve({node});
        auto screen = openScreen();
        InternetMapNodeSheetState *sheet = openSheet(*screen, 0);
        QVERIFY(sheet);
        sheet->activate(int(InternetMapNodeSheetState::Action::useRadioSettings));
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        QCOMPARE(DialogHost::instance()->confirmText(),
                 QStringLiteral("Are you sure you want to change your radio settings to these?\nFrequency: 869.525 MHz\n"
                                "Bandwidth: 62.5 kHz\nSpreading Factor: 7\nCoding Rate: 8"));
        // Declining must end the action: the counter below shows that no command reached the
        // radio.
        DialogHost::instance()->answerConfirm(false);
        QTRY_VERIFY(!DialogHost::instance()->confirmVisible());
        QCOMPARE(m_fake->commandsOf(Constants::commandCodes.setRadioParams), 0);
    }

    void addContactStoresTheNode_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("onEarth");
        QTest::newRow("new, with a position") << false << true;
        QTest::newRow("new, latitude 200") << false << false;
        QTest::newRow("already stored") << true << true;
    }
    void addContactStoresTheNode()
    {
        QFETCH(bool, stored);
        QFETCH(bool, onEarth);
        const QByteArray key = QByteArray::fromHex(keyHex(0x10).toLatin1());
        // Puts a contact with the same key but another name in the store, so that adding the node
        // meets an existing one.
        if (stored) {
            ContactResponse existing;
            existing.publicKey = key;
            existing.type = 2;
            existing.advName = QStringLiteral("Old Name");
            await(InProcessRadio::db().upsertContact(existing));
        }
        serve({nodeJson(keyHex(0x10), 2, "Ridge", onEarth ? -41.5 : 200, 172.25)});
        auto screen = openScreen();
        // The index counts the loaded nodes and not the markers, so the node with latitude 200 can
        // be opened although it is not drawn.
        InternetMapNodeSheetState *sheet = openSheet(*screen, 0);
        QVERIFY(sheet);
        sheet->activate(int(InternetMapNodeSheetState::Action::addContact));
        answerConfirm(QStringLiteral("Add Contact from Internet"));
        // A contact that is already stored leads to a second question after the first. The name is
        // then replaced, from "Old Name" to "Ridge".
        if (stored)
            answerConfirm(QStringLiteral("Contact already exists"));
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Contact has been added!"));
        const ContactResponse &onRadio = m_fake->onRadio(key);
        QCOMPARE(onRadio.advName, QStringLiteral("Ridge"));
        QCOMPARE(onRadio.type, 2);
        // Positions are kept in millionths of a degree: -41.5 becomes -41500000. If one coordinate
        // is off the earth, both are written as 0, so the valid longitude of 172.25 is dropped
        // along with latitude 200.
        QCOMPARE(onRadio.advLat, onEarth ? -41500000 : 0);
        QCOMPARE(onRadio.advLon, onEarth ? 172250000 : 0);
    }

    void copyPublicKeyCopiesTheTextAsReceived()
    {
        serve({nodeJson(keyHex(0xab).toUpper(), 2, "Ridge")});
        auto screen = openScreen();
        InternetMapNodeSheetState *sheet = openSheet(*screen, 0);
        QVERIFY(sheet);
        // The sheet shows the key in lower case, shortened to its first and last four bytes, while
        // the copied text keeps the capitals the server sent.
        QCOMPARE(sheet->shortKey(), QStringLiteral("<ab111111...11111111>"));
        sheet->activate(int(InternetMapNodeSheetState::Action::copyPublicKey));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), keyHex(0xab).toUpper());
    }

    void deleteMarkerReloadsOnlyWhenRemoved_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fetches");
        // Opening the screen accounts for one fetch. Removing the marker adds a second, and a
        // refusal adds none, so the list stays as it was.
        QTest::newRow("removed") << 200 << 2;
        QTest::newRow("refused") << 403 << 1;
    }
    void deleteMarkerReloadsOnlyWhenRemoved()
    {
        QFETCH(int, status);
        QFETCH(int, fetches);
        m_server->setResponse("POST /api/v1/map/remove", {status, "application/json", "{\"message\":\"done\"}", {}});
        serve({nodeJson(keyHex(0x10), 2, "Ridge")});
        auto screen = openScreen();
        InternetMapNodeSheetState *sheet = openSheet(*screen, 0);
        QVERIFY(sheet);
        sheet->activate(int(InternetMapNodeSheetState::Action::deleteMarker));
        answerConfirm(QStringLiteral("Delete Marker"));
        // The waits follow the course of the action: first the request reaches the server, then
        // its message shows, and then any reload ends. Only after that are the fetches counted.
        QTRY_VERIFY(std::any_of(m_server->requests.begin(), m_server->requests.end(),
                                [](const HttpsStandIn::Request &r) { return r.target.contains("/map/remove"); }));
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QTRY_VERIFY(!screen->busy());
        int asked = 0;
        // Counts the list fetches alone, since the log also holds the remove request. Each match
        // adds 1.
        for (const HttpsStandIn::Request &r : std::as_const(m_server->requests))
            asked += r.target.contains("/map/nodes");
        QTRY_COMPARE(asked, fetches);
    }

    void goToOwnPosition_data()
    {
        QTest::addColumn<int>("lat");
        QTest::addColumn<int>("lon");
        QTest::addColumn<QString>("message");
        // A single 0 is a real coordinate, here on the equator at 10 degrees east. Only both at 0
        // count as no position, and 95 degrees lies beyond the poles.
        QTest::newRow("latitude 0, longitude 10") << 0 << 10000000 << "";
        QTest::newRow("both 0") << 0 << 0 << "Your companion device doesn't have a valid position. Can't navigate map.";
        QTest::newRow("latitude 95") << 95000000 << 10000000 << "Your companion device doesn't have a valid position. Can't navigate map.";
    }
    void goToOwnPosition()
    {
        QFETCH(int, lat);
        QFETCH(int, lon);
        QFETCH(QString, message);
        serve({});
        SelfInfoResponse self = m_fake->radio->self;
        self.advLat = lat;
        self.advLon = lon;
        // Stored before the screen opens and awaited, so goToOwnPosition already finds the new
        // position.
        await(m_fake->managers.connections->setCurrentSelfInfo(self));
        auto screen = openScreen();
        // Puts the camera at a known place away from the target. A refused move can then be told
        // by the zoom still being 2.
        m_view->moveTo(0, 145, 2);
        screen->goToOwnPosition();
        if (!message.isEmpty()) {
            QCOMPARE(DialogHost::instance()->messageText(), message);
            QCOMPARE(m_view->zoom(), 2.0);
            return;
        }
        QCOMPARE(m_view->zoom(), 19.0);
        // Compared by difference because the expected latitude is 0, where the relative comparison
        // of QCOMPARE leaves no tolerance.
        QVERIFY(std::abs(m_view->latitude()) < 1e-9);
        QVERIFY(std::abs(m_view->longitude() - 10) < 1e-9);
    }

    void goToOwnPositionWithoutARadio()
    {
        serve({});
        // A manager with no connection and no self info. It is declared before the screen, so it
        // is destroyed after it.
        ConnectionManager none;
        ConnectionManager::setInstance(&none);
        auto screen = openScreen();
        screen->goToOwnPosition();
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Connect your companion device to navigate to your position."));
        // The local manager ends with this function, so the instance must point to the fixture's
        // one again before that.
        ConnectionManager::setInstance(m_fake->managers.connections.get());
    }

    void theLabelsButtonShowsItsState()
    {
        serve({nodeJson(keyHex(0x10), 2, "Ridge")});
        auto screen = openScreen();
        QVERIFY(!screen->labels());
        // The colours are written as alpha, red, green and blue, so the leading FF makes both
        // states fully opaque.
        QCOMPARE(screen->labelsButtonColour(), QColor::fromRgba(0xFF1F2937));
        screen->toggleLabels();
        QVERIFY(screen->labels());
        QCOMPARE(screen->labelsButtonColour(), QColor::fromRgba(0xFF4CAF50));
    }
};

// The main it supplies also creates the GUI application object, which the clipboard and the map
// view need.
QTEST_MAIN(InternetMapTest)
#include "tst_internet_map.moc"
