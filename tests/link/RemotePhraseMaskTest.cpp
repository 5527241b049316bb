#include "link/RemotePhraseMask.h"

#include <gtest/gtest.h>

namespace {

TEST(RemotePhraseMaskTest, ReportsAndDeviceAnswersNeverShowThePhrase)
{
    const struct {
        const char* message;
        LinkDirection direction;
        const char* shown;
    } cases[] = {
        {"A1\t12345678\tTX-100\t1.23\tGPRS\t50001\tgeheim\t0\t0\t1", LinkDirection::Received,
         "A1\t12345678\tTX-100\t1.23\tGPRS\t50001\t***\t0\t0\t1"},
        {"A1\t12345678\tTX-100\t2.00\tLAN\t50001\tgeheim\t0\t0\t1\tKasse\t0171 $1A2B3C4D", LinkDirection::Received,
         "A1\t12345678\tTX-100\t2.00\tLAN\t50001\t***\t0\t0\t1\tKasse\t0171 $1A2B3C4D"},
        {"A1\t12345678\tTX-100\t1.23\tGPRS\t50001\t\t0\t0\t1", LinkDirection::Received,
         "A1\t12345678\tTX-100\t1.23\tGPRS\t50001\t\t0\t0\t1"},
        {"7F\tQuery GPRS 12345678\tx\tx\tx\tx\tx\tx\tx\tx", LinkDirection::Received,
         "7F\tQuery GPRS 12345678\tx\tx\tx\tx\tx\tx\tx\tx"},
        {"1F\tTX-100\t1.23\t10.0.0.7\tgeheim\t50001\t0\t0\t1\t0171", LinkDirection::Sent,
         "1F\tTX-100\t1.23\t10.0.0.7\t***\t50001\t0\t0\t1\t0171"},
        {"1F\t2027-01-01 10:00:00\t10.0.0.7", LinkDirection::Sent, "1F\t2027-01-01 10:00:00\t10.0.0.7"},
        {"short\tmessage", LinkDirection::Received, "short\tmessage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(logLineWithRemotePhraseMasked(u"", QString::fromLatin1(c.message), c.direction), QString::fromLatin1(c.shown));
    }
}

}  // namespace
