#pragma once

#include <QString>

// Identity of this running instance (1 to 3). Set once by the start checks.
int instanceNumber();
void setInstanceNumber(int number);

// Empty for instance 1, otherwise " (n)". Appended to the settings key, the
// data folder, the internal log name and captions.
QString instanceSuffix();
QString instanceSuffixOf(int number);
