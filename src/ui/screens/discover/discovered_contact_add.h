#pragma once

#include "store/database/contact_tables.h"

#include <QCoro/QCoroTask>
#include <QList>

/** What both heard-node screens do to add a node to the radio's contacts. */
namespace DiscoveredContactAdd {
/** Whether a contact of the list has the key, byte for byte. */
bool hasAddedContact(const QList<Contact> &contacts, const QByteArray &publicKey);
/** True when no contact holds the key, or the user agrees to overwrite the one that does. */
QCoro::Task<bool> confirmOverwrite(QByteArray publicKey);
/** Adds the node with its advertised position in degrees and reports the outcome; never fails. */
QCoro::Task<> add(DiscoveredContact node);
} // namespace DiscoveredContactAdd
