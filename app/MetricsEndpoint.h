#pragma once

#include "app/FleetStatus.h"
#include "shell/Settings.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QHttpServer;

namespace MetricsKeys {
// Off by default: a headless Talu serves its counts only when asked to.
inline constexpr BoolKey Enabled{"Metrics", "Enabled", false};
// "address:port" to listen on.
inline constexpr TextKey Listen{"Metrics", "ListenAddress", "127.0.0.1:9464"};
// A listen address other than loopback is refused unless this is True.
inline constexpr BoolKey AllowRemote{"Metrics", "AllowRemote", false};
}  // namespace MetricsKeys

// An optional HTTP endpoint that serves the fleet's counts and the link's
// state at /metrics in the Prometheus text format, for the monitoring that
// servers already run. It listens on loopback unless allowed otherwise.
class MetricsEndpoint {
public:
    struct Settings {
        bool enabled = false;
        QString listen;
        bool allowRemote = false;
        static Settings load();
    };

    explicit MetricsEndpoint(std::function<FleetStatus()> source);
    ~MetricsEndpoint();

    // Listens as the settings say; false (with the reason in errorText) when
    // off, refused or the port could not be taken.
    bool start(const Settings& settings);
    void stop();
    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString url() const { return m_url; }
    QString errorText() const { return m_error; }

    static QByteArray metricsText(const FleetStatus& status);

private:
    std::function<FleetStatus()> m_source;
    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_url;
    QString m_error;
};
