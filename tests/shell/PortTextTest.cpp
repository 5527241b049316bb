#include "shell/PortText.h"

#include <gtest/gtest.h>

TEST(PortText, OnlyWholeNumbersFromOneTo65535)
{
    const struct {
        const char* text;
        qint32 port;  // 0: refused
    } cases[] = {{"1", 1}, {"65535", 65535}, {" 50001 ", 50001}, {"0", 0}, {"65536", 0}, {"abc", 0},
                 {"", 0},  {"-1", 0},        {"12ab", 0},         {"1e3", 0}, {"0x10", 0}, {"000080", 0}};
    for (const auto& c : cases) {
        qint32 port = 0;
        const bool ok = parsePortText(QString::fromLatin1(c.text), &port);
        EXPECT_EQ(ok, c.port != 0) << c.text;
        if (ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}
