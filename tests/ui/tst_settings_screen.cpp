/*
 * Drives the settings, factory reset and preset states against a fake radio and checks the texts
 * shown, the commands sent and the messages raised. A test first changes the fake radio's values,
 * then calls connectRadio() and loadedScreen(), which load the state and empty the recorded
 * commands and messages, so what is recorded afterwards comes from the action under test. Messages
 * are gathered by a watch on the dialog host, as one may already have been replaced by the next
 * when the test looks. Actions that ask a question run under a probe while the test answers the
 * dialog.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "installed_managers.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/map/position_selector_screen_state.h"
#include "ui/screens/settings/factory_reset_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/settings/suggested_radio_settings_selector_bottom_sheet.h"

#include <QSignalSpy>
#include <QStringList>

#include <memory>

using namespace std::chrono_literals;
using C = Constants::CommandCodes;

namespace {
// The parameters come in the order bandwidth, spreading factor, coding rate, but the struct takes
// the spreading factor before the bandwidth. All of them are strings, so a swapped pair would
// still compile.
SuggestedRadioSetting preset(const QString &title, const QString &bandwidth, const QString &sf, const QString &cr,
                             const QString &description = QStringLiteral("Narrow band"))
{
    return {title, description, QStringLiteral("869.618"), sf, bandwidth, cr};
}
} // namespace

/**
 * The settings, factory reset and preset states against the fake radio: what is shown in which
 * units, what reaches the radio in which order, and what the user is told.
 */
class SettingsScreenTest : public TestBase
{
    Q_OBJECT

    InstalledManagers m_managers;
    // The link's responder comes from this radio. tearDown destroys the link, while the radio
    // stays until the next setUp replaces it, so the link never outlives it.
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;
    // Each entry is the title and the text joined by a colon, in the order shown.
    QStringList m_messages;
    QMetaObject::Connection m_messageWatch;

    // Call it after changing m_radio->self, since the values are handed to the manager here. The
    // responder is set before the link becomes current, so that a command sent from then on finds
    // an answer.
    void connectRadio()
    {
        m_link->responder = m_radio->responder();
        m_managers.connections->setCurrentConnection(m_link.get());
        await(m_managers.connections->setCurrentSelfInfo(m_radio->self, true));
    }
    // A loaded screen, as the view leaves it after opening.
    std::unique_ptr<SettingsScreenState> loadedScreen()
    {
        auto state = std::make_unique<SettingsScreenState>();
        await(state->reload());
        // Loading sends commands of its own. Without this the tests that expect an empty or exact
        // command list would count them.
        m_radio->commands.clear();
        m_messages.clear();
        return state;
    }
    // The first byte of a command is its code. The cast to uchar keeps codes above 127 from
    // turning negative.
    QList<int> commandCodes() const
    {
        QList<int> codes;
        for (const QByteArray &command : std::as_const(m_radio->commands))
            codes.append(uchar(command.at(0)));
        return codes;
    }
    int commandsOf(int code) const { return int(commandCodes().count(code)); }
    // Searches from the end, so a repeated command gives its latest bytes. If none was sent the
    // result is empty, and indexing into it is not allowed.
    QByteArray lastCommand(int code) const
    {
        for (qsizetype i = m_radio->commands.size() - 1; i >= 0; --i)
            if (uchar(m_radio->commands[i].at(0)) == code)
                return m_radio->commands[i];
        return {};
    }
    static DialogHost *dialogs() { return DialogHost::instance(); }
    // The question appears only once the running task has reached it, so this waits for the dialog
    // before answering. The task must already have been started with probe().
    void answer(bool confirmed)
    {
        QTRY_VERIFY(dialogs()->confirmVisible());
        dialogs()->answerConfirm(confirmed);
    }

protected:
    void setUp() override
    {
        // Each test gets a new dialog host. It has to be in place before the watch below connects,
        // because dialogs() returns whichever instance is set.
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        BottomSheetHost::setInstance(new BottomSheetHost(this));
        UiPrompts::install();
        m_managers.install();
        m_radio = std::make_unique<FakeRadio>();
        m_link = std::make_unique<FakeConnection>();
        m_messages.clear();
        // Every message shown is kept, also one queued behind another.
        m_messageWatch = connect(dialogs(), &DialogHost::messageChanged, this, [this] {
            // The signal can come more than once for the same message, so a text equal to the last
            // one kept is skipped. A message that returns after a different one is kept again.
            const QString shown = dialogs()->messageTitle() + QStringLiteral(": ") + dialogs()->messageText();
            if (dialogs()->messageVisible() && (m_messages.isEmpty() || m_messages.last() != shown))
                m_messages.append(shown);
        });
    }

    void tearDown() override
    {
        // Disconnected first, so that nothing shown while the managers shut down is recorded.
        disconnect(m_messageWatch);
        // The manager was given a plain pointer to the link, so it has to let go before the link
        // is destroyed below.
        m_managers.connections->setCurrentConnection(nullptr);
        UiPrompts::uninstall();
        // Waited for, so that database work still running ends before the managers are taken down.
        await(DatabaseManager::shutdown());
        m_link.reset();
        m_managers.uninstall();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        BottomSheetHost::setInstance(nullptr);
    }

private Q_SLOTS:
    // Loading ---------------------------------------------------------------------------------------

    void theRadioShowsInScreenUnits()
    {
        // Set in the radio's own units: the frequency in kHz, the bandwidth in Hz and the
        // coordinates in millionths of a degree. So 869525 shows as 869.525 MHz, 62500 as 62.5 kHz
        // and -33868800 as -33.8688 degrees.
        m_radio->self.radioFreq = 869525;
        m_radio->self.radioBw = 62500;
        m_radio->self.advLat = -33868800;
        m_radio->self.advLon = 151209300;
        m_radio->self.txPower = 22;
        connectRadio();
        auto state = loadedScreen();
        QCOMPARE(state->frequencyInput(), QStringLiteral("869.525"));
        QCOMPARE(state->bandwidthIndex(), 6);
        QCOMPARE(SettingsScreenState::bandwidthLabels().at(state->bandwidthIndex()), QStringLiteral("62.5 kHz"));
        // The spreading factor 11 and the coding rate 5 are not set above; they are the values the
        // fake radio starts with, and other tests count on them too.
        QCOMPARE(SettingsScreenState::spreadingFactorLabels().at(state->spreadingFactorIndex()), QStringLiteral("11"));
        QCOMPARE(SettingsScreenState::codingRateLabels().at(state->codingRateIndex()), QStringLiteral("5"));
        QCOMPARE(state->latitudeInput(), QStringLiteral("-33.8688"));
        QCOMPARE(state->longitudeInput(), QStringLiteral("151.2093"));
        QCOMPARE(state->txPowerInput(), QStringLiteral("22"));
        QCOMPARE(state->nameInput(), QStringLiteral("Fake Radio"));
        QCOMPARE(state->publicKeyInput(), QString::fromLatin1(m_radio->self.publicKey.toHex()));
        QVERIFY(!state->isLoading());
    }

    void bandwidthLabelsKeepTheirPoint()
    {
        // Whole values keep their ".0". The order matters as much as the text, because the screen
        // stores its choice as an index into this list: 6 is 62.5 kHz and 7 is 125.0 kHz.
        QCOMPARE(SettingsScreenState::bandwidthLabels(),
                 QStringList({"7.8 kHz", "10.4 kHz", "15.6 kHz", "20.8 kHz", "31.25 kHz", "41.7 kHz", "62.5 kHz", "125.0 kHz",
                              "250.0 kHz", "500.0 kHz"}));
    }

    void coordinatesAndFrequencyShowAsTheRadioHasThem_data()
    {
        QTest::addColumn<int>("latitude");
        QTest::addColumn<uint>("frequencyKhz");
        QTest::addColumn<QString>("shownLatitude");
        QTest::addColumn<QString>("shownFrequency");
        // A coordinate keeps at least one decimal, so 0 shows as 0.0, while the frequency has
        // three: 915000 kHz shows as 915.000.
        QTest::newRow("no position, whole MHz") << 0 << 915000u << "0.0" << "915.000";
        QTest::newRow("whole degrees") << -41000000 << 433175u << "-41.0" << "433.175";
        // The smallest step must be written out in full. Default number formatting would turn
        // 0.000001 into an exponent.
        QTest::newRow("one millionth") << 1 << 869525u << "0.000001" << "869.525";
    }

    void coordinatesAndFrequencyShowAsTheRadioHasThem()
    {
        QFETCH(int, latitude);
        QFETCH(uint, frequencyKhz);
        m_radio->self.advLat = latitude;
        m_radio->self.radioFreq = frequencyKhz;
        connectRadio();
        auto state = loadedScreen();
        QFETCH(QString, shownLatitude);
        QFETCH(QString, shownFrequency);
        QCOMPARE(state->latitudeInput(), shownLatitude);
        QCOMPARE(state->frequencyInput(), shownFrequency);
    }

    void theDeviceInfoDecidesTheShareRowAndTheCards_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("storageTotal");
        QTest::addColumn<bool>("shareRow");
        QTest::addColumn<QString>("storage");
        // 123 of 1024 kb is 12.01 percent, shown without decimals as 12.
        QTest::newRow("firmware 5, storage") << 5 << 1024 << false << "12% used \u2022 123kb / 1024kb";
        QTest::newRow("firmware 6, storage total 0") << 6 << 0 << true << "";
        // The value -1 stands for a radio that reports no storage at all. It must look the same as
        // a total of 0: no card and an empty text.
        QTest::newRow("firmware 6, storage missing") << 6 << -1 << true << "";
    }

    void theDeviceInfoDecidesTheShareRowAndTheCards()
    {
        QFETCH(int, firmware);
        QFETCH(int, storageTotal);
        QFETCH(bool, shareRow);
        QFETCH(QString, storage);
        m_radio->device.firmwareProtocolVersion = firmware;
        // A negative total leaves both storage fields of the fake radio untouched, so its answer
        // goes out without them.
        if (storageTotal >= 0) {
            m_radio->storageUsedKb = 123;
            m_radio->storageTotalKb = uint32_t(storageTotal);
        }
        connectRadio();
        ChannelInfoResponse unused;
        unused.channelIdx = 1;
        unused.secret = QByteArray(16, '\0');
        await(DatabaseManager::database()->upsertChannel(FakeRadio::numberedChannel(0)));
        await(DatabaseManager::database()->upsertChannel(unused));
        SettingsScreenState state;
        QVERIFY(state.isShareLocationSupported());   // until the device info says otherwise
        await(state.reload());
        QCOMPARE(state.isShareLocationSupported(), shareRow);
        // The card's visibility and its text must agree: it shows exactly when there is a text to
        // put in it.
        QCOMPARE(state.showsStorage(), !storage.isEmpty());
        QCOMPARE(state.storageUsageInfo(), storage);
        QCOMPARE(state.channelsLine(), QStringLiteral("Channels: 1/8"));
        QCOMPARE(state.contactsLine(), QStringLiteral("Contacts: 0/350"));
        QCOMPARE(state.deviceModel(), QStringLiteral("Device Model: Fake Board"));
        QCOMPARE(state.firmwareVersion(), QStringLiteral("Firmware Version: v1.0.0"));
    }

    void withoutAConnectionOnlyTheSelfInfoFailureShows()
    {
        Clock::setTimeoutScale(0.01);   // each message waits for the one before to slide in and out
        SettingsScreenState state;
        await(state.reload());
        // One message, although both the self info and the device info stay empty. A second one
        // for the device info would only repeat the same cause.
        QCOMPARE(m_messages, QStringList{"Failed to fetch device info!: Device is not connected"});
        QVERIFY(!state.hasSelfInfo());
        QVERIFY(!state.hasDeviceInfo());
        QVERIFY(!state.isLoading());
        m_messages.clear();
        // Valid values are needed here, because otherwise the input checks would stop the save
        // before it tries the connection. The latitude can stay empty, as that counts as 0.
        state.setNameInput(QStringLiteral("Base"));
        state.setFrequencyInput(QStringLiteral("869.525"));
        state.setBandwidthIndex(7);
        state.setSpreadingFactorIndex(0);
        state.setCodingRateIndex(0);
        state.setTxPowerInput(QStringLiteral("10"));
        await(state.save());
        // The save fails at its first step and then reads the radio again, which fails too, so two
        // messages come. The second waits behind the first, hence the polling.
        QTRY_COMPARE(m_messages, QStringList({"Error: Device is not connected",
                                              "Failed to fetch device info!: Device is not connected"}));
        QVERIFY(!state.isSaving());
    }

    // Saving ----------------------------------------------------------------------------------------

    void anUnchangedSaveSendsTheFiveStepsThenReadsAgain()
    {
        m_radio->self.radioFreq = 869525;
        m_radio->self.radioBw = 62500;
        m_radio->self.advLat = -33868800;
        m_radio->self.advLon = 151209300;
        connectRadio();
        auto state = loadedScreen();
        await(state->save());
        // The self info is read once in the middle, before the other parameters are written, and
        // once more at the end to refresh the screen.
        QCOMPARE(commandCodes(), QList<int>({C::setAdvertName, C::setAdvertLatLon, C::appStart, C::setOtherParams,
                                             C::setRadioParams, C::setTxPower, C::appStart}));
        QCOMPARE(m_messages, QStringList{"Success: Settings Saved!"});
        // The values went from number to text and back. Since the conversion rounds down, a
        // product that fell just short of 869525 would have come back one lower.
        QCOMPARE(m_radio->self.radioFreq, 869525u);
        QCOMPARE(m_radio->self.radioBw, 62500u);
        QCOMPARE(m_radio->self.radioSf, 11);
        QCOMPARE(m_radio->self.radioCr, 5);
        QCOMPARE(m_radio->self.advLat, -33868800);
        QCOMPARE(m_radio->self.advLon, 151209300);
        QVERIFY(!state->isSaving());
    }

    void aBandwidthOffTheListShowsNoneAndGoesBackUnchanged()
    {
        // 100 kHz is not among the ten labels, so no entry is selected. The save must still send
        // the radio's own 100000 Hz instead of a neighbour from the list or nothing.
        m_radio->self.radioBw = 100000;
        connectRadio();
        auto state = loadedScreen();
        QCOMPARE(state->bandwidthIndex(), -1);
        await(state->save());
        QCOMPARE(m_messages, QStringList{"Success: Settings Saved!"});
        QCOMPARE(m_radio->self.radioBw, 100000u);
    }

    void theChecksStopTheSaveBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank name") << "name" << "   " << "Name is required!";
        QTest::newRow("colon") << "name" << "a:b" << "Name must not contain a colon ':'";
        // A frequency or power that holds no number counts as missing ("required"), while one that
        // is a number but out of range is "invalid". For the coordinates, unreadable text is
        // "invalid" as well.
        QTest::newRow("no frequency") << "frequency" << "" << "Frequency is required!";
        QTest::newRow("frequency of dots") << "frequency" << ".." << "Frequency is required!";
        QTest::newRow("power of letters") << "power" << "abc" << "Transmit Power is required!";
        QTest::newRow("two points") << "latitude" << "-41.2.8" << "Latitude is invalid!";
        QTest::newRow("twenty nines") << "latitude" << QString(20, QLatin1Char('9')) << "Latitude is invalid!";
        // 3000 degrees is 3000000000 millionths, more than the 2147483647 that a signed 32-bit
        // field can hold.
        QTest::newRow("longitude beyond the field") << "longitude" << "3000" << "Longitude is invalid!";
        QTest::newRow("longitude of a dash") << "longitude" << "-" << "Longitude is invalid!";
        QTest::newRow("longitude of two commas") << "longitude" << "1,2,3" << "Longitude is invalid!";
        // 5000000 MHz is 5000000000 kHz, above the unsigned 32-bit limit of 4294967295.
        QTest::newRow("frequency past 32 bits") << "frequency" << "5000000" << "Frequency is invalid!";
        QTest::newRow("power past a byte") << "power" << "300" << "Transmit Power is invalid!";
        // The power goes out as one byte, which may be meant as signed or unsigned. That allows
        // -128 to 255, so -129 and 300 are the cases just or well outside.
        QTest::newRow("power below a byte") << "power" << "-129" << "Transmit Power is invalid!";
    }

    void theChecksStopTheSaveBeforeAnythingIsSent()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        connectRadio();
        auto state = loadedScreen();
        // A field name not listed here ends in the last branch and sets the longitude, so a new
        // field in the table needs its own branch.
        if (field == QLatin1String("name"))
            state->setNameInput(text);
        else if (field == QLatin1String("frequency"))
            state->setFrequencyInput(text);
        else if (field == QLatin1String("power"))
            state->setTxPowerInput(text);
        else if (field == QLatin1String("latitude"))
            state->setLatitudeInput(text);
        else
            state->setLongitudeInput(text);
        await(state->save());
        QCOMPARE(m_messages, QStringList{QStringLiteral("Error: ") + message});
        // Empty means that no step was sent and no reading followed either; the checks come before
        // all traffic.
        QCOMPARE(commandCodes(), QList<int>());
        QVERIFY(!state->isSaving());
    }

    void whatFitsIsSentByFloor_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("power");
        QTest::addColumn<int>("sentLatitude");
        QTest::addColumn<uint>("sentFrequency");
        QTest::addColumn<int>("sentPower");
        // An empty latitude is sent as 0. The power -5 travels as the byte 256 - 5 = 251.
        QTest::newRow("empty latitude, -5 dBm") << "" << "869.525" << "-5" << 0 << 869525u << 251;
        // 1.005 has no exact double and lies slightly below, so a million times it falls short of
        // 1005000 and the floor gives 1004999. The frequency 869.5255 is 869525.5 kHz and loses
        // its half.
        QTest::newRow("below the millionth") << "1.005" << "869.5255" << "255" << 1004999 << 869525u << 255;
        // Floor goes down, not towards zero: -1.5 millionths becomes -2. The lowest power allowed,
        // -128, is the byte 128.
        QTest::newRow("south goes down") << "-0.0000015" << "915" << "-128" << -2 << 915000u << 128;
        // Blanks at both ends are ignored when the number is read, for the power as for the
        // latitude.
        QTest::newRow("blanks around") << " 12.5 " << "433.05" << " 7 " << 12500000 << 433050u << 7;
    }

    void whatFitsIsSentByFloor()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, frequency);
        QFETCH(QString, power);
        connectRadio();
        auto state = loadedScreen();
        state->setLatitudeInput(latitude);
        state->setFrequencyInput(frequency);
        state->setTxPowerInput(power);
        await(state->save());
        // Rounding down happens silently: the user sees the plain success message.
        QCOMPARE(m_messages, QStringList{"Success: Settings Saved!"});
        QFETCH(int, sentLatitude);
        QFETCH(uint, sentFrequency);
        QFETCH(int, sentPower);
        QCOMPARE(m_radio->self.advLat, sentLatitude);
        QCOMPARE(m_radio->self.radioFreq, sentFrequency);
        QCOMPARE(m_radio->self.txPower, sentPower);   // the radio reads its byte unsigned
    }

    // The longitude field never splits a pasted position, so its one comma is the decimal mark.
    void aCommaInTheLongitudeIsItsDecimalMark()
    {
        connectRadio();
        auto state = loadedScreen();
        state->setLongitudeInput(QStringLiteral("-0,12"));
        // The text stays as typed; the comma is read as a decimal point only on saving, where
        // -0.12 degrees gives -120000 millionths.
        QCOMPARE(state->longitudeInput(), QStringLiteral("-0,12"));
        await(state->save());
        QCOMPARE(m_messages, QStringList{"Success: Settings Saved!"});
        QCOMPARE(m_radio->self.advLon, -120000);
    }

    void aFailedStepStopsTheRest_data()
    {
        // The column holds the code of the step that the radio refuses.
        QTest::addColumn<int>("failing");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("readsAgain");
        // The name and policy steps report under a plain "Error" title and read the radio again.
        // The other three name the failed part in their message and leave the inputs alone.
        QTest::newRow("name") << int(C::setAdvertName) << "Error: error" << true;
        QTest::newRow("position") << int(C::setAdvertLatLon) << "Failed to Save: Latitude/Longitude: Illegal Arg" << false;
        QTest::newRow("policy") << int(C::setOtherParams) << "Error: Illegal Arg" << true;
        QTest::newRow("radio") << int(C::setRadioParams) << "Failed to Save: Radio Settings: Illegal Arg" << false;
        QTest::newRow("power") << int(C::setTxPower) << "Failed to Save: Transmit Power: Illegal Arg" << false;
    }

    void aFailedStepStopsTheRest()
    {
        QFETCH(int, failing);
        QFETCH(QString, message);
        QFETCH(bool, readsAgain);
        m_radio->failingCommands.insert(failing, Constants::errorCodes.illegalArg);
        connectRadio();
        auto state = loadedScreen();
        // An edit that differs from the radio's 869.525 shows later whether the inputs were read
        // again or kept.
        state->setFrequencyInput(QStringLiteral("433.05"));
        await(state->save());
        QCOMPARE(m_messages, QStringList{message});
        const QList<int> codes = commandCodes();
        // The self info request is left out of this list because it also occurs between the steps
        // and says nothing about how far the save went.
        const QList<int> order{C::setAdvertName, C::setAdvertLatLon, C::setOtherParams, C::setRadioParams, C::setTxPower};
        // Whatever comes after the failed step must not have been sent. For the power, the last
        // step, the rest is empty and the loop has nothing to check.
        for (int later : order.mid(order.indexOf(failing) + 1))
            QVERIFY2(!codes.contains(later), qPrintable(QString::number(later)));
        QCOMPARE(codes.last() == C::appStart, readsAgain);
        // A step that reads again brings back the radio's values; the others keep the edits.
        QCOMPARE(state->frequencyInput(), QString(readsAgain ? "869.525" : "433.05"));
        QVERIFY(!state->isSaving());
    }

    void aSecondSaveWhileOneRunsIsIgnored()
    {
        // The radio stays silent on the name, so the first save hangs in its first step for as
        // long as the test needs.
        m_radio->silentCommands.insert(C::setAdvertName);
        connectRadio();
        auto state = loadedScreen();
        auto first = probe(state->save());
        QTRY_VERIFY(state->isSaving());
        // The second call returns at once without sending anything. If it waited for the first,
        // this await would hang, since the answer comes only further down.
        await(state->save());
        QCOMPARE(commandsOf(C::setAdvertName), 1);
        QVERIFY(!first->done);
        m_link->inject(hex("01 01"));   // the held write ends here, not in a later test
        QTRY_VERIFY(first->done);
    }

    // Position, policy and theme --------------------------------------------------------------------

    void thePasteRuleSplitsAtCommas_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        // The text is split only if it has a comma and its first and last parts are numbers. The
        // longitude is 7 beforehand, so a 7 in the last column means that it was not touched.
        QTest::newRow("pair") << "-33.8688,151.2093" << "-33.8688" << "151.2093";
        QTest::newRow("blank dropped by the filter") << "-33.8688, 151.2093" << "-33.8688" << "151.2093";
        // The middle part is dropped without a message of its own.
        QTest::newRow("first and last of three") << "1,2,3" << "1" << "3";
        // Nothing follows the comma yet, as while typing, so the text must stay and not be cut.
        QTest::newRow("ending in a comma") << "1," << "1," << "7";
        QTest::newRow("not numbers") << "1.2.3,4" << "1.2.3,4" << "7";
        QTest::newRow("letters dropped") << "12a" << "12" << "7";
    }

    void thePasteRuleSplitsAtCommas()
    {
        QFETCH(QString, typed);
        SettingsScreenState state;
        state.setLongitudeInput(QStringLiteral("7"));
        state.setLatitudeInput(typed);
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QCOMPARE(state.latitudeInput(), latitude);
        QCOMPARE(state.longitudeInput(), longitude);
        // The notice has to appear exactly when the longitude was replaced. No pasted longitude in
        // the table is 7, so the comparison cannot mistake one case for the other.
        QTRY_COMPARE(m_messages.contains("Info: Both latitude and longitude have been updated."),
                     state.longitudeInput() != QLatin1String("7"));
    }

    void sharingThePositionAsksAndAnErrorKeepsTheBoxTicked()
    {
        m_radio->failingCommands.insert(C::setOtherParams, Constants::errorCodes.illegalArg);
        connectRadio();
        auto state = loadedScreen();
        auto toggling = probe(state->toggleAdvertLocationPolicy());
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), QStringLiteral("Share Position in Advert?"));
        // Nothing may reach the radio before the user has agreed.
        QCOMPARE(commandCodes(), QList<int>());
        dialogs()->answerConfirm(true);
        QTRY_VERIFY(toggling->done);
        // The byte at index 3 of this command carries the sharing policy.
        QCOMPARE(lastCommand(C::setOtherParams).at(3), char(1));
        QTRY_COMPARE(m_messages, QStringList{"Failed to save setting: Illegal Arg"});
        // The refusal does not undo the choice on the screen; the box stays ticked, so that the
        // next save can send it.
        QCOMPARE(state->advertLocationPolicy(), 1);
        m_radio->failingCommands.clear();
        m_radio->commands.clear();
        // The save reads the self info just before it writes this command. That reading must not
        // put the radio's old policy back over the user's choice, so the command still carries 1.
        await(state->save());
        QCOMPARE(lastCommand(C::setOtherParams).at(3), char(1));
        QCOMPARE(m_radio->self.advertLocationPolicy, 1);
    }

    void sharingOffGoesAtOnceAndDismissingChangesNothing()
    {
        m_radio->self.advertLocationPolicy = 1;
        connectRadio();
        auto state = loadedScreen();
        // Can be awaited directly, because switching sharing off asks nothing. A question here
        // would leave the test waiting.
        await(state->toggleAdvertLocationPolicy());
        QVERIFY(!dialogs()->confirmVisible());
        QCOMPARE(state->advertLocationPolicy(), 0);
        QCOMPARE(m_radio->self.advertLocationPolicy, 0);
        QCOMPARE(m_messages, QStringList{"Success: Setting saved!"});
        // Emptied again so that the empty list at the end speaks only for the dismissed question.
        m_radio->commands.clear();
        auto again = probe(state->toggleAdvertLocationPolicy());
        answer(false);
        QTRY_VERIFY(again->done);
        QCOMPARE(state->advertLocationPolicy(), 0);
        QCOMPARE(commandCodes(), QList<int>());
    }

    void theThemeCycles_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("next");
        // The cycle runs auto, light, dark and back to auto, and having nothing stored counts as
        // auto.
        QTest::newRow("nothing stored") << "" << "Auto" << "light";
        QTest::newRow("auto") << "auto" << "Auto" << "light";
        QTest::newRow("light") << "light" << "Light" << "dark";
        QTest::newRow("dark") << "dark" << "Dark" << "auto";
        // An unknown value is labelled Auto, yet the next step stores auto and not light: it is
        // first turned into a known value.
        QTest::newRow("unknown") << "blue" << "Auto" << "auto";
    }

    void theThemeCycles()
    {
        QFETCH(QString, stored);
        QFETCH(QString, label);
        QFETCH(QString, next);
        if (!stored.isEmpty())
            await(Preferences::appTheme().set(stored));
        SettingsScreenState state;
        // The label follows the stored preference only after start(), and it arrives a little
        // later, so it is polled.
        state.start();
        QTRY_COMPARE(state.themeLabel(), label);
        await(state.cycleTheme());
        // Read from the store itself, to show that the new theme was saved and not just displayed.
        // The state then picks it up on its own.
        QCOMPARE(await(PreferenceReads::strict(Preferences::appTheme())), std::optional<QString>(next));
        QTRY_COMPARE(state.themeValue(), next);
    }

    void clearingThePositionAsksThenReadsAgain()
    {
        connectRadio();
        auto state = loadedScreen();
        auto clearing = probe(state->clearPosition());
        answer(true);
        QTRY_VERIFY(clearing->done);
        QCOMPARE(m_radio->self.advLat, 0);
        QCOMPARE(m_radio->self.advLon, 0);
        // The 0.0 is the loaded form of the radio's 0, so it shows that the inputs were filled
        // from a new reading.
        QTRY_COMPARE(state->latitudeInput(), QStringLiteral("0.0"));
        QCOMPARE(m_messages, QStringList{"Success: Position Cleared"});
    }

    void theMapButtonStartsAtATypedPositionOnly_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<bool>("initial");
        QTest::newRow("both given") << "-41.29" << "174.78" << true;
        // A latitude of 0 is treated like no position, as is an empty field. 95 is outside the 90
        // degrees a latitude can have.
        QTest::newRow("latitude 0") << "0" << "174.78" << false;
        QTest::newRow("longitude empty") << "-41.29" << "" << false;
        QTest::newRow("off the map") << "95" << "174.78" << false;
    }

    void theMapButtonStartsAtATypedPositionOnly()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(bool, initial);
        SettingsScreenState state;
        state.setLatitudeInput(latitude);
        state.setLongitudeInput(longitude);
        QVariantMap pushed;
        // The lambda writes to a local variable, so the connection is cut as soon as the route has
        // been pushed and cannot outlive that variable.
        const QMetaObject::Connection watch = connect(NavigationHost::instance(), &NavigationHost::pushRequested, this,
                                                      [&pushed](const QUrl &, const QVariantMap &properties) { pushed = properties; });
        auto selecting = probe(state.selectPosition());
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), PositionSelectorScreen::routeName());
        disconnect(watch);
        QCOMPARE(pushed.contains(QStringLiteral("initialPosition")), initial);
        // Going back with these values stands for the user picking a point on the map.
        NavigationHost::instance()->goBack(QVariantMap{{QStringLiteral("latitude"), -33.8688}, {QStringLiteral("longitude"), 151.2093}});
        QTRY_VERIFY(selecting->done);
        // A picked position is written with six fixed decimals, whereas a loaded one drops its
        // trailing zeros and would read -33.8688.
        QCOMPARE(state.latitudeInput(), QStringLiteral("-33.868800"));
        QCOMPARE(state.longitudeInput(), QStringLiteral("151.209300"));
    }

    void aScreenClosedDuringItsLoadChangesNothing()
    {
        m_radio->failingCommands.insert(C::appStart, Constants::errorCodes.illegalArg);
        connectRadio();
        Clock::setTimeoutScale(0.01);   // the refused self info ends at the exchange's bound
        m_messages.clear();
        auto state = std::make_unique<SettingsScreenState>();
        auto loading = probe(state->reload());
        // The state is destroyed while its loading task is still suspended. When the task resumes
        // it must see that its owner is gone and touch none of its members.
        state.reset();
        QTRY_VERIFY(loading->done);
        // The request already under way is sent once. Its refusal shows no message, and the device
        // query that would follow is left out.
        QTRY_COMPARE(commandsOf(C::appStart), 1);
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(commandsOf(C::deviceQuery), 0);
    }

    // Presets ---------------------------------------------------------------------------------------

    void aPresetFillsTheInputsAndSendsNothing_data()
    {
        QTest::addColumn<QString>("bandwidth");
        QTest::addColumn<QString>("sf");
        QTest::addColumn<QString>("cr");
        QTest::addColumn<QString>("message");
        QTest::newRow("62.5 / 7 / 5") << "62.5" << "7" << "5" << "Info: Please click the check mark to save the selected radio settings.";
        // The bandwidth is compared as a number, so 62.50 matches the 62.5 entry. It is taken as
        // kHz, so 62500 matches nothing.
        QTest::newRow("62.50") << "62.50" << "7" << "5" << "Info: Please click the check mark to save the selected radio settings.";
        QTest::newRow("in Hz") << "62500" << "7" << "5" << "Error: The selected bandwidth is not supported";
        QTest::newRow("no bandwidth") << "" << "7" << "5" << "Error: The selected bandwidth is not supported";
        QTest::newRow("spreading factor 13") << "62.5" << "13" << "5" << "Error: The selected spreading factor is not supported";
        QTest::newRow("coding rate 4") << "62.5" << "7" << "4" << "Error: The selected coding rate is not supported";
    }

    void aPresetFillsTheInputsAndSendsNothing()
    {
        QFETCH(QString, bandwidth);
        QFETCH(QString, sf);
        QFETCH(QString, cr);
        QFETCH(QString, message);
        connectRadio();
        auto state = loadedScreen();
        await(state->applyPreset(preset(QStringLiteral("EU"), bandwidth, sf, cr)));
        QCOMPARE(m_messages, QStringList{message});
        // The expected message tells the two cases apart: only an accepted preset ends in an
        // "Info".
        const bool taken = message.startsWith(QLatin1String("Info"));
        // A refused preset must leave all inputs as they were, the frequency too, though its own
        // frequency is fine. Otherwise the screen would mix preset and radio values.
        QCOMPARE(state->frequencyInput(), QString(taken ? "869.618" : "869.525"));
        QCOMPARE(state->selectedBandwidth(), std::optional<double>(taken ? 62.5 : 250.0));
        QCOMPARE(state->selectedSpreadingFactor(), std::optional<int>(taken ? 7 : 11));
        // 5 in both cases, since the accepted presets carry the same coding rate as the radio.
        QCOMPARE(state->selectedCodingRate(), std::optional<int>(5));
        if (taken)
            QCOMPARE(dialogs()->messageDuration(), 5000ms);
        QCOMPARE(commandCodes(), QList<int>());
    }

    void aPresetWhoseFrequencyIsNoNumberStopsTheSave()
    {
        connectRadio();
        auto state = loadedScreen();
        SuggestedRadioSetting entry = preset(QStringLiteral("Odd"), QStringLiteral("125"), QStringLiteral("9"), QStringLiteral("5"));
        // The frequency of a preset is not checked when it is applied. It goes into the field as
        // it is, and the save's own check has to catch it.
        entry.frequency = QStringLiteral("abc");
        Clock::setTimeoutScale(0.01);   // the save's message waits for the preset's to slide out
        await(state->applyPreset(entry));
        QCOMPARE(state->frequencyInput(), QStringLiteral("abc"));
        // Drops the preset's info message, so the list below holds only what the save says.
        m_messages.clear();
        await(state->save());
        QTRY_COMPARE(m_messages, QStringList{"Error: Frequency is required!"});
        QCOMPARE(commandCodes(), QList<int>());
    }

    void theSheetSearchesTitleAndDescription_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty keeps the order") << "" << QStringList{"EU Narrow", "US Wide", "Long Range"};
        // Upper and lower case make no difference, in the query or in the entry.
        QTest::newRow("capitals find small letters") << "NARROW" << QStringList{"EU Narrow"};
        QTest::newRow("description") << "coast" << QStringList{"US Wide"};
        // The leading blank is part of the search. It still finds "US Wide" because a blank stands
        // before the word there.
        QTest::newRow("not trimmed") << " wide" << QStringList{"US Wide"};
        QTest::newRow("nothing") << "xyz" << QStringList{};
    }

    void theSheetSearchesTitleAndDescription()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        // The descriptions are given explicitly. The helper's default, "Narrow band", would make
        // each entry match the search for NARROW.
        await(Preferences::configSuggestedRadioSettingsEntries().set(
            {preset("EU Narrow", "62.5", "8", "8", "Europe"), preset("US Wide", "250", "11", "5", "West coast"),
             preset("Long Range", "125", "12", "8", "Slow")}));
        SuggestedRadioSettingsSelectorBottomSheetState state(QStringLiteral("Select Radio Settings"), {});
        await(state.loadPreferences());
        state.setSearchQuery(query);
        QStringList titles;
        for (const QVariant &row : state.shownEntries())
            titles << row.toMap().value(QStringLiteral("title")).toString();
        QCOMPARE(titles, shown);
    }

    void aTappedEntryClosesTheSheetThenCallsBack()
    {
        await(Preferences::configSuggestedRadioSettingsEntries().set({preset("EU Narrow", "62.5", "8", "8")}));
        QStringList seen;
        const QString route = SuggestedRadioSettingsSelectorBottomSheet::routeName();
        QSignalSpy pushes(NavigationHost::instance(), &NavigationHost::pushRequested);
        // The callback notes whether the sheet is still the top route when it runs. The expected
        // text has no "(open)", so the sheet must be closed before the caller hears of the choice.
        auto picking = probe(SuggestedRadioSettingsSelectorBottomSheet::open(
            QStringLiteral("Select Radio Settings"), [&seen, route](const SuggestedRadioSetting &entry) {
                seen << entry.title + (NavigationHost::instance()->topRoute() == route ? " (open)" : "");
            }));
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().at(2).toString(), route);
        // What the pushed view's state is given.
        SuggestedRadioSettingsSelectorBottomSheetState state;
        // The ticket travels in the pushed properties and links this new state to the title and
        // the callback given to open().
        state.setRequestTicket(pushes.first().at(1).toMap().value(QStringLiteral("requestTicket")).toInt());
        QCOMPARE(state.title(), QStringLiteral("Select Radio Settings"));
        QTRY_COMPARE(state.entryCount(), 1);
        state.select(0);
        // Checked without polling: the callback has run by the time select() returns. Only the end
        // of the open() task is waited for.
        QCOMPARE(seen, QStringList{"EU Narrow"});
        QTRY_VERIFY(picking->done);
    }

    void nothingStoredAndNoServerGivesTheEmptyState()
    {
        // No API host is set: the fetch ends at once without entries.
        SuggestedRadioSettingsSelectorBottomSheetState state(QStringLiteral("Select Radio Settings"), {});
        await(state.reload());
        QVERIFY(!state.isLoading());
        QCOMPARE(state.entryCount(), 0);
        // No entries and no server is an ordinary state, so it shows no info message.
        QVERIFY(!state.hasInfoMessage());
        await(Preferences::configSuggestedRadioSettingsEntries().set({preset("Later", "125", "9", "5")}));
        await(state.reload());
        // A later reload finds what has been stored meanwhile, even though fetching still brings
        // nothing.
        QCOMPARE(state.entryCount(), 1);
    }

    // Reboot and factory reset ----------------------------------------------------------------------

    void rebootAsksSendsDisconnectsAndCloses()
    {
        connectRadio();
        // Opened as a route, so that its task ends when the reboot closes the screen. The state is
        // made separately, since no view is there to create it.
        auto screen = probe(SettingsScreen::open());
        auto state = loadedScreen();
        auto rebooting = probe(state->reboot());
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), QStringLiteral("Confirm Reboot"));
        QCOMPARE(dialogs()->confirmButtonText(), QStringLiteral("Reboot"));
        dialogs()->answerConfirm(true);
        QTRY_VERIFY(rebooting->done);
        QCOMPARE(commandCodes(), QList<int>{C::reboot});
        // The text after the code is part of the command and has to be exactly this word.
        QCOMPARE(lastCommand(C::reboot).mid(1), QByteArray("reboot"));
        QVERIFY(!m_managers.connections->isConnected());
        QTRY_VERIFY(screen->done);
        // The message is looked for after the screen has closed, so it must not depend on that
        // screen being open.
        QTRY_COMPARE(m_messages.last(), QStringLiteral("Success: Device is rebooting. You will need to reconnect!"));
    }

    void aRefusedRebootKeepsTheScreen()
    {
        m_radio->failingCommands.insert(C::reboot, Constants::errorCodes.illegalArg);
        connectRadio();
        auto screen = probe(SettingsScreen::open());
        auto state = loadedScreen();
        auto rebooting = probe(state->reboot());
        answer(true);
        QTRY_VERIFY(rebooting->done);
        // The text is the general "error" and not the radio's "Illegal Arg", which the factory
        // reset does show.
        QCOMPARE(m_messages, QStringList{"Failed to reboot!: error"});
        // Disconnecting and closing come only after the radio has accepted the command; a refusal
        // leaves both as they were.
        QVERIFY(m_managers.connections->isConnected());
        QCOMPARE(NavigationHost::instance()->topRoute(), SettingsScreen::routeName());
        QVERIFY(!screen->done);
    }

    void aConfirmedFactoryResetClosesBothScreens()
    {
        connectRadio();
        // Two screens lie on top of each other here, and each open() task ends when its own screen
        // closes. The reset has to close both.
        auto settings = probe(SettingsScreen::open());
        auto state = loadedScreen();
        auto opening = probe(state->openFactoryReset());
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), FactoryResetScreen::routeName());
        FactoryResetScreenState reset;
        // Static, so the name comes from the connected radio's self info and not from the state
        // created above.
        QCOMPARE(FactoryResetScreenState::subtitle(), QStringLiteral("Fake Radio"));
        auto resetting = probe(reset.factoryReset());
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), QStringLiteral("Confirm Factory Reset"));
        dialogs()->answerConfirm(true);
        QTRY_VERIFY(resetting->done);
        QCOMPARE(lastCommand(C::factoryReset).mid(1), QByteArray("reset"));
        QVERIFY(!m_managers.connections->isConnected());
        QTRY_VERIFY(opening->done);
        QTRY_VERIFY(settings->done);
        // A depth of 1 shows that the reset closed both screens but did not go back further than
        // the first route.
        QCOMPARE(NavigationHost::instance()->depth(), 1);   // the home screen
        QCOMPARE(m_messages.last(), QStringLiteral("Success: Device is factory resetting."));
        // Stays for 10 seconds, twice as long as the notice after picking a preset.
        QCOMPARE(dialogs()->messageDuration(), 10000ms);
    }

    void aFactoryResetThatIsDismissedOrRefusedStays_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("dismissed") << false << QStringList{};
        QTest::newRow("refused") << true << QStringList{"Failed to factory reset!: Illegal Arg"};
    }

    void aFactoryResetThatIsDismissedOrRefusedStays()
    {
        QFETCH(bool, confirmed);
        QFETCH(QStringList, messages);
        // Set for both rows. When the question is dismissed the command is never sent, so the
        // refusal has no effect there.
        m_radio->failingCommands.insert(C::factoryReset, Constants::errorCodes.illegalArg);
        connectRadio();
        auto opening = probe(FactoryResetScreen::open());
        m_radio->commands.clear();
        FactoryResetScreenState reset;
        auto resetting = probe(reset.factoryReset());
        answer(confirmed);
        QTRY_VERIFY(resetting->done);
        QCOMPARE(m_messages, messages);
        // A confirmed reset is tried once and not repeated after the refusal.
        QCOMPARE(commandsOf(C::factoryReset), confirmed ? 1 : 0);
        QVERIFY(m_managers.connections->isConnected());
        QCOMPARE(NavigationHost::instance()->topRoute(), FactoryResetScreen::routeName());
        // The screen's task is still running, so whoever opened it has not been told that it
        // closed.
        QVERIFY(!opening->done);
    }
};

QTEST_MAIN(SettingsScreenTest)
#include "tst_settings_screen.moc"
