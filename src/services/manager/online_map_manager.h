#pragma once

#include "services/manager/radio_access.h"
#include "store/database/contact_tables.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

class API;

/**
 * Puts nodes on the project's public map and takes them off. Each request's data is signed by the
 * radio with its own key and carries the own public key, so the API can check where it came from.
 * Every operation shows its failure as an error message and gives false; true means the API took it.
 */
class OnlineMapManager
{
public:
    OnlineMapManager(API &api, RadioAccess radio);

    /** Asks the user first, then publishes the contact's advert as the radio exports it. */
    QCoro::Task<bool> addContactMarker(Contact contact);
    /** Publishes the own advert; refused while the radio keeps its position out of adverts. */
    QCoro::Task<bool> addSelfMarker();
    /** Builds, signs and sends the add request for the given links. */
    QCoro::Task<bool> addMarkers(QStringList links);
    /** Removes a node (the own one when no key is given); the own key always signs. */
    QCoro::Task<bool> removeMarker(std::optional<QByteArray> publicKeyToRemove = std::nullopt);
    QCoro::Task<bool> removeSelfMarker() { return removeMarker(); }

    /** The compact add-request data: one "links" array, then the radio's "params". */
    static QByteArray addRequestData(const QStringList &links, const SelfInfoResponse &self);

private:
    API &m_api;
    RadioAccess m_radio;
};
