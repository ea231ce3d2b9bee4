#pragma once

#include <QString>

#include <optional>

namespace ct {

inline constexpr int SerialLength = 17;

// A serial whose last 15 characters are all "0" or all "F" is not set.
bool serialIsSet(const QString &serial);
// True when the text may be written as a serial: 17 characters, first "T".
bool serialIsWritable(const QString &serial);

// The serial after the one recorded in the production base file, whose
// content (nullopt: no file) is given. Nullopt when the file does not hold
// a usable prefix and number, so that no number is guessed.
std::optional<QString> nextSerialAfter(const std::optional<QByteArray> &baseFile);

// Reads "Last RDU number.txt" from the working directory into `content`
// (nullopt: no file). False when the file is there but cannot be read, so
// that the caller does not start counting again from the base number.
bool readLastSerialFile(std::optional<QByteArray> &content);

inline constexpr const char *LastSerialFileName = "Last RDU number.txt";

} // namespace ct
