/*
 * Relays the stored theme and the web controller's title to the bound views, keeping a copy of the
 * theme only.
 */
#include "ui/host/app_state.h"

#include "services/utils/web_title_controller.h"
#include "store/preferences.h"

AppState::AppState(QObject *parent) : QObject(parent)
{
    m_appTheme = QStringLiteral("auto");
    connect(&Preferences::appTheme(), &StringPreference::stream, this, [this](const std::optional<QString> &value) {
        if (value)
            setAppTheme(*value);
    });
    connect(WebTitleController::instance(), &WebTitleController::titleChanged, this, &AppState::windowTitleChanged);
}

void AppState::setAppTheme(const QString &theme)
{
    // A stored "auto" at start-up equals the initial value, so it emits nothing.
    if (theme == m_appTheme)
        return;
    m_appTheme = theme;
    Q_EMIT appThemeChanged();
}

QString AppState::windowTitle() const { return WebTitleController::instance()->title(); }
