#pragma once

#include <QString>

namespace ct {

inline constexpr int SerialLength = 17;

// A serial whose last 15 characters are all "0" or all "F" is not set.
bool serialIsSet(const QString &serial);
// True when the text may be written as a serial: 17 characters, first "T".
bool serialIsWritable(const QString &serial);

inline constexpr const char *LastSerialFileName = "Last RDU number.txt";

} // namespace ct
