#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace ct {

// File changes that the factory's records rely on: once one of these
// returns success, the change survives a crash of the program, of the
// computer or a power cut. Each returns why it failed, or an empty text.

// Replaces `fileName` with `content` so that a crash or a full disk leaves
// either the old or the new content, never a truncated file: the content
// goes to a temporary file beside it, which is flushed to the disk and then
// renamed over the old one; the folder is flushed too. The new file keeps
// the old one's permissions. `beforeRename` runs between the flush and the
// rename; returning false abandons the replacement (tests use it to stand
// for a crash).
QString replaceFileDurably(const QString &fileName, const QByteArray &content,
                           const std::function<bool()> &beforeRename = {});

// Appends `line` (which ends in a line break) to `fileName`, creating it
// when missing, in one write at the file's end, and flushes it to the disk.
// When the file does not end in a line break (an editor left its last line
// open, or a crash cut a line short), one is written first, so that the new
// line always stands on its own.
QString appendLineDurably(const QString &fileName, const QByteArray &line);

} // namespace ct
