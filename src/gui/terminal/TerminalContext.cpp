/*
 * Ties the device exchange and the model to the window: status lines go to the list and to any
 * open line watch, progress goes to the bar under it, and verdicts are kept for the result banner.
 * Operation guards count running operations in busy_ and emit operationsFinished when the count
 * returns to zero. wait() and stayResponsive() run the event loop inside such a guard with an
 * InputBlocker installed, which drops operator input except what letsThrough() allows for the Stop
 * button. Outcome builds a verdict from the lines its LineWatch collected, and showVerdict decides
 * whether a held verdict may be replaced.
 */
#include "terminal/TerminalContext.h"

#include "protocol/Commands.h"
#include "terminal/LongOperation.h"
#include "terminal/SerialNumbers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <utility>

namespace ct {

// version and type are references into model.identity; this works because model is declared, and
// so built, before them.
TerminalContext::TerminalContext(DeviceLink &link_, AppSettings &settings_, QObject *parent)
    : QObject(parent),
      link(link_),
      settings(settings_),
      model(link_.exchange, *this),
      version(model.identity.version),
      type(model.identity.type)
{
    link.exchange.setTimeouts(settings.timeouts());
    // Long reads take their time from now() and call stayResponsive() between reads, so the test
    // clock hook reaches them too.
    ReadPacing pacing;
    pacing.nowMs = [this] { return now(); };
    pacing.between = [this] { stayResponsive(); };
    link.exchange.setLongReadPacing(std::move(pacing));
    // Byte 1 holds the command: a serial read takes the text from the reply, and a serial write
    // takes it from the request, since that is what was written.
    link.exchange.onAcceptedReply = [this](const Report &request, const Report &reply) {
        // Only the serial's own characters: what follows them in a report
        // is not part of it.
        if (reply[1] == CmdGetSerial)
            terminalSerial = readText(reply, 3).substr(0, SerialLength);
        else if (reply[1] == CmdWriteSerial)
            terminalSerial = readText(request, 3).substr(0, SerialLength);
    };
}

// Matches whole words only, and case-sensitively as spelt. "Write error." and "Read ERROR." count;
// "serial not changed" does not, because of the lookahead, while "not written" does. "Failed" with
// a capital does not count.
bool isProblemLine(const QString &line)
{
    // The words the status lines use for what did not happen; "not
    // changed" is the numbering's note on a serial it leaves alone.
    static const QRegularExpression problem(QStringLiteral(
        R"(\b(ERROR|[Ee]rror|NOT|not(?! changed)|FAILED|failed|Can't|must)\b)"));
    return problem.match(line).hasMatch();
}

void TerminalContext::AddStatus(const QString &item)
{
    // Lines are collected for watches before the window check, so an Outcome still sees them when
    // no list is set.
    if (watches_ > 0)
        watched_ << item;
    if (!statusWindow_)
        return;
    statusWindow_->addItem(item);
    // The newest line alone: the operator selects lines to copy them.
    statusWindow_->setCurrentRow(statusWindow_->count() - 1, QItemSelectionModel::ClearAndSelect);
    statusWindow_->scrollToBottom();
    // Paints now rather than on the next pass of the event loop, since a long operation may not
    // return to the loop between lines.
    statusWindow_->repaint();
}

void TerminalContext::AddVerdict(const QString &item)
{
    AddStatus(item);
    // Without a list the line still reaches the watches; only the bolding is skipped.
    if (!statusWindow_ || statusWindow_->count() == 0)
        return;
    QListWidgetItem *line = statusWindow_->item(statusWindow_->count() - 1);
    QFont bold = line->font();
    bold.setBold(true);
    line->setFont(bold);
}

void TerminalContext::ClearStatus(Clear how)
{
    if (!statusWindow_)
        return;
    if (how == Clear::ByOperator)
        keptLines_ = 0;
    // Clamped to the list's length. For example, with 5 kept lines and 9 in the list, the bottom 4
    // go and a separator is added. The next clear on its own trims back to 5 and adds one
    // separator again, so separators do not pile up.
    keptLines_ = std::min(keptLines_, statusWindow_->count());
    if (keptLines_ == 0) {
        statusWindow_->clear();
        statusWindow_->repaint();
        return;
    }
    while (statusWindow_->count() > keptLines_)
        delete statusWindow_->takeItem(statusWindow_->count() - 1);
    AddStatus(StatusSeparator);
}

void TerminalContext::keepStatusLines() { keptLines_ = statusWindow_ ? statusWindow_->count() : 0; }

QStringList TerminalContext::statusLines() const
{
    // Empty when no list is set.
    QStringList lines;
    if (statusWindow_)
        for (int k = 0; k < statusWindow_->count(); ++k)
            lines << statusWindow_->item(k)->text();
    return lines;
}

void TerminalContext::showProgress(int value, int maximum, const QString &text)
{
    if (!progressBar_)
        return;
    progressBar_->setRange(0, maximum);
    progressBar_->setValue(value);
    // A maximum of 0 gives Qt's busy bar with no text; an empty text shows the percentage.
    progressBar_->setFormat(text.isEmpty() ? QStringLiteral("%p%") : text);
    progressBar_->setTextVisible(maximum > 0);
    progressBar_->setVisible(true);
    if (busyParts_.notice)
        busyParts_.notice->setVisible(true);
    progressBar_->repaint();
}

void TerminalContext::hideProgress()
{
    if (progressBar_)
        progressBar_->setVisible(false);
    if (busyParts_.notice)
        busyParts_.notice->setVisible(false);
}

void TerminalContext::setBusyParts(BusyParts parts) { busyParts_ = std::move(parts); }

const QString TerminalContext::InputRefusedText =
    QStringLiteral("An operation is running: the window takes input again when it ends.");

void TerminalContext::inputRefused()
{
    // The message disappears after 5000 ms.
    if (busyParts_.statusBar)
        busyParts_.statusBar->showMessage(InputRefusedText, 5000);
}

void TerminalContext::progress(int done, int total)
{
    LongOperation *op = longOperation();
    // Without a long operation running, step counts are dropped and events are not processed
    // either.
    if (!op)
        return;
    op->setSteps(done, total);
    // The steps themselves do not run the event loop.
    stayResponsive();
}

void TerminalContext::showLongOperationProgress()
{
    if (const LongOperation *op = longOperation()) {
        const LongOperation::Progress p = op->progress();
        showProgress(p.value, p.maximum, p.text);
    }
}

QString TerminalContext::TerminalDrive() const { return QFile::decodeName(QByteArray::fromStdString(link.TerminalDrive)); }

void TerminalContext::setTerminalDrive(const QString &path)
{
    link.setTerminalDrive(QFile::encodeName(path).toStdString());
}


// Nested guards share one counter, so operationsFinished fires only when the outermost one ends.
TerminalContext::Operation::Operation(TerminalContext &ctx) : ctx_(ctx) { ++ctx_.busy_; }

TerminalContext::Operation::~Operation()
{
    if (--ctx_.busy_ == 0)
        emit ctx_.operationsFinished();
}

void TerminalContext::run(const std::function<void()> &action)
{
    Operation op(*this);
    action();
}

void TerminalContext::runForOperator(const std::function<void()> &action)
{
    // operatorActions_ is raised around the action, so that a showVerdict call inside it may
    // replace a held verdict.
    dismissVerdict();
    ++operatorActions_;
    run(action);
    --operatorActions_;
}

void TerminalContext::showVerdict(const Verdict &verdict, bool hold)
{
    // A held verdict is kept only against an unheld verdict from something that started on its
    // own. For example, after an update holds its verdict, the attach that follows cannot replace
    // it, but an operator's button can.
    if (verdictHeld_ && operatorActions_ == 0 && !hold)
        return;
    verdict_ = verdict;
    verdictHeld_ = hold;
    emit verdictChanged();
}

void TerminalContext::dismissVerdict()
{
    // The hold is cleared even when no verdict is shown; the signal fires only when a verdict
    // actually goes.
    verdictHeld_ = false;
    if (!verdict_)
        return;
    verdict_.reset();
    emit verdictChanged();
}

void TerminalContext::operationStarting()
{
    if (!verdictHeld_)
        dismissVerdict();
}

// start_ is the length of watched_ when the watch opens, so a nested watch sees only the lines
// added since then. watched_ is cleared only when the outermost watch ends, which keeps the inner
// indices valid; ClearStatus never touches it.
TerminalContext::LineWatch::LineWatch(TerminalContext &ctx) : ctx_(ctx), start_(ctx.watched_.size()) { ++ctx_.watches_; }

TerminalContext::LineWatch::~LineWatch()
{
    if (--ctx_.watches_ == 0)
        ctx_.watched_.clear();
}

QStringList TerminalContext::LineWatch::lines() const { return ctx_.watched_.mid(start_); }

TerminalContext::Outcome::Outcome(TerminalContext &ctx, std::function<QString()> success, QString failure)
    : ctx_(ctx), watch_(ctx), success_(std::move(success)), failure_(std::move(failure))
{}

TerminalContext::Outcome::~Outcome()
{
    QStringList problems;
    for (const QString &line : watch_.lines())
        if (isProblemLine(line))
            problems << line;
    // An explicit setSucceeded wins over the lines; without one, no problem lines means success.
    // For example, lines "Read ERROR." and "Write error." with no setSucceeded give a Failure that
    // shows the first line with moreProblems 1. success_ is called only when the verdict is a
    // success.
    if (succeeded_.value_or(problems.isEmpty())) {
        ctx_.showVerdict({Verdict::Kind::Success, success_()});
        return;
    }
    if (problems.isEmpty())
        ctx_.showVerdict({Verdict::Kind::Failure, failure_});
    else
        ctx_.showVerdict({Verdict::Kind::Failure, problems.constFirst(), static_cast<int>(problems.size()) - 1});
}

// Drops operator input while a wait runs; everything else (painting,
// timers, device notifications) goes on. The "Stop waiting" button, when a
// long operation offers it, still takes its clicks and keys.
class InputBlocker : public QObject {
public:
    // Filters every object of the application for as long as the blocker exists, so its scope is
    // that of the wait.
    explicit InputBlocker(TerminalContext &ctx) : ctx_(ctx)
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~InputBlocker() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // Only operator input is considered; every other event returns false and goes on.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::Close: // closing the window mid-operation, too
            break;
        default:
            return false;
        }
        if (ctx_.letsThrough(receiver, event))
            return false;
        // Refusal is reported only at the start of a gesture, so one click or key press gives one
        // status message, not one for the press and one for the release.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::Close:
            ctx_.inputRefused();
            break;
        default:
            break;
        }
        // The event is ignored and consumed, so a refused Close leaves the window open.
        event->ignore();
        return true;
    }

private:
    TerminalContext &ctx_;
};

namespace {

// The widget a mouse event for `receiver` ends up at: the receiver itself,
// or for a top-level window the widget under the pointer.
QWidget *mouseTarget(QObject *receiver, QEvent *event)
{
    // Mouse input can arrive at the QWindow before Qt hands it to a widget. The top-level widget
    // that owns that window is found and asked for its child under the pointer. Non-mouse events
    // for a window give nullptr.
    if (receiver->isWidgetType())
        return static_cast<QWidget *>(receiver);
    auto *window = qobject_cast<QWindow *>(receiver);
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!window || !mouse)
        return nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) {
            QWidget *at = top->childAt(mouse->position().toPoint());
            return at ? at : top;
        }
    return nullptr;
}

} // namespace

std::int64_t TerminalContext::now() const
{
    // steady_clock is monotonic, so waits measured with it are unaffected by changes to the wall
    // clock.
    if (clockHook)
        return clockHook();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TerminalContext::letsThrough(QObject *receiver, QEvent *event) const
{
    const LongOperation *op = longOperation();
    QAbstractButton *stop = busyParts_.stopButton;
    // Nothing passes unless the innermost long operation offers Stop and the button is visible and
    // enabled.
    if (!stop || !op || !op->onStop_ || !stop->isVisible() || !stop->isEnabled())
        return false;
    QWidget *target = nullptr;
    switch (event->type()) {
    // Keys count only when the focus is on the Stop button or inside it. Wheel, touch, tablet,
    // context menu and Close events get no target and are always refused.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        target = QApplication::focusWidget();
        break;
    case QEvent::Shortcut:
        target = receiver->isWidgetType() ? static_cast<QWidget *>(receiver) : nullptr;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        target = mouseTarget(receiver, event);
        break;
    default:
        break;
    }
    return target && (target == stop || stop->isAncestorOf(target));
}

void TerminalContext::stayResponsive()
{
    // The guard keeps busy() true while events run. If no operation was running before, it emits
    // operationsFinished when it ends.
    Operation op(*this);
    InputBlocker blocker(*this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TerminalContext::requestDeviceSearch()
{
    // Queued, so that it is seen after the operation that asks for it.
    QMetaObject::invokeMethod(this, &TerminalContext::deviceSearchRequested, Qt::QueuedConnection);
}

void TerminalContext::wait(int ms)
{
    // The guard is taken even on the hook path and the zero path, so those still end an operation.
    Operation op(*this);
    if (waitHook) {
        waitHook(ms);
        return;
    }
    if (ms <= 0)
        return;
    InputBlocker blocker(*this);
    QEventLoop loop;
    // runningWait_ points at the innermost loop, and the outer one is restored afterwards, so
    // endWait() ends only the innermost wait. The timer is tied to the loop, so it cannot fire
    // after the loop is gone.
    QEventLoop *outer = std::exchange(runningWait_, &loop);
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    runningWait_ = outer;
}

void TerminalContext::endWait()
{
    // Does nothing when no wait is running; an outer wait keeps its own timer.
    if (runningWait_)
        runningWait_->quit();
}

} // namespace ct
