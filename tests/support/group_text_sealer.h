#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <openssl/evp.h>

#include <stdexcept>

/**
 * Builds over-the-air group-text packets as a sending node would: AES-128-ECB without padding under
 * the secret, then the first 2 bytes of HMAC-SHA-256 of the ciphertext. Written apart from the
 * application's decryption (Qt's HMAC, OpenSSL's encrypt direction) so both cannot share one mistake.
 */
namespace GroupTextSealer {

/** The plaintext must already be whole 16-byte blocks; the key must be 16 bytes. */
inline QByteArray encryptEcb(const QByteArray &key, const QByteArray &plaintext)
{
    if (key.size() != 16 || plaintext.size() % 16 != 0)
        throw std::invalid_argument("encryptEcb needs a 16-byte key and whole blocks");
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    QByteArray out(plaintext.size(), '\0');
    int n1 = 0;
    int n2 = 0;
    const bool ok = EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &n1,
                                      reinterpret_cast<const unsigned char *>(plaintext.constData()),
                                      int(plaintext.size())) == 1
        && EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(out.data()) + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok || n1 + n2 != plaintext.size())
        throw std::runtime_error("AES-128-ECB encryption failed");
    return out;
}

inline QByteArray code(const QByteArray &key, const QByteArray &ciphertext)
{
    return QMessageAuthenticationCode::hash(ciphertext, key, QCryptographicHash::Sha256).left(2);
}

/** A group-text payload: channel hash, the code under `key`, the ciphertext as given. */
inline QByteArray payloadOf(const QByteArray &key, const QByteArray &ciphertext, char channelHash = '\x11')
{
    return QByteArray(1, channelHash) + code(key, ciphertext) + ciphertext;
}

/**
 * The plaintext zero-padded to whole blocks, encrypted, as a flood GROUP_TEXT packet that came over
 * the path (hop bytes, none by default).
 */
inline QByteArray packetOf(const QByteArray &secret, QByteArray plaintext, char channelHash = '\x11',
                           const QByteArray &path = {})
{
    if (plaintext.size() % 16 != 0)
        plaintext.append(QByteArray(16 - plaintext.size() % 16, '\0'));
    return QByteArray(1, '\x15') + char(path.size()) + path + payloadOf(secret, encryptEcb(secret, plaintext), channelHash);
}

/** Timestamp (uint32 little-endian), flags, the text's UTF-8 bytes and the terminating zero. */
inline QByteArray plaintextOf(quint32 timestamp, quint8 flags, const QByteArray &text)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((timestamp >> (8 * i)) & 0xFF));
    bytes.append(char(flags));
    bytes.append(text);
    bytes.append('\0');
    return bytes;
}

} // namespace GroupTextSealer
