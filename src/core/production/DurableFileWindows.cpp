#include "production/DurableFile.h"

#include "platform/WindowsError.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace ct {

namespace {

std::wstring nativeName(const QString &fileName)
{
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()).toStdWString();
}

bool writeAll(HANDLE file, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        if (!WriteFile(file, bytes.constData() + done, chunk, &put, nullptr))
            return false;
        if (put == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += put;
    }
    return true;
}

QString lastErrorText() { return windowsErrorText(GetLastError()); }

} // namespace

QString replaceFileDurably(const QString &fileName, const QByteArray &content,
                           const std::function<bool()> &beforeRename)
{
    const std::wstring finalName = nativeName(fileName);
    // Under a name no other station uses at the same moment; the new file
    // takes the folder's permissions, as the old one did.
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = finalName + L'.'
               + QString::number(QRandomGenerator::global()->generate64(), 36).toStdWString() + L".tmp";
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt == 100))
            return lastErrorText();
    }
    auto fail = [&](DWORD code) {
        CloseHandle(file);
        DeleteFileW(temp.c_str());
        return windowsErrorText(code);
    };
    if (!writeAll(file, content))
        return fail(GetLastError());
    // The content must be on the disk before anyone relies on it;
    // otherwise a power cut could bring the old content back.
    if (!FlushFileBuffers(file))
        return fail(GetLastError());
    if (beforeRename && !beforeRename()) {
        fail(ERROR_CANCELLED);
        return QStringLiteral("interrupted");
    }
    if (!CloseHandle(file)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        return windowsErrorText(code);
    }
    // Write-through: the new name is on the disk once this returns, which
    // is what flushing the folder does on Linux.
    // A reader that has the old file open (another station looking at the
    // number, a virus scanner, the indexer) holds it for a moment only.
    bool moved = false;
    for (int attempt = 0; !moved && attempt < 100; ++attempt) {
        moved = MoveFileExW(temp.c_str(), finalName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        const DWORD code = moved ? ERROR_SUCCESS : GetLastError();
        if (!moved && code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)
            break;
        if (!moved)
            Sleep(20);
    }
    if (!moved) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        return windowsErrorText(code);
    }
    return QString();
}

QString appendLineDurably(const QString &fileName, const QByteArray &line)
{
    const std::wstring name = nativeName(fileName);
    // Append-only access: every write lands at the end of the file, even
    // when another station appended in between.
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    bool readable = true;
    HANDLE file = CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE, share, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // A file the station may add to but not read: the line goes on
        // without the look at the file's last character.
        readable = false;
        file = CreateFileW(name.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE)
        return lastErrorText();
    auto fail = [file](DWORD code) {
        CloseHandle(file);
        return windowsErrorText(code);
    };
    QByteArray bytes = line;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return fail(GetLastError());
    if (readable && size.QuadPart > 0) {
        char last = '\n';
        DWORD got = 0;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(size.QuadPart - 1);
        at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
        if (!ReadFile(file, &last, 1, &got, &at))
            return fail(GetLastError());
        if (got == 1 && last != '\n')
            bytes.prepend("\r\n");
    }
    if (!writeAll(file, bytes))
        return fail(GetLastError());
    if (!FlushFileBuffers(file))
        return fail(GetLastError());
    if (!CloseHandle(file))
        return lastErrorText();
    return QString();
}

} // namespace ct
