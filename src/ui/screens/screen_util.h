#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <exception>
#include <optional>
#include <stop_token>

/** What the screens' states share about their place on the navigation stack. */
namespace ScreenUtil {
/** The view of a screen in the module, e.g. "ConnectScreen" gives its ConnectScreen.qml. */
QString viewUrl(const QString &screenClass);
/**
 * Closes the screen of the route with the result when it is the one on top, closing a bottom
 * message first; false when another screen is on top (it stays as it is).
 */
bool closeIfOnTop(const QString &routeName, const QVariant &result = QVariant());
/**
 * What a form's save came to: its refusal or its failure under "Error", the form left open; else the
 * form closes and the success text shows.
 */
QCoro::Task<> reportSave(std::optional<QString> refusal, std::exception_ptr failure, QString routeName,
                         QString successText);
/**
 * Offers a log's bytes to the save dialog under the suggested name: "Log Saved!" once a file was
 * written, nothing when cancelled, a failure under "Failed to Save Log".
 */
QCoro::Task<> saveLogFile(QString suggestedName, QByteArray bytes);
} // namespace ScreenUtil

/**
 * A screen state's member whose token stops as the state goes: the radio requests it passes the token
 * to end at once and give the radio back to the next one.
 */
class ScreenClosing
{
public:
    ScreenClosing() = default;
    ScreenClosing(const ScreenClosing &) = delete;
    ScreenClosing &operator=(const ScreenClosing &) = delete;
    ~ScreenClosing() { m_source.request_stop(); }
    std::stop_token token() const { return m_source.get_token(); }

private:
    std::stop_source m_source;
};
