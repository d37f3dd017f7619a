#pragma once

#include "store/database/database.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

/** The questions and messages both conversations' deletions share. */
namespace ConversationActions {

using Removal = std::function<QCoro::Task<>(Database &)>;

/** "Delete Message": on yes runs `remove` on the database, then "Message deleted!"; nothing without one. */
QCoro::Task<> deleteMessage(std::shared_ptr<Database> database, Removal remove);
/** "Delete Message History": on yes runs `remove` on the database, then "Messages deleted!"; nothing without one. */
QCoro::Task<> deleteMessageHistory(std::shared_ptr<Database> database, Removal remove);

} // namespace ConversationActions
