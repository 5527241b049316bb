/*
 * Splits a LastUpdate text into date and time by way of LastUpdateTime.
 */
#include "register/LastUpdateText.h"

#include "register/LastUpdateTime.h"

LastUpdateParts readLastUpdateText(const QString& text)
{
    const LastUpdateTime time = LastUpdateTime::fromText(text);
    return {time.date(), time.time()};
}
