#pragma once

#include <QString>

#include <exception>
#include <optional>

/** Base of the application's failures: each has the text form the user or the log sees. */
class QuorvaneError : public std::exception
{
public:
    explicit QuorvaneError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

/** A failure that is only a text: "error", "timeout", "disabled", "data_too_long". */
class TextError : public QuorvaneError
{
public:
    using QuorvaneError::QuorvaneError;
};

/**
 * "timeout" from the exchange bound: the radio took the command and never answered it, so a change
 * it asked for may have been made.
 */
class ExchangeBoundTimeout : public TextError
{
public:
    ExchangeBoundTimeout() : TextError(QStringLiteral("timeout")) {}
};

/** A read past the end of a byte array. */
class RangeError : public QuorvaneError
{
public:
    using QuorvaneError::QuorvaneError;
};

/** Input text that is not in the expected format (hex, Base64, JSON kinds). */
class FormatError : public QuorvaneError
{
public:
    using QuorvaneError::QuorvaneError;
};

/** The radio's error response; the text is what the user is shown. */
class CompanionErrorException : public QuorvaneError
{
public:
    explicit CompanionErrorException(std::optional<int> errorCode)
        : QuorvaneError(textFor(errorCode)), m_errorCode(errorCode) {}
    std::optional<int> errorCode() const noexcept { return m_errorCode; }
    static QString textFor(std::optional<int> errorCode);

private:
    std::optional<int> m_errorCode;
};

class DeviceNotConnectedException : public QuorvaneError
{
public:
    DeviceNotConnectedException() : QuorvaneError(QStringLiteral("Device is not connected")) {}
};

/** The one who asked is gone (a closed screen): nobody is shown it. */
class CancelledException : public QuorvaneError
{
public:
    CancelledException() : QuorvaneError(QStringLiteral("cancelled")) {}
};

/** A condition the user must act on; its message is shown unchanged. */
class CustomException : public QuorvaneError
{
public:
    explicit CustomException(QString message) : QuorvaneError(std::move(message)) {}
    const QString &message() const noexcept { return text(); }
};

/** The project's API answered with an error; the message is what the user sees. */
class APIException : public QuorvaneError
{
public:
    using QuorvaneError::QuorvaneError;
    const QString &message() const noexcept { return text(); }
};

/** The project's API could not be reached; the message is what the user sees. */
class NetworkException : public QuorvaneError
{
public:
    using QuorvaneError::QuorvaneError;
    const QString &message() const noexcept { return text(); }
};

/** The text a failure is shown with: our own failures' text, otherwise the standard what(). */
QString errorText(const std::exception &error);
QString errorText(std::exception_ptr error);
/** A CancelledException: its asker is gone. */
bool isCancellation(const std::exception_ptr &error);

/** A plain failure whose shown text is "Exception: " followed by its message (texts refused as too long). */
class PlainException : public QuorvaneError
{
public:
    explicit PlainException(QString message)
        : QuorvaneError(QStringLiteral("Exception: ") + message), m_message(std::move(message)) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
