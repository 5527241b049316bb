/*
 * Holds one process-wide instance number, starting at 1, and turns a number into a name suffix.
 */
#include "shell/Instance.h"

namespace {
int g_instanceNumber = 1;
}

int InstanceNumber() { return g_instanceNumber; }

void SetInstanceNumber(int number) { g_instanceNumber = number; }

QString InstanceSuffix() { return InstanceSuffixOf(g_instanceNumber); }

QString InstanceSuffixOf(int number)
{
    // Zero and negative numbers count as the first instance; 2 gives " (2)".
    if (number <= 1)
        return {};
    return QStringLiteral(" (%1)").arg(number);
}
