#include "app/MetricsEndpoint.h"

#include "shell/Language.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>

namespace {

void metric(QByteArray& out, const char* name, const char* type, const char* help, qint64 value)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
    out += name;
    out += ' ';
    out += QByteArray::number(value);
    out += '\n';
}

// A label value as the text format wants it: backslash, quote and line
// feed escaped.
QByteArray labelValue(const QString& text)
{
    QByteArray value;
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            value += '\\';
        if (c == '\n') {
            value += "\\n";
            continue;
        }
        value += c;
    }
    return value;
}

}  // namespace

MetricsEndpoint::Settings MetricsEndpoint::Settings::load()
{
    return {readSetting(MetricsKeys::Enabled), readSetting(MetricsKeys::Listen), readSetting(MetricsKeys::AllowRemote)};
}

MetricsEndpoint::MetricsEndpoint(std::function<FleetStatus()> source) : m_source(std::move(source)) {}

MetricsEndpoint::~MetricsEndpoint() = default;

bool MetricsEndpoint::start(const Settings& settings)
{
    stop();
    if (!settings.enabled) {
        m_error = QStringLiteral("off");
        return false;
    }
    const qsizetype colon = settings.listen.lastIndexOf(QLatin1Char(':'));
    QString host = settings.listen.left(colon).trimmed();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    const uint port = settings.listen.mid(colon + 1).trimmed().toUInt(&portOk);
    const QHostAddress address(host);
    if (colon < 0 || address.isNull() || !portOk || port > 65535) {
        m_error = translated(QStringLiteral("Metrics/ListenAddress \"%1\" ist keine Adresse mit Port (etwa 127.0.0.1:9464)"),
                             QStringLiteral("Metrics/ListenAddress \"%1\" is no address with a port (such as 127.0.0.1:9464)"))
                      .arg(settings.listen);
        return false;
    }
    if (!address.isLoopback() && !settings.allowRemote) {
        m_error = translated(QStringLiteral("%1 ist keine Loopback-Adresse: die Zählerstände werden nur mit "
                                            "Metrics/AllowRemote=True dorthin gegeben"),
                             QStringLiteral("%1 is not a loopback address: the counts are served there only with "
                                            "Metrics/AllowRemote=True"))
                      .arg(host);
        return false;
    }
    m_server = std::make_unique<QHttpServer>();
    m_server->route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [this] {
        QHttpServerResponse response("text/plain; version=0.0.4; charset=utf-8", metricsText(m_source()));
        return response;
    });
    m_port = m_server->listen(address, static_cast<quint16>(port));
    if (m_port == 0) {
        m_error = translated(QStringLiteral("%1 kann nicht belegt werden (belegt oder nicht erlaubt)"),
                             QStringLiteral("%1 cannot be taken (in use or not allowed)"))
                      .arg(settings.listen);
        m_server.reset();
        return false;
    }
    const QString shown = address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    m_url = QStringLiteral("http://%1:%2/metrics").arg(shown).arg(m_port);
    m_error.clear();
    return true;
}

void MetricsEndpoint::stop()
{
    m_server.reset();
    m_port = 0;
    m_url.clear();
}

QByteArray MetricsEndpoint::metricsText(const FleetStatus& status)
{
    QByteArray out;
    metric(out, "talu_devices", "gauge", "Devices in the register.", status.devices);
    metric(out, "talu_devices_overdue", "gauge", "Devices overdue now.", status.overdue);
    metric(out, "talu_reports_total", "counter", "Device reports applied since the start.", status.reportsTotal);
    metric(out, "talu_reports_last_minute", "gauge", "Device reports applied in the last minute.",
           status.reportsLastMinute);
    metric(out, "talu_frames_rejected_total", "counter", "Received frames that could not be read, since the start.",
           status.rejectedTotal);
    metric(out, "talu_frames_rejected_last_minute", "gauge", "Received frames that could not be read in the last minute.",
           status.rejectedLastMinute);
    metric(out, "talu_udp_bound", "gauge", "1 while the UDP port is bound.", status.udpBound ? 1 : 0);
    if (status.udpDrops >= 0) {
        metric(out, "talu_udp_datagrams_dropped_total", "counter",
               "Datagrams the kernel dropped at the UDP port (its receive buffer was full), since the port was bound.",
               status.udpDrops);
    }
    metric(out, "talu_tcp_listening", "gauge", "1 while the TCP port listens.", status.tcpListening ? 1 : 0);
    out += "# HELP talu_link_info The link's port and the last sender whose frames could not be read.\n"
           "# TYPE talu_link_info gauge\n"
           "talu_link_info{port=\"";
    out += QByteArray::number(status.port);
    out += "\",last_rejected_sender=\"";
    out += labelValue(status.lastRejectSender);
    out += "\"} 1\n";
    if (!status.mirror.isEmpty()) {
        out += "# HELP talu_mirror_info The mirror link's state as the status bar shows it.\n"
               "# TYPE talu_mirror_info gauge\n"
               "talu_mirror_info{state=\"";
        out += labelValue(status.mirror);
        out += "\"} 1\n";
    }
    return out;
}
