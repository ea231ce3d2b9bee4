#pragma once

#include "firmware/FormatDrive.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace ct {

struct WorkflowParts;

// How a bootloader update ended.
enum class BootloaderVerdict {
    NotSupported,   // "ERROR: Bootloader update not supported."
    NotDelivered,   // the image was refused or not copied: the lines before say why
    NoAnswer,       // the terminal did not answer the installation
    NotAccepted,    // it answered, but not as to the installation
    Updated,        // "BOOTLOADER UPDATED."
    FileNotFound,   // result code 1
    OldIntact,      // codes 2 and 4
    OldErased,      // code 3
    ErasedNotFound, // code 5
    UnknownCode,    // codes above 5: no line
};

struct BootloaderResult {
    BootloaderVerdict verdict = BootloaderVerdict::NotDelivered;
    std::uint8_t code = 0; // the installation's result code
    QString line;          // the verdict's first status line, when it has one
    // The format that follows when the new bootloader answers.
    std::optional<FormatResult> format;
    bool delivered() const
    {
        return verdict != BootloaderVerdict::NotSupported && verdict != BootloaderVerdict::NotDelivered;
    }
};

// "Update Bootloader": the image and its companion go to the terminal's
// drive as "NewBTLD.bin" and "NewBTLD.crc", the terminal installs them and
// says how it went; a new bootloader is restarted into and its file system
// formatted.
class BootloaderUpdate {
public:
    explicit BootloaderUpdate(WorkflowParts &parts) : parts_(parts) {}

    // Whether a terminal of this model and version can replace its
    // bootloader.
    static bool supported(std::uint8_t type, std::uint32_t version);
    // Reads the version; says "ERROR: Bootloader update not supported."
    // and returns false when the terminal cannot take a new bootloader.
    bool checkSupported();
    // The update itself, once checkSupported() said yes.
    BootloaderResult run(const QString &image);

private:
    BootloaderResult finish(BootloaderVerdict verdict, const QString &line);

    WorkflowParts &parts_;
    BootloaderResult result_;
};

} // namespace ct
