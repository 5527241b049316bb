/*
 * Translates between the stored protocol codes and the names shown for them, all from one constant
 * table that is searched linearly. The cached names and the sort ranks are arrays parallel to that
 * table, so an index found by code fits all three. Codes outside the table share the name "?" and
 * one rank.
 */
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

// Index into Protocols, or -1.
int indexOf(qint16 code)
{
    for (std::size_t i = 0; i < Protocols.size(); ++i) {
        if (Protocols[i].code == code)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

QString remoteProtocolName(qint16 code)
{
    const int i = indexOf(code);
    return i < 0 ? QStringLiteral("?") : protocolNames()[static_cast<std::size_t>(i)];
}

qint16 namedRemoteProtocol(qint16 code)
{
    return indexOf(code) < 0 ? qint16(0) : code;
}

int remoteProtocolSortRank(qint16 code)
{
    // The number of texts (names and "?") that go before the code's text.
    struct Ranks {
        std::array<int, Protocols.size()> named{};
        int unnamed = 0;
    };
    // Computed on the first call and kept; the table is constant, so the ranks cannot go stale.
    static const Ranks ranks = [] {
        auto before = [](const QString& text) {
            const QString folded = text.toCaseFolded();
            // Counting the smaller texts gives the place directly: "?" sorts before the letters
            // and gets 0, "AutoProt" gets 1, and "GSM V.110" gets 4, after "GPRS TCP" and "GPRS
            // UDP".
            int count = QStringLiteral("?") < folded ? 1 : 0;
            for (const QString& name : protocolNames())
                count += name.toCaseFolded() < folded ? 1 : 0;
            return count;
        };
        Ranks r;
        for (std::size_t i = 0; i < Protocols.size(); ++i)
            r.named[i] = before(protocolNames()[i]);
        r.unnamed = before(QStringLiteral("?"));
        return r;
    }();
    const int i = indexOf(code);
    return i < 0 ? ranks.unnamed : ranks.named[static_cast<std::size_t>(i)];
}

qint16 remoteProtocolValue(const QString& name)
{
    for (const ProtocolName& p : Protocols) {
        if (name == QLatin1StringView(p.name))
            return p.code;
    }
    // The text "?" ends here too, so it reads back as the same value as "AutoProt".
    return 0;
}
