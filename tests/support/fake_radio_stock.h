#pragma once

class FakeRadio;
class FakeRadioServer;

/** The radio that tools/fake_radio_server serves for trying the application by hand. */
namespace FakeRadioStock {
/**
 * Contacts and the remote nodes behind them, the channel slots "Public" (the built-in public channel)
 * and "#test" (its hashtag key), waiting messages, the option screens' settings and scripted paths.
 */
void stockRadio(FakeRadio &radio);
/** Nodes heard advertising a moment after each connection, as new adverts of manual-add mode. */
void stockHeardNodes(FakeRadioServer &server);
} // namespace FakeRadioStock
