#pragma once

#include <QString>

// Text encoder for the push request body. mechanism 2 percent-encodes every
// byte but the unreserved characters of RFC 3986 and "&" "=", so the form
// separators survive; mechanism 5 (the initial one) is base64.
class TextEncoder {
public:
    static constexpr qint32 MechanismFormText = 2;
    static constexpr qint32 MechanismBase64 = 5;

    TextEncoder();

    // Both empty the caller's variable. Characters up to code 255 are taken as
    // bytes, others as their UTF-8 bytes; decoding gives one character per byte.
    // A failure gives an empty result and is not reported.
    QString decode(QString& coded);
    QString encode(QString& plain);

    qint32 mechanism() const { return m_mechanism; }
    void setMechanism(qint32 mechanism) { m_mechanism = mechanism; }

private:
    qint32 m_mechanism = MechanismBase64;
};
