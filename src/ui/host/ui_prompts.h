#pragma once

/**
 * Installs the window's implementations of the small interfaces that lower layers reach the user
 * through: the database's reset question, the Bluetooth transport's failed-connect message, the
 * services' messages and questions, the file picker, and the navigator that opens a tapped
 * notification's conversation.
 */
namespace UiPrompts {
void install();
void uninstall();
} // namespace UiPrompts
