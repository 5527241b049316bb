#pragma once

#include "shell/help/HelpBrowser.h"

#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

class QWebEngineProfile;
class HelpNavigator;

// The help's browser control ("brsDynHelp") over Qt WebEngine. It keeps to
// the help folder: other local files are refused, web links open in the
// desktop's browser. Its own profile starts with scripts locked down; the
// help lifts that while it lives.
class WebEngineHelpBrowser final : public QWebEngineView, public HelpBrowser {
    Q_OBJECT
public:
    explicit WebEngineHelpBrowser(QWidget* parent = nullptr);
    ~WebEngineHelpBrowser() override;

    // Where load events go; not owned.
    void setEvents(HelpNavigator* events) { m_events = events; }

    // HelpBrowser
    void navigate(const QString& address) override;
    void hideTopScrollBars() override;
    void quit() override;
    int readLockdown() override;
    void writeLockdown(int value) override;

    // The address form the help logic uses for a URL.
    static QString addressOf(const QUrl& url);
    static QUrl urlOf(const QString& address);

private:
    friend class HelpPage;
    void frameComplete(const QString& href);
    void scriptError(const QString& text);
    // Local files of the help folder only; reports what it refuses.
    bool allows(const QUrl& url, bool linkClicked);
    void loadDeferred();

    QWebEngineProfile* m_profile = nullptr;
    HelpNavigator* m_events = nullptr;
    QString m_folder;
    bool m_loading = false;
    QUrl m_requested;
    QUrl m_deferred;
    QTimer m_deferTimer;
};
