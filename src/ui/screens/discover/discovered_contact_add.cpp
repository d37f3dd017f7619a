/*
 * Adds a heard node to the radio's contacts in two separate steps that the caller chains.
 * confirmOverwrite looks the key up in the database and asks only when a contact already holds it;
 * add then sends the request and shows a success or error dialog. add does not look for an
 * existing contact itself, so a caller that skips the first step gets no question.
 */
#include "ui/screens/discover/discovered_contact_add.h"

#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "ui/utils/dialog_util.h"

#include <algorithm>
#include <exception>

bool DiscoveredContactAdd::hasAddedContact(const QList<Contact> &contacts, const QByteArray &publicKey)
{
    return std::any_of(contacts.cbegin(), contacts.cend(), [&](const Contact &c) { return c.publicKey == publicKey; });
}

QCoro::Task<bool> DiscoveredContactAdd::confirmOverwrite(QByteArray publicKey)
{
    const std::shared_ptr<Database> database = DatabaseManager::database();
    // Without a database there is nothing to compare with, so the answer is yes and no question is
    // asked.
    if (!database)
        co_return true;
    QCoro::Task<std::optional<Contact>> reading = database->getContact(publicKey);
    const std::optional<Contact> existing = co_await std::move(reading);
    if (!existing)
        co_return true;
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to add this contact? The existing contact will be overwritten!"),
        QStringLiteral("Contact Already Exists"));
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

QCoro::Task<> DiscoveredContactAdd::add(DiscoveredContact node)
{
    // A coroutine can't co_await inside a catch handler, so the exception is carried out of it and
    // its dialog is awaited below.
    std::exception_ptr failure;
    try {
        AddContactOptions options;
        // The advert holds millionths of a degree as an integer: 52520000 becomes 52.52.
        options.latitude = double(node.advLat) / 1000000.0;
        options.longitude = double(node.advLon) / 1000000.0;
        QCoro::Task<> adding = RequestManager::instance().addContact(int(node.type), node.publicKey, node.advName, options);
        co_await std::move(adding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> telling = DialogUtil::showErrorException(failure, QStringLiteral("Failed to add contact!"));
        co_await std::move(telling);
        co_return;
    }
    QCoro::Task<> telling = DialogUtil::showSuccessMessage(QStringLiteral("Contact has been added!"));
    co_await std::move(telling);
}
