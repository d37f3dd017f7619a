#pragma once

// The benchmarks' heavy files: written where the application's start-up finds the last radio's file.

#include "test_util.h"

#include "radio/utils/hex_util.h"
#include "store/database/database.h"
#include "store/preferences.h"

/** Fills the file of the radio `ownKey` in one transaction and records that radio as the last one used. */
template <typename Fill>
void writeLastRadioFile(const QByteArray &ownKey, Fill fill)
{
    Database database(HexUtil::bytesToHex(ownKey));
    await(database.transaction(
        [fill, contacts = database.contacts(), messages = database.contactMessages(),
         readStates = database.contactMessagesReadState()](SqliteConnection &c) {
            fill(c, contacts, messages, readStates);
            return true;
        }));
    await(database.close());
    SelfInfoResponse self;
    self.publicKey = ownKey;
    self.name = QStringLiteral("Heavy user");
    await(Preferences::currentSelfInfo().set(self));
}
