#pragma once

#include "message_list_model.h"

#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

/**
 * A conversation's watched page of messages: the newest page first, then older pages as the user
 * scrolls up, each result merged into the model. A member of its screen's state (`owner`), which
 * it reaches only while that object exists.
 */
template <typename Row>
class ConversationPage
{
public:
    static constexpr int pageSize = 50;
    /** Subscribes to the rows from a floor id up (none: the newest page). */
    using Watch = std::function<Subscription(std::optional<qint64> floorId, Database::RowsHandler<Row> onData)>;
    /** The floor of the page below an id. */
    using FindFloor = std::function<QCoro::Task<qint64>(qint64 belowId)>;

    /** `onShown` runs after each result, told whether it was the first. */
    ConversationPage(MessageListModel<Row> &model, QObject *owner, std::function<void(bool first)> onShown)
        : m_model(model), m_owner(owner), m_onShown(std::move(onShown))
    {
    }

    void start(Watch watch, FindFloor findFloor)
    {
        m_watch = std::move(watch);
        m_findFloor = std::move(findFloor);
        subscribe(std::nullopt);
    }

    bool hasOlder() const { return m_hasOlder; }

    /** Reads the next older page into the watched rows. */
    QCoro::Task<> loadOlder()
    {
        if (!m_findFloor || !m_hasOlder || m_loadingOlder || m_model.rows().isEmpty())
            co_return;
        m_loadingOlder = true;
        QPointer<QObject> guard(m_owner);
        QCoro::Task<qint64> finding = m_findFloor(m_model.rows().last().id);
        const qint64 floor = co_await std::move(finding);
        if (!guard)
            co_return;
        m_loadingOlder = false;
        subscribe(floor);
    }

private:
    void subscribe(std::optional<qint64> floorId)
    {
        QPointer<QObject> guard(m_owner);
        m_subscription = m_watch(floorId, [this, guard, floorId](const QList<Row> &rows) {
            if (!guard)
                return;
            // A first page shorter than a page is the whole conversation; floor 0 is everything.
            if (!floorId)
                m_hasOlder = m_hasOlder || rows.size() >= pageSize;
            else if (*floorId == 0)
                m_hasOlder = false;
            m_model.setRows(rows);
            const bool first = !m_loaded;
            m_loaded = true;
            m_onShown(first);
        });
    }

    MessageListModel<Row> &m_model;
    QObject *m_owner;
    std::function<void(bool)> m_onShown;
    Watch m_watch;
    FindFloor m_findFloor;
    Subscription m_subscription;
    bool m_hasOlder = false;
    bool m_loadingOlder = false;
    bool m_loaded = false;
};
