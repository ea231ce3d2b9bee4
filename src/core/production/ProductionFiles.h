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

// Appends `line` and a CR LF to `fileName`, creating it when missing.
// Returns why it failed, or an empty text.
QString appendLine(const QString &fileName, const QString &line);

// Replaces `fileName` with the one line `line` (and a CR LF) so that a crash
// or a full disk leaves either the old or the new content, never a
// truncated file: the line goes to a temporary file that is flushed to the
// disk and then renamed over the old one, and the folder is flushed too, so
// the new content survives a power cut once this returns. `beforeRename`
// runs between the flush and the rename; returning false abandons the
// replacement (tests use it to stand for a crash).
// Returns why it failed, or an empty text.
QString replaceWithLine(const QString &fileName, const QString &line,
                        const std::function<bool()> &beforeRename = {});

} // namespace ct
