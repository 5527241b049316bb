#include "shell/Instance.h"

namespace {
int g_instanceNumber = 1;
}

int instanceNumber() { return g_instanceNumber; }

void setInstanceNumber(int number) { g_instanceNumber = number; }

QString instanceSuffix() { return instanceSuffixOf(g_instanceNumber); }

QString instanceSuffixOf(int number)
{
    if (number <= 1)
        return {};
    return QStringLiteral(" (%1)").arg(number);
}
