/*
 * Keeps a stack of running operations in the context: each LongOperation pushes itself when built
 * and removes itself when destroyed. Only the outermost one changes the window: it disables the
 * busy controls, sets a busy cursor and starts a 250 ms timer that redraws progress. Nested ones
 * only redraw the progress. progress() turns either a deadline or a step count into a bar value
 * and a time-left text. offerStop() and withdrawStop() show and hide a stop button wired to a
 * callback.
 */
#include "terminal/LongOperation.h"

#include "terminal/TerminalContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QTimer>

#include <algorithm>

namespace ct {

const QString LongOperation::Notice = QStringLiteral("Do not unplug the terminal.");

LongOperation::LongOperation(TerminalContext &ctx, std::optional<std::int64_t> deadlineMs)
    : ctx_(ctx), start_(ctx.now()), deadline_(deadlineMs)
{
    // Outermost when no operation is running yet; a nested one just joins the stack and redraws.
    const bool outermost = ctx_.longOperations_.empty();
    ctx_.longOperations_.push_back(this);
    if (!outermost) {
        ctx_.showLongOperationProgress();
        return;
    }
    ctx_.operationStarting();
    // Disabling a parent keeps each child's own enabled state: whatever the
    // operation enables or disables inside stays so afterwards.
    focus_ = QApplication::focusWidget();
    // Only enabled controls are disabled and recorded, so those already off stay off at the end.
    if (ctx_.busyParts_.controls)
        for (QWidget *w : ctx_.busyParts_.controls())
            if (w && w->isEnabled()) {
                w->setEnabled(false);
                disabled_.emplace_back(w);
            }
    // The busy cursor needs a QApplication; under a plain QCoreApplication it is skipped.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::BusyCursor);
    // Created once, owned by the context, and restarted by each later outermost operation.
    if (!ctx_.longOperationTimer_) {
        ctx_.longOperationTimer_ = new QTimer(&ctx_);
        ctx_.longOperationTimer_->setInterval(250);
        QObject::connect(ctx_.longOperationTimer_, &QTimer::timeout, &ctx_,
                         [c = &ctx_] { c->showLongOperationProgress(); });
    }
    ctx_.longOperationTimer_->start();
    ctx_.showLongOperationProgress();
    // Shows the window as it is now before the first step blocks it.
    ctx_.stayResponsive();
}

LongOperation::~LongOperation()
{
    withdrawStop();
    ctx_.longOperations_.erase(std::find(ctx_.longOperations_.begin(), ctx_.longOperations_.end(), this));
    // When an inner operation ends, the progress shown is the remaining one's.
    if (!ctx_.longOperations_.empty()) {
        ctx_.showLongOperationProgress();
        return;
    }
    ctx_.longOperationTimer_->stop();
    // Clicks and keys that came during the last step are refused now, not
    // delivered to the controls about to take input again.
    ctx_.stayResponsive();
    ctx_.hideProgress();
    // QPointer drops widgets deleted meanwhile; only those still disabled are enabled again.
    for (const QPointer<QWidget> &w : disabled_)
        if (w && !w->isEnabled())
            w->setEnabled(true);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
    // Focus goes back only if that widget still exists and can take it.
    if (focus_ && focus_->isEnabled() && focus_->isVisible())
        focus_->setFocus();
}

void LongOperation::setDeadline(std::int64_t deadlineMs)
{
    deadline_ = deadlineMs;
    // Restarting the clock makes the bar run from 0 toward the new deadline.
    start_ = ctx_.now();
    if (ctx_.longOperation() == this)
        ctx_.showLongOperationProgress();
}

void LongOperation::setSteps(int done, int total)
{
    // The first call with a total records the starting point for the pace; steps done before it
    // are left out.
    if (total_ == 0) {
        stepsStart_ = ctx_.now();
        stepsStartDone_ = done;
    }
    done_ = done;
    total_ = total;
    if (ctx_.longOperation() == this)
        ctx_.showLongOperationProgress();
}

LongOperation::Progress LongOperation::progress() const
{
    Progress p;
    const std::int64_t now = ctx_.now();
    if (deadline_) {
        // Example: deadline 10000 ms after start, now 2500 ms in: span 10000, left 7500, value
        // 2500*1000/10000 = 250. A span of at least 1 avoids dividing by zero.
        const std::int64_t span = std::max<std::int64_t>(1, *deadline_ - start_);
        const std::int64_t left = std::max<std::int64_t>(0, *deadline_ - now);
        p.maximum = 1000;
        p.value = static_cast<int>(std::clamp<std::int64_t>((span - left) * 1000 / span, 0, 1000));
        p.text = timeLeftText(left, true);
    } else if (total_ > 0) {
        p.maximum = total_;
        p.value = std::clamp(done_, 0, total_);
        // The pace of the steps done so far, for those still to come.
        const int counted = done_ - stepsStartDone_;
        if (counted > 0) {
            const std::int64_t perStep = (now - stepsStart_) / counted;
            p.text = timeLeftText(perStep * (total_ - done_), false);
        }
    }
    return p;
}

void LongOperation::offerStop(std::function<void()> onStop)
{
    onStop_ = std::move(onStop);
    if (QAbstractButton *stop = ctx_.busyParts_.stopButton) {
        stop->setVisible(true);
        stop->setEnabled(true);
        // Drops the earlier connection, so repeated offers never connect the button twice.
        QObject::disconnect(stopConnection_);
        stopConnection_ = QObject::connect(stop, &QAbstractButton::clicked, &ctx_, [this] { stopClicked(); });
    }
}

void LongOperation::withdrawStop()
{
    // Nothing to withdraw when no stop was offered.
    if (!onStop_)
        return;
    onStop_ = nullptr;
    QObject::disconnect(stopConnection_);
    if (QAbstractButton *stop = ctx_.busyParts_.stopButton)
        stop->setVisible(false);
}

void LongOperation::stopClicked()
{
    if (!onStop_)
        return;
    // Once: the wait ends at its next look at the clock.
    const std::function<void()> stop = onStop_;
    // A disabled button emits no clicked, so later clicks do not call the callback again.
    if (QAbstractButton *button = ctx_.busyParts_.stopButton)
        button->setEnabled(false);
    stop();
}

} // namespace ct
