#include "ui/host/dialog_host.h"


namespace {
DialogHost *&hostInstance()
{
    static DialogHost *host = nullptr;
    return host;
}
} // namespace

DialogHost::DialogHost(QObject *parent) : QObject(parent)
{
    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, this, &DialogHost::closeMessage);
}

DialogHost *DialogHost::instance()
{
    if (!hostInstance())
        hostInstance() = new DialogHost(qApp);
    return hostInstance();
}

void DialogHost::setInstance(DialogHost *host) { hostInstance() = host; }

DialogHost *DialogHost::create(QQmlEngine *, QJSEngine *)
{
    DialogHost *host = instance();
    QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
    return host;
}

void DialogHost::showMessage(Kind kind, const QString &title, const QString &text, std::chrono::milliseconds duration)
{
    closeMessage();
    m_messageKind = kind;
    m_messageTitle = title;
    m_messageText = text;
    m_messageVisible = true;
    m_messageTimer.start(duration);
    Q_EMIT messageChanged();
}

void DialogHost::closeMessage()
{
    m_messageTimer.stop();
    if (!m_messageVisible)
        return;
    m_messageVisible = false;
    Q_EMIT messageChanged();
}

QString DialogHost::messageKind() const
{
    switch (m_messageKind) {
    case Kind::Error: return QStringLiteral("error");
    case Kind::Success: return QStringLiteral("success");
    case Kind::Info: break;
    }
    return QStringLiteral("info");
}

const DialogHost::Question &DialogHost::current() const
{
    static const Question none;
    return m_questions.isEmpty() ? none : m_questions.first();
}

QCoro::Task<bool> DialogHost::confirm(QString text, QString title, QString confirmButtonText, QString cancelButtonText)
{
    Completer<bool> answer;
    m_questions.append(Question{text, title, confirmButtonText, cancelButtonText, answer});
    if (m_questions.size() == 1)
        Q_EMIT confirmChanged();
    co_return (co_await answer.wait()).value_or(false);
}

void DialogHost::answerConfirm(bool confirmed)
{
    if (m_questions.isEmpty())
        return;
    Question answered = m_questions.takeFirst();
    Q_EMIT confirmChanged();
    answered.answer.complete(confirmed);
}
