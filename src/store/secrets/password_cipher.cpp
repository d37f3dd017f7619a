/*
 * Turns a remembered password into one line of text and back, using OpenSSL's EVP interface. seal
 * and open mirror each other: both feed the same associated data before the text, and open cuts
 * the decoded bytes where seal joined them. No state is kept between calls, so the caller holds
 * the key. Failure throws in seal but gives an empty result in open.
 */
#include "store/secrets/password_cipher.h"

#include "store/database/store_errors.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

// Binds every sealed value to its purpose and format version.
const QByteArray associatedData = QByteArrayLiteral("quorvane remembered password v1");

// Frees the context on every way out, a throw included. ctx is null when allocation fails, so
// users test it before the first cipher call.
struct CipherContext {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char *bytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
unsigned char *bytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

} // namespace

namespace PasswordCipher {

QString prefix()
{
    return QStringLiteral("qvpw1:");
}

bool isSealed(const QString &stored)
{
    return stored.startsWith(prefix());
}

QByteArray newKey()
{
    QByteArray key(keySize, '\0');
    if (RAND_bytes(bytes(key), keySize) != 1)
        throw StoreError(QStringLiteral("No secure random source for a password key"));
    return key;
}

QString seal(const QByteArray &key, const QString &password)
{
    if (key.size() != keySize)
        throw StoreError(QStringLiteral("A password key must be %1 bytes").arg(keySize));
    const QByteArray plain = password.toUtf8();
    QByteArray nonce(nonceSize, '\0');
    if (RAND_bytes(bytes(nonce), nonceSize) != 1)
        throw StoreError(QStringLiteral("No secure random source for a password nonce"));

    CipherContext c;
    // GCM adds no padding: a password of 8 bytes needs 8 + 16 = 24 here. With the nonce that is 36
    // bytes, 48 base64 characters, and 54 with the prefix.
    QByteArray out(plain.size() + tagSize, '\0');
    int len = 0;
    int total = 0;
    // A null output buffer marks input that is authenticated but not encrypted. It must precede
    // the text, and open must pass the same bytes or the tag will not match.
    bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) == 1
              && EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes(associatedData), int(associatedData.size())) == 1
              && EVP_EncryptUpdate(c.ctx, bytes(out), &len, bytes(plain), int(plain.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(c.ctx, bytes(out) + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, tagSize, bytes(out) + total) == 1;
    if (!ok)
        throw StoreError(QStringLiteral("A password could not be sealed"));
    out.resize(total + tagSize);
    return prefix() + QString::fromLatin1((nonce + out).toBase64());
}

std::optional<QString> open(const QByteArray &key, const QString &stored)
{
    if (key.size() != keySize || !isSealed(stored))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(prefix().size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // An empty password gives the shortest sealed value, 12 + 0 + 16 = 28 bytes; less would make
    // the middle length below negative.
    if (!decoded || decoded.decoded.size() < nonceSize + tagSize)
        return std::nullopt;
    const QByteArray &all = decoded.decoded;
    const QByteArray nonce = all.left(nonceSize);
    const QByteArray sealed = all.mid(nonceSize, all.size() - nonceSize - tagSize);
    QByteArray tag = all.right(tagSize);

    CipherContext c;
    QByteArray plain(sealed.size(), '\0');
    int len = 0;
    int total = 0;
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) == 1
              && EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes(associatedData), int(associatedData.size())) == 1
              && EVP_DecryptUpdate(c.ctx, bytes(plain), &len, bytes(sealed), int(sealed.size())) == 1;
    total = len;
    // The tag must be set before the final step compares it; until then the bytes in plain are
    // unverified.
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, tagSize, bytes(tag)) == 1
         && EVP_DecryptFinal_ex(c.ctx, bytes(plain) + total, &len) == 1;   // fails on any altered byte
    if (!ok)
        return std::nullopt;
    plain.resize(total + len);
    return QString::fromUtf8(plain);
}

} // namespace PasswordCipher
