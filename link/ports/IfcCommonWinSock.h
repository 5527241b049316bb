#pragma once

#include <QByteArray>
#include <QString>

// The owner of a clsCommonWinSockPort: every notification of the port goes
// here, with the port's Name (not its FullName) and Index. Data is one byte
// per character of the link.
class IfcCommonWinSock {
public:
    virtual ~IfcCommonWinSock() = default;

    virtual void Accepted(const QString& strName, int intIndex) = 0;
    virtual void Connected(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort) = 0;
    virtual void Disconnected(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort) = 0;
    virtual void DataReceived(const QString& strName, int intIndex, const QByteArray& strData,
                              const QString& strIPAds, qint32 lngIPPort) = 0;
    // lngError is 0 for failures of the port's own operations.
    virtual void Error(const QString& strName, int intIndex, qint32 lngError, const QString& strErrorMsg) = 0;
    // The owner sets blnAccept to take the connection on this port.
    virtual void IncomingConnection(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort,
                                    qint32 lngReference, bool& blnAccept) = 0;
    virtual void SendComplete(const QString& strName, int intIndex) = 0;
};
