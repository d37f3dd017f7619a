#pragma once

#include "message_list_model.h"

#include "radio/utils/task_util.h"
#include "services/manager/message_keeper.h"
#include "store/database/paged_watch.h"
#include "store/database/store_errors.h"
#include "ui/utils/dialog_util.h"

#include <QObject>
#include <QPointer>

#include <functional>

/**
 * A conversation's paged watch feeding its model: the newest page at opening, older pages below the
 * loaded rows as the user scrolls up, then each commit's new, changed and removed rows at their place.
 * A member of its screen's state (`owner`), which it reaches only while that object exists.
 */
template <typename Row>
class ConversationPage
{
public:
    static constexpr int pageSize = 50;
    using Handler = std::function<void(const PageUpdate<Row> &)>;
    /** Starts the store's paged watch of the conversation. */
    using Watch = std::function<PagedSubscription(Handler onUpdate, Database::ErrorHandler onError)>;

    /**
     * `onShown` runs after the opening and after each change the model took (or a row of the
     * conversation that it does not show), told whether it was the opening; not after an older page.
     */
    ConversationPage(MessageListModel<Row> &model, QObject *owner, std::function<void(bool first)> onShown)
        : m_model(model), m_owner(owner), m_onShown(std::move(onShown))
    {
    }

    /** `onOpened` sees the opening (its unread anchor and names) before its rows reach the model. */
    void start(Watch watch, Handler onOpened = {})
    {
        QPointer<QObject> guard(m_owner);
        m_subscription = watch(
            [this, guard, onOpened = std::move(onOpened)](const PageUpdate<Row> &update) {
                if (guard)
                    take(update, onOpened);
            },
            [this, guard](std::exception_ptr failure) {
                if (guard)
                    failed(failure);
            });
    }

    /**
     * Shows the kept own texts that `kept` gives, and leaves out the replaced rows that `replaced` names,
     * now and after every change of the MessageKeeper's.
     */
    void followKept(std::function<QList<KeptRows::KeptRow<Row>>()> kept, std::function<QList<qint64>()> replaced)
    {
        const auto show = [this, kept = std::move(kept), replaced = std::move(replaced)] {
            m_model.setReplacedRows(replaced());
            m_model.setKeptRows(kept());
        };
        QObject::connect(&MessageKeeper::instance(), &MessageKeeper::keptChanged, m_owner, show);
        show();
    }

    bool hasOlder() const { return m_subscription.hasOlder(); }

    /** Asks for the next older page; it lands below the loaded rows once read. */
    void loadOlder() { m_subscription.loadOlder(); }

private:
    /**
     * Said once per opening; the list keeps what it has and, unread, shows no empty state. A file held
     * by another program is the hold's own message: the watch reads again when it is free.
     */
    void failed(std::exception_ptr failure)
    {
        if (DatabaseInUseError::isInUse(failure) || m_failureShown)
            return;
        m_failureShown = true;
        const std::optional<QString> title = QStringLiteral("Failed to load messages!");
        detachTask(DialogUtil::showErrorException(failure, title), QStringLiteral("a conversation that failed to load"));
    }

    void take(const PageUpdate<Row> &update, const Handler &onOpened)
    {
        using Kind = typename PageUpdate<Row>::Kind;
        switch (update.kind) {
        case Kind::Opened:
            if (onOpened)
                onOpened(update);
            m_model.setRows(update.rows, update.hasOlder);
            m_onShown(true);
            return;
        case Kind::Older:
            m_model.appendOlder(update.rows, update.hasOlder);
            return;
        case Kind::Changed:
            if (m_model.applyChanges(update.rows, update.removedIds) || update.touched)
                m_onShown(false);
            return;
        case Kind::Reloaded:
            m_model.setRows(update.rows, update.hasOlder);
            m_onShown(false);
            return;
        }
    }

    MessageListModel<Row> &m_model;
    QObject *m_owner;
    std::function<void(bool)> m_onShown;
    PagedSubscription m_subscription;
    bool m_failureShown = false;
};
