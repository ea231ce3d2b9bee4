#pragma once

#include "model/OperationClock.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ct {

class TerminalContext;

// An operation that keeps the operator waiting: a firmware or bootloader
// update, a format, reading or writing everything. While one runs the
// window's controls take no input as a whole (each keeps its own enabled
// state for afterwards), the pointer shows that the program is busy, and
// the bar under the status list shows how far it got and how long it may
// still take, under "Do not unplug the terminal.". Operations nest (a
// format at the end of a bootloader update): the window changes once, and
// the innermost one shows its progress.
class LongOperation {
public:
    // `deadlineMs`: see setDeadline().
    explicit LongOperation(TerminalContext &ctx, std::optional<std::int64_t> deadlineMs = std::nullopt);
    ~LongOperation();
    LongOperation(const LongOperation &) = delete;
    LongOperation &operator=(const LongOperation &) = delete;

    // The operation is over by `deadlineMs` (the context's clock) at the
    // latest: the bar counts down to it.
    void setDeadline(std::int64_t deadlineMs);
    // `done` of `total` steps are over: the time left is estimated from the
    // pace so far.
    void setSteps(int done, int total);
    // Shows the "Stop waiting" button, which takes input while everything
    // else is refused, until the operation ends or withdrawStop().
    void offerStop(std::function<void()> onStop);
    void withdrawStop();

    // What the bar shows: `maximum` 0 for an operation whose share done is
    // not known (a busy bar); `text` the time left.
    struct Progress {
        int value = 0;
        int maximum = 0;
        QString text;
    };
    Progress progress() const;

    static const QString Notice; // "Do not unplug the terminal."

private:
    friend class TerminalContext;
    void stopClicked();

    TerminalContext &ctx_;
    std::int64_t start_;
    std::optional<std::int64_t> deadline_;
    int done_ = 0;
    int total_ = 0;
    std::int64_t stepsStart_ = 0; // when the first step count came
    int stepsStartDone_ = 0;
    std::function<void()> onStop_;
    QMetaObject::Connection stopConnection_;
    // Set by the outermost operation only.
    std::vector<QPointer<QWidget>> disabled_;
    QPointer<QWidget> focus_;
};

} // namespace ct
