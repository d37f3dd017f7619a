/*
 * Tries one channel secret on an encrypted group-text payload and splits the resulting plaintext
 * into its fields. The same secret keys both the HMAC check and the AES decryption, and open()
 * makes the check first, so a secret that does not match costs no decryption. The plaintext that
 * open() returns may be shorter than parse() needs, so a caller checks its size or expects the
 * exception.
 */
#include "radio/quorvane/decrypted_group_text_payload.h"

#include "radio/io/buffer_reader.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

namespace {
constexpr int keySize = 16;
constexpr int blockSize = 16;
constexpr int macSize = 2;
// Channel hash, then the code.
constexpr qsizetype headerSize = 1 + macSize;

bool codeMatches(const QByteArray &secret, const QByteArray &ciphertext, const char *code)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(ciphertext.constData());
    if (!HMAC(EVP_sha256(), secret.constData(), keySize, data, size_t(ciphertext.size()), digest, &digestSize))
        return false;
    // Two of the digest's 32 bytes are compared, so code must point at two readable bytes; the
    // header size check in open() ensures that.
    return CRYPTO_memcmp(digest, code, macSize) == 0;
}

std::optional<QByteArray> decryptEcb(const QByteArray &secret, const QByteArray &ciphertext)
{
    using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
    const Context context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        return std::nullopt;
    const auto *key = reinterpret_cast<const unsigned char *>(secret.constData());
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key, nullptr) != 1)
        return std::nullopt;
    // With padding on, OpenSSL would take the last bytes for a padding count and fail or strip
    // them. Off, the plaintext is as long as the ciphertext, and parse() deals with the zero bytes
    // at its end.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());
    int written = 0;
    int finalWritten = 0;
    if (EVP_DecryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char *>(ciphertext.constData()),
                          int(ciphertext.size())) != 1
        || EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    plaintext.truncate(written + finalWritten);
    return plaintext;
}
} // namespace

namespace GroupText {

std::optional<QByteArray> open(const QByteArray &secret, const QByteArray &payload)
{
    // A key of any other length would have AES read past the secret's bytes.
    if (secret.size() != keySize || payload.size() < headerSize)
        return std::nullopt;
    const QByteArray ciphertext = payload.mid(headerSize);
    // Byte 0 is the channel hash, which is not compared here; bytes 1 and 2 are the code and the
    // ciphertext starts at byte 3.
    if (!codeMatches(secret, ciphertext, payload.constData() + 1))
        return std::nullopt;
    if (ciphertext.size() % blockSize != 0)
        return std::nullopt;
    return decryptEcb(secret, ciphertext);
}

Plaintext parse(const QByteArray &plaintext)
{
    BufferReader reader(plaintext);
    Plaintext parsed;
    parsed.senderTimestamp = reader.readUInt32LE();
    parsed.flags = reader.readUInt8();
    const QByteArray rest = reader.readRemainingBytes();
    // A 16-byte plaintext leaves 11 bytes here: "Hi" and nine zeros give end 2 and the text "Hi".
    // Without a zero byte end is -1 and the whole rest is text.
    const qsizetype end = rest.indexOf('\0');
    parsed.text = QString::fromUtf8(end < 0 ? rest : rest.left(end));
    return parsed;
}

} // namespace GroupText
