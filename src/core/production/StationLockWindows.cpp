#include "production/StationLock.h"

#include "platform/WindowsError.h"

#include <QDir>

#include <windows.h>

#include <thread>

namespace ct {

namespace {

// A byte-range lock over the whole file, held through this handle alone:
// two stations in one process (the tests) exclude each other as two
// processes do, and the system drops it when the process ends however it
// ends.
class FileRangeLock : public StationLock {
public:
    explicit FileRangeLock(HANDLE file) : file_(file) {}
    ~FileRangeLock() override
    {
        OVERLAPPED whole{};
        UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(file_);
    }

private:
    HANDLE file_;
};

} // namespace

std::unique_ptr<StationLock> StationLock::acquire(const QString &path, std::chrono::milliseconds timeout,
                                                  const std::function<void(int ms)> &pause, QString &error)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Every station may open it at once; only the lock excludes.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = windowsErrorText(GetLastError());
        return nullptr;
    }
    // Polling rather than a blocking lock keeps the window painting and
    // bounds the wait when a station hangs on a dead share.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        OVERLAPPED whole{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
            return std::make_unique<FileRangeLock>(file);
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            error = windowsErrorText(code);
            CloseHandle(file);
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = QStringLiteral("held by another station");
            CloseHandle(file);
            return nullptr;
        }
        if (pause)
            pause(20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace ct
