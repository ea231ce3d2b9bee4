/*
 * Tests whether a serial is set and whether it may be written.
 */
#include "terminal/SerialNumbers.h"

namespace ct {

bool serialIsSet(const QString &serial)
{
    // The tail is empty only for an empty serial, which therefore counts as not set.
    const QString tail = serial.right(15);
    return !(serial.endsWith(QStringLiteral("000000000000000")) || serial.endsWith(QStringLiteral("FFFFFFFFFFFFFFF")))
           && !tail.isEmpty();
}

bool serialIsWritable(const QString &serial)
{
    return serial.size() == SerialLength && serial.startsWith(QLatin1Char('T'));
}

} // namespace ct
