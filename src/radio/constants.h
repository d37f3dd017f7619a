/*
 * Gathers the integers and fixed values that frames are built from and matched against, grouped
 * into structs of static constants so that equal numbers from different groups keep separate
 * names. The command, response and push groups also carry a table of name and number pairs
 * repeating their constants, so a code added there has to be entered twice and the array size
 * raised. An inline object for each struct then offers the same constants through an instance
 * name. Only the UUID comparison and the decoded channel key need code at run time.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <string_view>
#include <utility>

/** The protocol's numbers and a few fixed values; code that builds or reads frames names these. */
namespace Constants {

using Member = std::pair<std::string_view, int>;

// The numbering has gaps (5, 21, 25, 28 and 29 among them), so a code is not its position in the
// table: members[4] is setDeviceTime, whose code is 6. The numbers also overlap the response
// codes: 1 is appStart here and err there, so a bare number means nothing without its direction.
struct CommandCodes {
    static constexpr int appStart = 1;
    static constexpr int sendTxtMsg = 2;
    static constexpr int sendChannelTxtMsg = 3;
    static constexpr int getContacts = 4;
    static constexpr int setDeviceTime = 6;
    static constexpr int sendSelfAdvert = 7;
    static constexpr int setAdvertName = 8;
    static constexpr int addUpdateContact = 9;
    static constexpr int syncNextMessage = 10;
    static constexpr int setRadioParams = 11;
    static constexpr int setTxPower = 12;
    static constexpr int resetPath = 13;
    static constexpr int setAdvertLatLon = 14;
    static constexpr int removeContact = 15;
    static constexpr int shareContact = 16;
    static constexpr int exportContact = 17;
    static constexpr int importContact = 18;
    static constexpr int reboot = 19;
    static constexpr int getBatteryVoltage = 20;
    static constexpr int deviceQuery = 22;
    static constexpr int exportPrivateKey = 23;
    static constexpr int importPrivateKey = 24;
    static constexpr int sendLogin = 26;
    static constexpr int sendStatusReq = 27;
    static constexpr int getContactByKey = 30;
    static constexpr int getChannel = 31;
    static constexpr int setChannel = 32;
    static constexpr int signStart = 33;
    static constexpr int signData = 34;
    static constexpr int signFinish = 35;
    static constexpr int sendTracePath = 36;
    static constexpr int setDevicePin = 37;
    static constexpr int setOtherParams = 38;
    static constexpr int sendTelemetryReq = 39;
    static constexpr int getCustomVars = 40;
    static constexpr int setCustomVar = 41;
    static constexpr int getAdvertPath = 42;
    static constexpr int sendBinaryReq = 50;
    static constexpr int factoryReset = 51;
    static constexpr int sendPathDiscoveryReq = 52;
    static constexpr int sendControlData = 55;

    // The size is written out by hand. One pair too many does not compile, but one too few leaves
    // a last element with an empty name and the number 0, because missing elements are
    // value-initialised. The names are views of string literals, so they stay valid for the whole
    // run.
    static constexpr std::array<Member, 41> members{{
        {"appStart", 1}, {"sendTxtMsg", 2}, {"sendChannelTxtMsg", 3}, {"getContacts", 4},
        {"setDeviceTime", 6}, {"sendSelfAdvert", 7}, {"setAdvertName", 8}, {"addUpdateContact", 9},
        {"syncNextMessage", 10}, {"setRadioParams", 11}, {"setTxPower", 12}, {"resetPath", 13},
        {"setAdvertLatLon", 14}, {"removeContact", 15}, {"shareContact", 16}, {"exportContact", 17},
        {"importContact", 18}, {"reboot", 19}, {"getBatteryVoltage", 20}, {"deviceQuery", 22},
        {"exportPrivateKey", 23}, {"importPrivateKey", 24}, {"sendLogin", 26}, {"sendStatusReq", 27},
        {"getContactByKey", 30}, {"getChannel", 31}, {"setChannel", 32}, {"signStart", 33},
        {"signData", 34}, {"signFinish", 35}, {"sendTracePath", 36}, {"setDevicePin", 37},
        {"setOtherParams", 38}, {"sendTelemetryReq", 39}, {"getCustomVars", 40}, {"setCustomVar", 41},
        {"getAdvertPath", 42}, {"sendBinaryReq", 50}, {"factoryReset", 51}, {"sendPathDiscoveryReq", 52},
        {"sendControlData", 55},
    }};
};

// These run from 0 to 23 without a gap, so here members[n].second equals n. Because ok is 0, a
// missing response cannot be marked by 0 or tested by truth value. Some names also exist as
// commands with another number: exportContact is 17 as a command and 11 here, signStart 33 and 19.
struct ResponseCodes {
    static constexpr int ok = 0;
    static constexpr int err = 1;
    static constexpr int contactsStart = 2;
    static constexpr int contact = 3;
    static constexpr int endOfContacts = 4;
    static constexpr int selfInfo = 5;
    static constexpr int sent = 6;
    static constexpr int contactMsgRecv = 7;
    static constexpr int channelMsgRecv = 8;
    static constexpr int currTime = 9;
    static constexpr int noMoreMessages = 10;
    static constexpr int exportContact = 11;
    static constexpr int battAndStorage = 12;
    static constexpr int deviceInfo = 13;
    static constexpr int privateKey = 14;
    static constexpr int disabled = 15;
    // As event keys, 7 and 16 are unrelated numbers: a listener registered for contactMsgRecv is
    // not called for contactMsgRecvV3. The same holds for the channel pair, 8 and 17.
    static constexpr int contactMsgRecvV3 = 16;
    static constexpr int channelMsgRecvV3 = 17;
    static constexpr int channelInfo = 18;
    static constexpr int signStart = 19;
    static constexpr int signature = 20;
    static constexpr int customVars = 21;
    static constexpr int advertPath = 22;
    static constexpr int tuningParams = 23;

    static constexpr std::array<Member, 24> members{{
        {"ok", 0}, {"err", 1}, {"contactsStart", 2}, {"contact", 3}, {"endOfContacts", 4},
        {"selfInfo", 5}, {"sent", 6}, {"contactMsgRecv", 7}, {"channelMsgRecv", 8}, {"currTime", 9},
        {"noMoreMessages", 10}, {"exportContact", 11}, {"battAndStorage", 12}, {"deviceInfo", 13},
        {"privateKey", 14}, {"disabled", 15}, {"contactMsgRecvV3", 16}, {"channelMsgRecvV3", 17},
        {"channelInfo", 18}, {"signStart", 19}, {"signature", 20}, {"customVars", 21},
        {"advertPath", 22}, {"tuningParams", 23},
    }};
};

// Values start at 128, the top bit of a byte, so they cannot collide with responses 0 to 23 and
// both groups can be keys of one EventEmitter. They have to be read unsigned: readUInt8 gives 128
// for the byte 0x80, while readInt8 gives -128 and matches nothing here. 132 and 134 have no name.
struct PushCodes {
    static constexpr int advert = 128;
    static constexpr int pathUpdated = 129;
    static constexpr int sendConfirmed = 130;
    static constexpr int msgWaiting = 131;
    static constexpr int loginSuccess = 133;
    static constexpr int statusResponse = 135;
    static constexpr int logRxData = 136;
    static constexpr int traceData = 137;
    static constexpr int newAdvert = 138;
    static constexpr int telemetryResponse = 139;
    static constexpr int binaryResponse = 140;
    static constexpr int pathDiscoveryResponse = 141;
    static constexpr int controlData = 142;

    static constexpr std::array<Member, 13> members{{
        {"advert", 128}, {"pathUpdated", 129}, {"sendConfirmed", 130}, {"msgWaiting", 131},
        {"loginSuccess", 133}, {"statusResponse", 135}, {"logRxData", 136}, {"traceData", 137},
        {"newAdvert", 138}, {"telemetryResponse", 139}, {"binaryResponse", 140},
        {"pathDiscoveryResponse", 141}, {"controlData", 142},
    }};
};

// CompanionErrorException::textFor switches on these six numbers as literals. A code added here
// without a case there is shown as "Unknown Error: 7".
struct ErrorCodes {
    static constexpr int unsupportedCommand = 1;
    static constexpr int notFound = 2;
    static constexpr int tableFull = 3;
    static constexpr int badState = 4;
    static constexpr int fileIoError = 5;
    static constexpr int illegalArg = 6;
};

struct TxtTypes {
    static constexpr int plain = 0;
    static constexpr int cliData = 1;
    static constexpr int signedPlain = 2;
};

// Counting starts at 1, so a zeroed field matches none of these kinds.
struct AdvTypes {
    static constexpr int chat = 1;
    static constexpr int repeater = 2;
    static constexpr int room = 3;
    static constexpr int sensor = 4;
};

struct SelfAdvertTypes {
    static constexpr int zeroHop = 0;
    static constexpr int flood = 1;
};

struct AdvertLocationPolicies {
    static constexpr int none = 0;
    static constexpr int share = 1;
};

// Alternatives, to be compared for equality; unlike TelemetryPermissions they are not bits to
// combine.
struct TelemetryModes {
    static constexpr int deny = 0;
    static constexpr int allowFlags = 1;
    static constexpr int allowAll = 2;
};

// One bit each, so they combine with OR: base and environment together are 1 | 4 = 5, and value &
// location tells whether 2 is included.
struct TelemetryPermissions {
    static constexpr int base = 1;
    static constexpr int location = 2;
    static constexpr int environment = 4;
};

// The first four are levels in the low two bits, the last two are separate flag bits. Mask with 3
// before comparing a level: 67 is 64 + 3, recvAlertsLo on top of admin. Testing a level as a bit
// misleads, since admin (3) also contains the bits of readOnly and readWrite.
struct AclPermissions {
    static constexpr int guest = 0;
    static constexpr int readOnly = 1;
    static constexpr int readWrite = 2;
    static constexpr int admin = 3;
    static constexpr int recvAlertsLo = 64;
    static constexpr int recvAlertsHi = 128;
};

struct BinaryRequestTypes {
    static constexpr int getAccessList = 5;
    static constexpr int getNeighbours = 6;
};

// 0x90 is 144 as an unsigned byte; read through readInt8 it would be -112 and never match.
struct ControlTypes {
    static constexpr int nodeDiscoverResp = 0x90;
};

// Directions are seen from the application: outgoing leads a frame sent to the radio.
struct SerialFrameTypes {
    static constexpr int incoming = 62;   // '>'
    static constexpr int outgoing = 60;   // '<'
};

struct Telemetry {
    static constexpr int selfChannel = 1;
};

// The three identifiers differ only in the eighth digit, so a shortened comparison would confuse
// them. By the usual convention of this UART-style service, RX and TX are named from the
// peripheral's side: the application writes to rxUuid and is notified through txUuid.
struct Ble {
    static constexpr const char *serviceUuid = "6E400001-B5A3-F393-E0A9-E50E24DCCA9E";
    static constexpr const char *rxUuid = "6E400002-B5A3-F393-E0A9-E50E24DCCA9E";
    static constexpr const char *txUuid = "6E400003-B5A3-F393-E0A9-E50E24DCCA9E";
    /** Identifiers compare as 128-bit values, so case and braces do not matter. */
    static bool sameUuid(const QString &a, const QString &b);
};

// The sets a LoRa modem setting is chosen from. Bandwidths are in kHz; a coding rate is the
// denominator of 4/5 to 4/8; a spreading factor is an exponent, so 12 means 2^12 = 4096 chips per
// symbol.
struct LoraSettings {
    // Values such as 7.8 and 41.7 have no exact binary form, so a bandwidth computed from another
    // unit may need a tolerance to be found here; 62.5 and 125 are exact.
    static constexpr std::array<double, 10> bandwidths{7.8, 10.4, 15.6, 20.8, 31.25, 41.7, 62.5, 125, 250, 500};
    static constexpr std::array<int, 4> codingRates{5, 6, 7, 8};
    static constexpr std::array<int, 8> spreadingFactors{5, 6, 7, 8, 9, 10, 11, 12};
};

// The members are static, so commandCodes.reboot and CommandCodes::reboot are the same constant,
// and both work in case labels. inline keeps one object per name however many sources include the
// header.
inline constexpr CommandCodes commandCodes{};
inline constexpr ResponseCodes responseCodes{};
inline constexpr PushCodes pushCodes{};
inline constexpr ErrorCodes errorCodes{};
inline constexpr TxtTypes txtTypes{};
inline constexpr AdvTypes advTypes{};
inline constexpr SelfAdvertTypes selfAdvertTypes{};
inline constexpr AdvertLocationPolicies advertLocationPolicies{};
inline constexpr TelemetryModes telemetryModes{};
inline constexpr TelemetryPermissions telemetryPermissions{};
inline constexpr AclPermissions aclPermissions{};
inline constexpr BinaryRequestTypes binaryRequestTypes{};
inline constexpr ControlTypes controlTypes{};
inline constexpr SerialFrameTypes serialFrameTypes{};
inline constexpr Telemetry telemetry{};
inline constexpr Ble ble{};
inline constexpr LoraSettings loraSettings{};

/** Records carry a signal-to-noise ratio as a signed byte of quarter decibels. */
inline constexpr double snrQuartersPerDb = 4.0;

// 24 characters, two of them padding, decode to 24 / 4 * 3 - 2 = 16 bytes.
inline constexpr const char *publicChannelSecretBase64 = "Qm3MmY5bIs5vKj1XdX9aFa==";
/** The 16-byte key of the built-in public channel, decoded on first use. */
const QByteArray &publicChannelSecret();

} // namespace Constants
