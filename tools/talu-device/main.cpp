// talu-device: a device and service tool that speaks the Talu link.

#include "tools/talu-device/DeviceTool.h"
#include "tools/talu-device/HistoryCommand.h"

#include "link/LinkCipherSetup.h"
#include "link/LinkCrc32.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

const char* const Description = R"(Speaks the Talu device link (framing, cipher, key phrase and seed) as a device
or a service tool does.

Commands:
  report            send a device report (UDP by default)
  query <text>      send a request and print the decrypted answer (TCP by default)
  history <serial>  print the device's history (address and network changes, contacts
                    after being overdue, reports counted) from the database of this
                    user's Talu, newest first
  listen <port>     wait for one call-back on a local TCP port and print its answer

Over UDP Talu answers only requests that name a way back: --answer asks for
a datagram to a local port, --callback for a TCP connection to a local port.
The tool waits for that answer and prints it.

Examples:
  talu-device query "Query Devices"
  talu-device query "Query GPRS 12345678" --port 50002
  talu-device query "Query LAN \"Lager Nord\""
  talu-device query "Query D" --udp --answer 0
  talu-device query "Query 12345678" --udp --callback 40001
  talu-device report --serial 00012345 --target TX-100 --firmware 5.50 --network LAN
  talu-device report --serial 00012345 --udp --callback 0
  talu-device listen 40001 --timeout 60000

A query names itself as a service tool (type "ZAT-Service"): Talu logs it
and answers it, but never stores it as a device report.

The answer goes to standard output; what was sent and where the answer came
from go to standard error. Only a message shaped like Talu's answers counts
as one (an echo of the request does not). Over UDP a closed port is reported
as unreachable when the target's system says so. Exit code 0: sent (and
answered when an answer was asked for), 1: no answer, port unreachable or a
network failure, 2: wrong command line.)";

// One row of the report option table in main. The first three members point at string literals,
// while the default is a QString because it is copied from a DeviceReportFields.
struct OptionSpec {
    const char* name;
    const char* help;
    const char* valueName;
    QString defaultValue;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talu-device"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("report, query or listen"));
    parser.addPositionalArgument(QStringLiteral("argument"), QStringLiteral("query: the request text; listen: the port"),
                                 QStringLiteral("[argument]"));

    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Talu's address (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Talu's link port (default 50001)."),
                                  QStringLiteral("port"), QStringLiteral("50001"));
    const QCommandLineOption phrase(QStringLiteral("phrase"),
                                    QStringLiteral("Key phrase of the link (default: $TALU_PHRASE, else the built-in default phrase)."),
                                    QStringLiteral("text"), QString::fromLatin1(DefaultAesPhrase));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Link seed, hexadecimal (default %1).")
                                      .arg(QString::number(DefaultLinkSeed, 16).toUpper()),
                                  QStringLiteral("hex"), QString::number(DefaultLinkSeed, 16).toUpper());
    const QCommandLineOption udp(QStringLiteral("udp"), QStringLiteral("Send over UDP."));
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("Send over TCP."));
    const QCommandLineOption answer(QStringLiteral("answer"),
                                    QStringLiteral("UDP: ask for the answer as a datagram to this local port (0: any)."),
                                    QStringLiteral("port"));
    const QCommandLineOption callBack(QStringLiteral("callback"),
                                      QStringLiteral("UDP: ask to be called back on this local TCP port (0: any)."),
                                      QStringLiteral("port"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("How long to wait for an answer, ms (default 10000)."),
                                     QStringLiteral("ms"), QStringLiteral("10000"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Serial number, 8 characters (default: report 12345678, query "
                                                   "\"SVC\" and five random hexadecimal digits)."),
                                    QStringLiteral("sn"));
    const QCommandLineOption leading(QStringLiteral("leading"),
                                     QStringLiteral("First field, 8 characters (default: random hexadecimal)."),
                                     QStringLiteral("text"));
    for (const QCommandLineOption& option : {host, port, phrase, seed, udp, tcp, answer, callBack, timeout, serial, leading})
        parser.addOption(option);

    const DeviceReportFields defaults;
    const OptionSpec reportSpecs[] = {
        {"target", "Report: device type (TargetName).", "text", defaults.targetName},
        {"firmware", "Report: firmware version.", "text", defaults.firmware},
        {"network", "Report: network used last, GPRS or LAN.", "text", defaults.network},
        {"remote-port", "Report: remote port.", "port", defaults.remotePort},
        {"remote-phrase", "Report: remote phrase.", "text", defaults.remotePhrase},
        {"vds-gprs", "Report: VdS GPRS port.", "port", defaults.vdsGprsPort},
        {"vds-lan", "Report: VdS LAN port.", "port", defaults.vdsLanPort},
        {"remote-prot", "Report: remote protocol code.", "code", defaults.remoteProt},
        {"name", "Report: device name (firmware above 5.42).", "text", defaults.deviceName},
        {"gsm", "Report: GSM number (firmware above 5.42).", "text", defaults.gsmNumber},
    };
    QList<QCommandLineOption> reportOptions;
    for (const OptionSpec& spec : reportSpecs) {
        reportOptions << QCommandLineOption(QString::fromLatin1(spec.name), QString::fromLatin1(spec.help),
                                            QString::fromLatin1(spec.valueName), spec.defaultValue);
        parser.addOption(reportOptions.last());
    }

    parser.process(app);
    const QStringList args = parser.positionalArguments();
    auto usage = [&](const QString& text) {
        err << "talu-device: " << text << Qt::endl << "Try 'talu-device --help'." << Qt::endl;
        return 2;
    };
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));

    DeviceToolOptions options;
    options.host = parser.value(host);
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber == 0 || portNumber > 65535)
        return usage(QStringLiteral("invalid --port"));
    options.port = static_cast<quint16>(portNumber);
    // The phrase can stay off the command line (where every user of the machine sees it).
    const QByteArray phraseFromEnvironment = qgetenv("TALU_PHRASE");
    options.phrase = !parser.isSet(phrase) && !phraseFromEnvironment.isEmpty() ? phraseFromEnvironment
                                                                               : parser.value(phrase).toLatin1();
    options.seed = parser.value(seed).toUInt(&ok, 16);
    if (!ok)
        return usage(QStringLiteral("invalid --seed"));
    options.timeoutMs = parser.value(timeout).toInt(&ok);
    if (!ok || options.timeoutMs <= 0)
        return usage(QStringLiteral("invalid --timeout"));
    options.serial = parser.value(serial);
    options.leading = parser.value(leading);
    auto localPort = [&](const QCommandLineOption& option, int* target) {
        if (!parser.isSet(option))
            return true;
        const uint value = parser.value(option).toUInt(&ok);
        if (!ok || value > 65535)
            return false;
        *target = static_cast<int>(value);
        return true;
    };
    if (!localPort(answer, &options.answerPort) || !localPort(callBack, &options.callBackPort))
        return usage(QStringLiteral("invalid --answer or --callback port"));
    if (parser.isSet(udp) && parser.isSet(tcp))
        return usage(QStringLiteral("--udp and --tcp exclude each other"));

    const QString command = args.first();
    if (command == QLatin1String("report")) {
        options.udp = !parser.isSet(tcp);
        DeviceReportFields fields;
        QString* const targets[] = {&fields.targetName,  &fields.firmware,   &fields.network,    &fields.remotePort,
                                    &fields.remotePhrase, &fields.vdsGprsPort, &fields.vdsLanPort, &fields.remoteProt,
                                    &fields.deviceName,  &fields.gsmNumber};
        for (int i = 0; i < reportOptions.size(); ++i)
            *targets[i] = parser.value(reportOptions[i]);
        DeviceTool tool(options, out, err);
        return tool.sendReport(fields);
    }
    if (command == QLatin1String("query")) {
        if (args.size() < 2)
            return usage(QStringLiteral("query needs the request text, e.g. \"Query Devices\""));
        options.udp = parser.isSet(udp) || parser.isSet(answer) || parser.isSet(callBack);
        if (options.udp && !parser.isSet(answer) && !parser.isSet(callBack))
            return usage(QStringLiteral("a UDP query needs --answer or --callback"));
        DeviceTool tool(options, out, err);
        return tool.sendQuery(args.mid(1).join(QLatin1Char(' ')));
    }
    if (command == QLatin1String("history")) {
        if (args.size() < 2)
            return usage(QStringLiteral("history needs a serial number"));
        return printHistory(args[1], out, err);
    }
    if (command == QLatin1String("listen")) {
        const uint listenPort = args.value(1).toUInt(&ok);
        if (!ok || listenPort > 65535)
            return usage(QStringLiteral("listen needs a local port"));
        DeviceTool tool(options, out, err);
        return tool.listenForCallBack(static_cast<quint16>(listenPort));
    }
    return usage(QStringLiteral("unknown command '%1'").arg(command));
}
