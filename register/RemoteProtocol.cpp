#include "register/RemoteProtocol.h"

#include <array>

namespace {

struct ProtocolName {
    qint16 code;
    const char* name;
};

constexpr std::array<ProtocolName, 10> Protocols{{
    {0, "AutoProt"},
    {2, "X.75"},
    {40, "GSM V.22bis"},
    {41, "GSM V.32"},
    {42, "GSM V.34"},
    {43, "GSM V.110"},
    {50, "GPRS UDP"},
    {51, "GPRS TCP"},
    {60, "LAN UDP"},
    {61, "LAN TCP"},
}};

// Built once, so every cell showing a name shares one string.
const std::array<QString, Protocols.size()>& protocolNames()
{
    static const std::array<QString, Protocols.size()> names = [] {
        std::array<QString, Protocols.size()> n;
        for (std::size_t i = 0; i < Protocols.size(); ++i)
            n[i] = QString::fromLatin1(Protocols[i].name);
        return n;
    }();
    return names;
}

}  // namespace

QString remoteProtocolName(qint16 code)
{
    for (std::size_t i = 0; i < Protocols.size(); ++i) {
        if (Protocols[i].code == code)
            return protocolNames()[i];
    }
    return QStringLiteral("?");
}

qint16 remoteProtocolValue(const QString& name)
{
    for (const ProtocolName& p : Protocols) {
        if (name == QLatin1StringView(p.name))
            return p.code;
    }
    return 0;
}
