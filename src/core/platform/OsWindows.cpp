#include "platform/Os.h"

#include <winsock2.h>
#include <windows.h>
#include <aclapi.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <vector>

namespace ct::os {

namespace {

std::wstring wide(const std::string &utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The callers report errno texts; the Windows codes that matter map onto
// the errno values that say the same.
void setErrno(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_NOT_SAME_DEVICE:
        errno = EXDEV;
        break;
    default:
        errno = EIO;
        break;
    }
}

bool isFolder(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring folderOrCurrent(const std::string &folder) { return folder.empty() ? std::wstring(L".") : wide(folder); }

// Bytes of one cluster of the volume holding `path`; 0 when unknown.
std::int64_t clusterSize(const std::wstring &path)
{
    wchar_t root[MAX_PATH + 1];
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1))
        return 0;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return 0;
    return static_cast<std::int64_t>(sectorsPerCluster) * bytesPerSector;
}

// An access list that lets the user this program runs as, and nobody else,
// at a file; inherited entries of the folder do not apply. Empty when the
// user cannot be told.
std::vector<unsigned char> ownerOnlyAcl()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool known = size && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!known)
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
    std::vector<unsigned char> acl(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    auto *list = reinterpret_cast<PACL>(acl.data());
    if (!InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION)
        || !AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, sid))
        return {};
    return acl;
}

} // namespace

int openForReading(const std::string &path)
{
    const std::wstring name = wide(path);
    // The C library cannot open a folder; say what it is.
    if (isFolder(name)) {
        errno = EISDIR;
        return -1;
    }
    return _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int createNew(const std::string &path)
{
    return _wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int openForAppend(const std::string &path, bool ownerOnly)
{
    std::vector<unsigned char> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (ownerOnly) {
        acl = ownerOnlyAcl();
        if (acl.empty()) {
            setErrno(GetLastError());
            return -1;
        }
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE);
        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes.lpSecurityDescriptor = &descriptor;
    }
    // The descriptor guards a new file from its first moment; a file that
    // was there gets the same list through the handle.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE | (ownerOnly ? WRITE_DAC : 0),
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setErrno(GetLastError());
        return -1;
    }
    if (ownerOnly) {
        const DWORD code = SetSecurityInfo(file, SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, reinterpret_cast<PACL>(acl.data()), nullptr);
        if (code != ERROR_SUCCESS) {
            CloseHandle(file);
            setErrno(code);
            return -1;
        }
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

// _commit is FlushFileBuffers on the descriptor's handle.
bool flushToDevice(int fd) { return _commit(fd) == 0; }

// Windows has no call that drops one file's cached pages.
void dropCachedPages(int) {}

bool replaceFile(const std::string &from, const std::string &to)
{
    // Write-through: the call returns once the new name is on the disk.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    setErrno(GetLastError());
    return false;
}

bool removeFile(const std::string &path)
{
    if (DeleteFileW(wide(path).c_str()))
        return true;
    setErrno(GetLastError());
    return false;
}

// A folder cannot be flushed on its own here; the renames that matter are
// written through (replaceFile).
bool syncFolder(const std::string &folder)
{
    if (isFolder(folderOrCurrent(folder)))
        return true;
    errno = ENOENT;
    return false;
}

std::optional<DriveSpace> driveSpace(const std::string &folder)
{
    const std::wstring name = folderOrCurrent(folder);
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(name.c_str(), &available, &total, &free))
        return std::nullopt;
    DriveSpace space;
    space.available = static_cast<std::int64_t>(available.QuadPart);
    space.allocationUnit = clusterSize(name);
    if (space.allocationUnit <= 0)
        return std::nullopt;
    return space;
}

std::optional<std::int64_t> allocatedSize(const std::string &path)
{
    const std::wstring name = wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)
        || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return std::nullopt;
    const std::int64_t size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const std::int64_t unit = clusterSize(name);
    return unit > 0 ? (size + unit - 1) / unit * unit : size;
}

int waitSocket(std::intptr_t socket, bool forWrite, int ms)
{
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(socket);
    p.events = forWrite ? POLLWRNORM : POLLRDNORM;
    const int n = WSAPoll(&p, 1, ms);
    if (n == SOCKET_ERROR) {
        errno = EIO;
        return -1;
    }
    return n > 0 ? 1 : 0;
}

} // namespace ct::os
