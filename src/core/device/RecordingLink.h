#pragma once

#include "device/DeviceLink.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace ct {

// The file a session is recorded into, one JSON object per line (the format
// is described in docs/recording.md). Every line is flushed as it is
// written, so a crash keeps everything recorded before it.
//
// Recordings are attached to bug reports, so the SIM PIN and the passwords
// are left out unless the file is opened to keep them: the report bytes
// that may hold one are replaced by RedactedFiller and the line says which.
class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    static constexpr std::uint8_t RedactedFiller = 0x2a; // '*'

    enum class Secrets { Redact, Keep };

    // Opens `path` for appending, creating it when missing. A file that
    // keeps secrets is made readable and writable by its owner alone. On
    // failure returns false and sets `error`.
    bool open(const std::string &path, std::string &error, Secrets secrets = Secrets::Redact);
    bool isOpen() const { return file_ != nullptr; }

    // Outcome of the read that followed a request.
    enum class Outcome { NoRead, Reply, Timeout, ReadError, WriteError };

    // Appends one exchange. `sent` is absent for a read with no request
    // before it; `reply` is used for Outcome::Reply, `error` for the errors.
    void append(std::chrono::system_clock::time_point time, const Report *sent, Outcome outcome,
                const Report *reply = nullptr, const std::string &error = {});

private:
    std::FILE *file_ = nullptr;
    Secrets secrets_ = Secrets::Redact;
    bool failed_ = false; // a line could not be written (reported once)
};

// A report channel that passes everything through to the channel it wraps
// and records each exchange. A request is recorded with the reply read after
// it; a request that no read follows is recorded when the next request goes
// out or the channel is closed.
class RecordingLink : public ReportLink {
public:
    RecordingLink(std::unique_ptr<ReportLink> inner, RecordFile &file);
    ~RecordingLink() override;

    int write(const Report &report) override;
    ReadResult read(Report &report, std::chrono::milliseconds timeout) override;
    // A paced read is one read in the recording, not one per short read.
    ReadResult readPaced(Report &report, std::chrono::milliseconds timeout, const ReadPacing &pacing) override;
    void discardPending() override { inner_->discardPending(); }
    std::string errorText() const override { return inner_->errorText(); }

private:
    void flushPending();
    ReadResult recordRead(ReadResult result, const Report &report);

    std::unique_ptr<ReportLink> inner_;
    RecordFile &file_;
    std::optional<Report> pending_; // sent, not yet followed by a read
    std::chrono::system_clock::time_point pendingTime_;
};

// Lists and opens devices through another enumerator; every channel it opens
// is recorded. Works the same for the USB terminal and the simulated one.
class RecordingEnumerator : public HidEnumerator {
public:
    RecordingEnumerator(HidEnumerator &inner, RecordFile &file);
    Result enumerate() override { return inner_.enumerate(); }
    std::unique_ptr<ReportLink> open(const std::string &path, std::string &error) override;

private:
    HidEnumerator &inner_;
    RecordFile &file_;
};

// "2026-12-13T10:15:02.114Z": UTC, milliseconds.
std::string recordTimeText(std::chrono::system_clock::time_point time);

} // namespace ct
