#include "fake_radio_stock.h"

#include "fake_radio_server.h"

#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/utils/channel_util.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"

#include <QTimer>

namespace {


QByteArray keyOf(char first)
{
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(char(first + i * 7));
    return key;
}

ContactResponse contact(char keyStart, int type, const QString &name, int32_t lat, int32_t lon, int outPathLen)
{
    const uint32_t now = uint32_t(Clock::nowSeconds());
    ContactResponse c;
    c.publicKey = keyOf(keyStart);
    c.type = type;
    c.outPathLen = outPathLen;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    for (int i = 0; i < outPathLen; ++i)
        c.outPath[i] = char(0x10 + i);
    c.advName = name;
    c.lastAdvert = now - 600;
    c.advLat = lat;
    c.advLon = lon;
    c.lastMod = now - 300;
    return c;
}

/** A node's status block of plausible figures; with the repeater's trailing receive air time or without. */
QByteArray statusOf(int milliVolts, uint32_t uptime, bool withRxAirtime)
{
    BufferWriter w;
    w.writeUInt16LE(milliVolts).writeUInt16LE(0).writeUInt16LE(uint16_t(int16_t(-112))).writeUInt16LE(uint16_t(int16_t(-87)));
    w.writeUInt32LE(15234).writeUInt32LE(4321).writeUInt32LE(uptime / 40).writeUInt32LE(uptime);
    w.writeUInt32LE(3000).writeUInt32LE(1321).writeUInt32LE(12000).writeUInt32LE(3234);
    w.writeUInt16LE(0).writeUInt16LE(uint16_t(int16_t(-13))).writeUInt16LE(12).writeUInt16LE(345);
    if (withRxAirtime)
        w.writeUInt32LE(uptime / 12);
    return w.toBytes();
}

// The repeater hears 23 neighbours (at most 8 of them by the text command), two of them stored
// repeaters with positions; its access list holds Alice, the own radio and a stranger.
void stockNeighbours(FakeRadio &radio, FakeRadio::RemoteNode &repeater)
{
    repeater.neighbours = FakeRadio::manyNeighbours(23);
    const auto types = Constants::advTypes;
    ContactResponse ridge = contact('\x50', types.repeater, QStringLiteral("North Ridge Repeater"), 51600000, -200000, -1);
    ridge.publicKey.replace(0, 4, QByteArray::fromHex("50505050"));
    ContactResponse marsh = contact('\x51', types.repeater, QStringLiteral("Marsh Repeater \U0001F33E"), 51450000, -20000, -1);
    marsh.publicKey.replace(0, 4, QByteArray::fromHex("51515151"));
    radio.contacts << ridge << marsh;
    repeater.accessList = radio.contacts[0].publicKey.left(6) + char(2) + radio.self.publicKey.left(6) + char(3)
                          + QByteArray::fromHex("0102030405ff01");
}

void stockNodesAndMessages(FakeRadio &radio)
{
    const auto types = Constants::advTypes;
    radio.contacts = {
        contact('\x21', types.chat, QStringLiteral("Alice"), 51507400, -127800, 0),
        contact('\x42', types.repeater, QStringLiteral("Hilltop Repeater"), 51520000, -100000, -1),
        contact('\x63', types.room, QStringLiteral("Club Room"), 0, 0, 2),
        contact('\x84', types.sensor, QStringLiteral("Weather Sensor"), 51510000, -120000, 1),
    };
    // The repeater, room and sensor answer logins (admin "password", guest "guest"), status requests
    // and typed commands over the mesh.
    FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
    repeater.publicKey = radio.contacts[1].publicKey;
    repeater.name = radio.contacts[1].advName;
    repeater.statusData = statusOf(4125, 86400 * 3 + 3600 * 5 + 60 * 7, true);
    FakeRadio::RemoteNode room = FakeRadio::roomServerNode();
    room.publicKey = radio.contacts[2].publicKey;
    room.name = radio.contacts[2].advName;
    room.guestPassword = QStringLiteral("guest");
    room.statusData = statusOf(3890, 3600 * 26, false) + BufferWriter().writeUInt16LE(42).writeUInt16LE(17).toBytes();
    FakeRadio::RemoteNode sensor = FakeRadio::sensorNode();
    sensor.publicKey = radio.contacts[3].publicKey;
    sensor.name = radio.contacts[3].advName;
    sensor.guestPassword = QStringLiteral("guest");
    sensor.lppData = FakeRadio::sensorTelemetry();
    stockNeighbours(radio, repeater);
    // A repeater nobody stored answers node discovery a few seconds late, with only a key prefix.
    FakeRadio::RemoteNode ridge = FakeRadio::repeaterNode();
    ridge.publicKey = keyOf('\x5e');
    ridge.name = QStringLiteral("Moor Repeater");
    ridge.answerAs = ridge.publicKey.left(8);
    ridge.snrQuarters = -41;
    ridge.discoverHeardSnrQuarters = -9;
    ridge.discoverDelayMs = 3000;
    radio.remoteNodes = {repeater, room, sensor, ridge};
    radio.channels = {
        {.channelIdx = 0, .name = QStringLiteral("Public"), .secret = Constants::publicChannelSecret()},
        {.channelIdx = 1, .name = QStringLiteral("#test"),
         .secret = HexUtil::hexToBytes(ChannelUtil::getHashtagChannelKey(QStringLiteral("#test")))},
    };
    const uint32_t now = uint32_t(Clock::nowSeconds());
    radio.queueContactMessage({.pubKeyPrefix = radio.contacts[0].publicKey.left(6), .pathLen = 0, .txtType = 0,
                               .senderTimestamp = now - 60, .text = QStringLiteral("Hello from the fake radio"),
                               .snr = 7.5});
    radio.queueChannelMessage({.channelIdx = 0, .pathLen = 1, .txtType = 0, .senderTimestamp = now - 30,
                               .text = QStringLiteral("Bob: anyone on?"), .snr = -2.25});
    // Each own channel text is heard repeated a moment later: by the hilltop repeater, and over two hops
    // ending at a node nobody stored.
    radio.channelRepeatPaths = {QByteArray::fromHex("42"), QByteArray::fromHex("427e")};
    // A direct text is heard acknowledged a moment after the radio took it.
    radio.acknowledgementDelay = [](const FakeRadio::SentText &) { return std::optional<int>(1500); };
    radio.storageUsedKb = 96;
    radio.storageTotalKb = 1408;
}

// A firmware new enough for the option screens, a GPS to switch, and one contact that may ask for
// the radio's position.
void stockOptions(FakeRadio &radio)
{
    radio.device.firmwareProtocolVersion = 8;
    radio.self.telemetryModes = 0x26;
    radio.customVars = {{QStringLiteral("gps"), QStringLiteral("0")}};
    radio.contacts[0].flags = Constants::telemetryPermissions.location << 1;
}

// The radio stands in London; traces along its repeaters come back with scripted link SNRs, and path
// finding to Alice goes out over the hilltop repeater and back over the ridge and the hilltop.
void stockPaths(FakeRadio &radio)
{
    radio.self.advLat = 51500000;
    radio.self.advLon = -125000;
    radio.contacts.append(contact('\xa5', Constants::advTypes.repeater, QStringLiteral("Ridge Repeater \u26F0\uFE0F"),
                                  51530000, -90000, -1));
    FakeRadio::RemoteNode ridge = FakeRadio::repeaterNode();
    ridge.publicKey = radio.contacts.last().publicKey;
    ridge.name = radio.contacts.last().advName;
    FakeRadio::RemoteNode alice;
    alice.publicKey = radio.contacts[0].publicKey;
    alice.type = Constants::advTypes.chat;
    alice.name = radio.contacts[0].advName;
    alice.outPath = radio.contacts[1].publicKey.left(1);
    alice.inPath = ridge.publicKey.left(1) + radio.contacts[1].publicKey.left(1);
    radio.remoteNodes.append(ridge);
    radio.remoteNodes.append(alice);
    radio.traceHopSnrQuarters = {38, 22, 15, 30};
    radio.traceLastSnrQuarters = 27;
}

} // namespace

void FakeRadioStock::stockRadio(FakeRadio &radio)
{
    stockNodesAndMessages(radio);
    stockOptions(radio);
    stockPaths(radio);
}

// Nodes the radio hears advertising a moment after each connection, as new adverts of manual-add mode:
// direct, over repeaters, over an unknown path, without a position, and one with a long emoji name.
void FakeRadioStock::stockHeardNodes(FakeRadioServer &server)
{
    server.radio.self.manualAddContacts = 1;
    const auto types = Constants::advTypes;
    const auto heard = [](ContactResponse c, std::optional<QByteArray> path) {
        c.outPathLen = -1;
        return FakeRadio::HeardNode{c, path};
    };
    const QList<FakeRadio::HeardNode> nodes{
        heard(contact('\x15', types.chat, QStringLiteral("Bob"), 51509000, -125000, 0), QByteArray()),
        heard(contact('\x36', types.repeater, QStringLiteral("Crag Repeater"), 51530000, -90000, 0),
              QByteArray::fromHex("42")),
        heard(contact('\x57', types.room, QStringLiteral("Village Hall"), 0, 0, 0), QByteArray::fromHex("4236a1")),
        heard(contact('\x78', types.chat, QStringLiteral("🌲🌲 Wandering Walker Taupo"),
                      51500000, -140000, 0),
              std::nullopt),
        heard(contact('\x99', types.sensor, QStringLiteral("River Gauge"), 51495000, -110000, 0), QByteArray::fromHex("42")),
    };
    QObject::connect(&server, &FakeRadioServer::clientConnected, &server, [&server, nodes] {
        QTimer::singleShot(3000, &server, [&server, nodes] {
            for (const FakeRadio::HeardNode &node : nodes)
                server.radio.hearAdvert(node);
        });
    });
}

