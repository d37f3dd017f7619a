// Channel decryption over arbitrary secrets and ciphertexts. Input: one byte giving the secret's
// length (mod 33), the secret, then the ciphertext. Each input is tried twice: as received (its code
// rarely matches), and with the code made right, where a result must appear exactly for a 16-byte
// secret and a non-empty whole-block ciphertext. Nothing may throw, crash or read out of bounds.
#include "radio/exceptions/errors.h"
#include "radio/quorvane/decrypted_group_text_payload.h"

#include <QMessageAuthenticationCode>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.isEmpty())
        return 0;
    const qsizetype secretSize = qsizetype(uint8_t(input[0]) % 33);
    const QByteArray secret = input.mid(1, secretSize);
    const QByteArray rest = input.mid(1 + secretSize);
    const QList<ChannelKey> channels = {ChannelKey{0, QStringLiteral("fuzz"), secret}};

    // As heard: the rest is the whole payload (channel hash, code, ciphertext).
    const Packet heard = Packet::fromBytes(QByteArray("\x15\x00", 2) + rest);
    DecryptedGroupTextPayload<>::fromPacket(channels, heard);

    // Sealed: the code is right for this secret, so decryption itself is reached.
    const QByteArray code = QMessageAuthenticationCode::hash(rest, secret, QCryptographicHash::Sha256).left(2);
    const Packet sealed = Packet::fromBytes(QByteArray("\x15\x00\x11", 3) + code + rest);
    const auto opened = DecryptedGroupTextPayload<>::fromPacket(channels, sealed);
    const bool decryptable = secret.size() == 16 && !rest.isEmpty() && rest.size() % 16 == 0;
    check(opened.has_value() == decryptable);
    if (opened)
        check(opened->channel == channels[0] && !opened->text.contains(QChar(0)));

    try {
        DecryptedGroupTextPayload<>::fromBytes(channels[0], input);
        check(input.size() >= 5);
    } catch (const RangeError &) {
        check(input.size() < 5);
    }
    return 0;
}
