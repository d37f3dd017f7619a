/*
 * Keeps two process-wide plain pointers, null until a setter runs; setting one neither takes
 * ownership nor deletes the pointer it replaces.
 */
#include "radio/connection/ble_connection_host.h"

namespace {
BleErrorMessagePrompt *s_prompt = nullptr;
BleConnectionHost *s_host = nullptr;
} // namespace

BleErrorMessagePrompt *BleErrorMessagePrompt::instance() { return s_prompt; }
void BleErrorMessagePrompt::setInstance(BleErrorMessagePrompt *prompt) { s_prompt = prompt; }

BleConnectionHost *BleConnectionHost::instance() { return s_host; }
void BleConnectionHost::setInstance(BleConnectionHost *host) { s_host = host; }
