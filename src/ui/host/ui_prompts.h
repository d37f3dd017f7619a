#pragma once

/**
 * Installs the window's implementations of the small interfaces that lower layers ask the user
 * through: the database's reset question and the Bluetooth transport's failed-connect message.
 */
namespace UiPrompts {
void install();
void uninstall();
} // namespace UiPrompts
