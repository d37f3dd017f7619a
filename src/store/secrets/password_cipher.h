#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * The stored form of a remembered password: AES-256-GCM under a 32-byte key with a fresh random
 * nonce per value, written as the prefix and base64 of nonce, cipher text and tag. A stored value
 * without the prefix is a plain password from an older file.
 */
namespace PasswordCipher {

inline constexpr int keySize = 32;
inline constexpr int nonceSize = 12;
inline constexpr int tagSize = 16;

/** What every sealed value begins with. */
QString prefix();
bool isSealed(const QString &stored);
/** A 32-byte key from the platform's secure random source. */
QByteArray newKey();
/** The sealed form; throws StoreError when the key is not 32 bytes or the cipher fails. */
QString seal(const QByteArray &key, const QString &password);
/** The password, or none when the value is not sealed with this key or was altered. */
std::optional<QString> open(const QByteArray &key, const QString &stored);

} // namespace PasswordCipher
