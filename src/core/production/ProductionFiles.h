#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace ct {

// Files of the production run, all in the working directory.
inline constexpr const char *SimNumbersFileName = "SIM numbers.txt";
inline constexpr const char *GprsListFileName = "GPRS2 RDU list.txt";
inline constexpr const char *TarvoListFileName = "Tarvo list.txt";
inline constexpr const char *OtherListFileName = "NO type list.txt";
inline constexpr const char *IccidListFileName = "GPRS2 RDU and ICCID list.txt";

// The list that records a unit of this model type.
QString listFileFor(std::uint8_t type);

// True when "SIM numbers.txt" exists and one of its lines is exactly
// `iccidPart` (13 characters of an ICCID, from its 7th on). Line ends may be
// LF or CR LF; blanks count.
bool isProductionSIM(const QString &iccidPart);

// `line` as it stands in a production file: in the terminal's 8-bit
// characters, ended by CR LF. A line break inside the text (an odd service
// answer) becomes a blank, so that one record stays one line.
QByteArray lineBytes(const QString &line);

// Appends `line` and a CR LF to `fileName`, creating it when missing, and
// flushes it to the disk. Returns why it failed, or an empty text.
QString appendLine(const QString &fileName, const QString &line);

// Replaces `fileName` with the one line `line` (and a CR LF), durably and
// never leaving a truncated file (see replaceFileDurably).
// Returns why it failed, or an empty text.
QString replaceWithLine(const QString &fileName, const QString &line,
                        const std::function<bool()> &beforeRename = {});

} // namespace ct
