#include "production/StationLock.h"

#include "platform/WindowsError.h"

#include <QDir>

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
        if (locked_) {
            OVERLAPPED whole{};
            UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole);
        }
        CloseHandle(file_);
    }

protected:
    Attempt tryLock(QString &error) override
    {
        OVERLAPPED whole{};
        if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
            locked_ = true;
            return Attempt::Locked;
        }
        const DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return Attempt::HeldElsewhere;
        error = windowsErrorText(code);
        return Attempt::Failed;
    }

private:
    HANDLE file_;
    bool locked_ = false;
};

} // namespace

std::unique_ptr<StationLock> StationLock::open(const QString &path, QString &error)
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
    return std::make_unique<FileRangeLock>(file);
}

} // namespace ct
