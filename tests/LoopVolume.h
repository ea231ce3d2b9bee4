#pragma once

// A small ext4 file system in an image file, mounted through a loop device
// on a folder of its own: a real mounted volume for the terminal's drive.
// Needs root. Always unmounted and its loop device freed on destruction;
// the ctest cleanup fixture catches what a crashed test left behind.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

class LoopVolume {
public:
    // `sizeKiB` of file system in blocks of `blockSize` bytes, no journal
    // and nothing reserved, so that its free space is easy to reason about.
    explicit LoopVolume(int sizeKiB, int blockSize = 1024)
    {
        const QString base = qEnvironmentVariable("CONFIGTOOL_LOOP_DIR", QDir::tempPath());
        QDir().mkpath(base);
        dir_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/volume-XXXXXX"));
        if (!dir_->isValid()) {
            reason_ = QStringLiteral("cannot make a folder in ") + base;
            return;
        }
        image_ = dir_->filePath(QStringLiteral("fs.img"));
        mountPoint_ = dir_->filePath(QStringLiteral("mnt"));
        QDir().mkpath(mountPoint_);
        QFile img(image_);
        if (!img.open(QIODevice::WriteOnly) || !img.resize(qint64(sizeKiB) * 1024)) {
            reason_ = QStringLiteral("cannot make the image file ") + image_;
            return;
        }
        img.close();
        if (!run(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-m", "0", "-O", "^has_journal", "-b",
                                               QString::number(blockSize), image_})) {
            reason_ = QStringLiteral("mkfs.ext4 (e2fsprogs) failed or is missing: ") + output_;
            return;
        }
        mount();
    }

    ~LoopVolume() { unmount(); }

    LoopVolume(const LoopVolume &) = delete;
    LoopVolume &operator=(const LoopVolume &) = delete;

    bool isMounted() const { return mounted_; }
    // Why the volume could not be mounted.
    QString reason() const { return reason_; }
    QString mountPoint() const { return mountPoint_; }
    // The mount point as a drive root, with its trailing separator.
    std::string root() const { return QFile::encodeName(mountPoint_).toStdString() + "/"; }
    unsigned major() const { return major_; }
    unsigned minor() const { return minor_; }
    QString filePath(const QString &name) const { return mountPoint_ + QLatin1Char('/') + name; }

    // Flushes this volume alone, so that its free space is settled.
    void flush() const
    {
        const int fd = ::open(QFile::encodeName(mountPoint_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }

    bool mount()
    {
        if (mounted_)
            return true;
        if (!run(QStringLiteral("mount"), {"-o", "loop", image_, mountPoint_})) {
            reason_ = QStringLiteral("mount -o loop was refused: ") + output_;
            return false;
        }
        mounted_ = true;
        // The loop device's number, as the mount table gives it.
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        if (table.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : table.readAll().split('\n')) {
                const QList<QByteArray> f = line.split(' ');
                if (f.size() > 4 && f[4] == QFile::encodeName(mountPoint_)) {
                    const QList<QByteArray> number = f[2].split(':');
                    major_ = number.value(0).toUInt();
                    minor_ = number.value(1).toUInt();
                }
            }
        }
        return true;
    }

    // Unmounts and frees the loop device; the mount point stays, empty.
    void unmount()
    {
        if (mounted_ && !run(QStringLiteral("umount"), {mountPoint_}))
            run(QStringLiteral("umount"), {"-l", mountPoint_});
        mounted_ = false;
        // "mount -o loop" frees the device on unmount; make sure of it.
        if (!image_.isEmpty() && run(QStringLiteral("losetup"), {"-l", "-n", "-O", "NAME", "-j", image_}))
            for (const QString &device : output_.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                run(QStringLiteral("losetup"), {"-d", device.trimmed()});
    }

private:
    // Runs a system tool outside the umockdev preload, which would send its
    // /dev and /sys lookups into the test bed.
    bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));
        env.remove(QStringLiteral("UMOCKDEV_DIR"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) // root's tools, when the PATH lacks them
            path = QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        p.start(path.isEmpty() ? program : path, args);
        const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        output_ = QString::fromLocal8Bit(p.readAll()).trimmed();
        if (p.error() == QProcess::FailedToStart)
            output_ = program + QStringLiteral(" not found");
        return ok;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString image_;
    QString mountPoint_;
    QString reason_;
    QString output_;
    bool mounted_ = false;
    unsigned major_ = 0;
    unsigned minor_ = 0;
};
