#pragma once

#include <QString>

#include <cstdint>

namespace ct {

struct WorkflowParts;

// How a format ended.
enum class FormatVerdict {
    Formatted,    // "Format successfull."
    Failed,       // "Format Error : N", N the terminal's error number
    NotSupported, // "Format NOT supported.": no reply, or not one to the format
};

struct FormatResult {
    FormatVerdict verdict = FormatVerdict::NotSupported;
    std::uint8_t code = 0; // the terminal's error number when Failed
    QString line;          // the verdict's status line
};

// "Format File System": the terminal erases its own file system (its
// downloaded data). Asking the operator first is the front end's part.
class FormatDrive {
public:
    explicit FormatDrive(WorkflowParts &parts) : parts_(parts) {}

    // `pauseFirst`: a format nobody started by hand (the production step on
    // attach, the one after a bootloader update) waits 7 s first, with
    // "Waiting 7 seconds.".
    FormatResult run(bool pauseFirst);

    static constexpr int UnattendedPauseMs = 7000;

private:
    WorkflowParts &parts_;
};

} // namespace ct
