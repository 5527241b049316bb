#pragma once

#include <QString>

// Text encoder for the push request body. Mechanism 2 percent-encodes every
// byte but the unreserved characters of RFC 3986 and "&" "=", so the form
// separators survive; mechanism 5 (the initial one) is base64.
class clsCommonEncode {
public:
    static constexpr qint32 MechanismFormText = 2;
    static constexpr qint32 MechanismBase64 = 5;

    clsCommonEncode();

    // Both empty the caller's variable. Characters up to code 255 are taken as
    // bytes, others as their UTF-8 bytes; decoding gives one character per byte.
    // A failure gives an empty result and is not reported.
    QString DecodeString(QString& strCodedText);
    QString EncodeString(QString& strPlainText);

    qint32 Mechanism() const { return m_mechanism; }
    void SetMechanism(qint32 intMechanism) { m_mechanism = intMechanism; }

private:
    qint32 m_mechanism = MechanismBase64;
};
