#pragma once

#include "store/database/database.h"

#include <QString>

#include <functional>
#include <memory>

/** The composer rules both conversations share. */
namespace ConversationComposer {

/** The UTF-8 byte count, "/" and the limit. */
QString counterText(const QString &text, int maxBytes);
bool overLimit(const QString &text, int maxBytes);
/** Whether a key press sends the composer: Enter (Return) without Shift, not the keypad's Enter. */
bool isSubmitKey(int key, int modifiers);
/** When drafts are on, stores the text (an empty one too) through `save`, after the screen has gone. */
void saveDraftWhenEnabled(std::shared_ptr<Database> database, QString text,
                          std::function<QCoro::Task<int>(Database &, QString)> save);

} // namespace ConversationComposer
