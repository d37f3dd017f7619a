/*
 * Turns a tapped row's hex key back into bytes and opens that contact's screen as a detached task,
 * so the tap does not wait.
 */
#include "ui/screens/paths/known_repeaters_actions.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "ui/screens/contacts/contact_screen_state.h"

void KnownRepeatersActions::openContact(const QString &publicKeyHex)
{
    detachTask(ContactScreen::open(HexUtil::hexToBytes(publicKeyHex)), QStringLiteral("a known repeater's details"));
}
