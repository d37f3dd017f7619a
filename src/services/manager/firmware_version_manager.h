/*
 * Turns the protocol version the radio reports into yes-or-no answers, with the minimum for each
 * feature held as a constant.
 */
#pragma once

#include <QCoro/QCoroTask>

/** Whether the connected radio's firmware has a feature: one device query per check, nothing kept. */
class FirmwareVersionManager
{
public:
    FirmwareVersionManager() = delete;

    /* Each is the lowest version that passes its check: a radio reporting 4 passes the first two
       and fails the last two. */
    static constexpr int singleContactFetchVersion = 3;
    static constexpr int unlimitedTextMessageRetriesVersion = 4;
    static constexpr int sharePositionInAdvertVersion = 6;
    static constexpr int discoverRequestResponseVersion = 8;

    static QCoro::Task<int> getFirmwareProtocolVersion();
    static QCoro::Task<bool> isFirmwareProtocolVersionSupported(int leastVersion);
    static QCoro::Task<bool> isSingleContactFetchSupported();
    static QCoro::Task<bool> isUnlimitedTextMessageRetriesSupported();
    static QCoro::Task<bool> isSharePositionInAdvertSupported();
    static QCoro::Task<bool> isDiscoverRequestResponseSupported();
};
