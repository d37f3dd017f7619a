/*
 * Forwards the views' key check to ConversationComposer, which holds the rule.
 */
#include "conversation_keys.h"

#include "conversation_composer.h"

bool ConversationKeys::isSubmitKey(int key, int modifiers) { return ConversationComposer::isSubmitKey(key, modifiers); }
