#pragma once

#include <QString>

#include <windows.h>

namespace ct {

// The system's own text for a Windows error code, as the user's Windows
// words it.
inline QString windowsErrorText(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // The number too: it is what a search or a support call needs.
    const QString result = n ? QStringLiteral("%1 (error %2)")
                                   .arg(QString::fromWCharArray(text, static_cast<int>(n)).trimmed())
                                   .arg(code)
                             : QStringLiteral("Windows error %1").arg(code);
    LocalFree(text);
    return result;
}

} // namespace ct
