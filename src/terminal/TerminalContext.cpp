/*
 * Ties one terminal session's device link and settings to the window's status list and progress
 * bar, and counts running operations. The constructor hands the link's exchange its timeouts and a
 * read pacing built from now() and stayResponsive(), and records the terminal's serial from each
 * accepted get-serial or write-serial reply. Operation is a scoped counter: nested operations
 * raise busy_, and operationsFinished fires only when the outermost one ends. wait() and
 * stayResponsive() keep events flowing while InputBlocker drops operator input. clockHook and
 * waitHook replace the steady clock and the timed wait.
 */
#include "terminal/TerminalContext.h"

#include "protocol/Commands.h"
#include "terminal/SerialNumbers.h"

#include <QCoreApplication>
#include <QFile>
#include <QEventLoop>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace ct {

TerminalContext::TerminalContext(DeviceLink &link_, AppSettings &settings_, QObject *parent)
    : QObject(parent),
      link(link_),
      settings(settings_),
      model(link_.exchange, *this),
      version(model.identity.version),
      type(model.identity.type)
{
    link.exchange.setTimeouts(settings.timeouts());
    ReadPacing pacing;
    pacing.nowMs = [this] { return now(); };
    pacing.between = [this] { stayResponsive(); };
    link.exchange.setLongReadPacing(std::move(pacing));
    // For a write the serial is taken from the request, which holds the text that was sent.
    link.exchange.onAcceptedReply = [this](const Report &request, const Report &reply) {
        // Only the serial's own characters: what follows them in a report
        // is not part of it.
        if (reply[1] == CmdGetSerial)
            terminalSerial = readText(reply, 3).substr(0, SerialLength);
        else if (reply[1] == CmdWriteSerial)
            terminalSerial = readText(request, 3).substr(0, SerialLength);
    };
}

void TerminalContext::AddStatus(const QString &item)
{
    if (!statusWindow_)
        return;
    // Selecting and scrolling to the new last row, then repainting at once, shows the line even
    // when a long operation keeps the event loop from painting.
    statusWindow_->addItem(item);
    statusWindow_->setCurrentRow(statusWindow_->count() - 1);
    statusWindow_->scrollToBottom();
    statusWindow_->repaint();
}

void TerminalContext::ClearStatus(Clear how)
{
    if (!statusWindow_)
        return;
    // An operator's clear drops everything; other clears keep the lines marked by
    // keepStatusLines(), clamped to the rows still present.
    if (how == Clear::ByOperator)
        keptLines_ = 0;
    keptLines_ = std::min(keptLines_, statusWindow_->count());
    if (keptLines_ == 0) {
        statusWindow_->clear();
        statusWindow_->repaint();
        return;
    }
    // takeItem hands the row over without freeing it, so it is deleted here. Example: 3 kept rows
    // out of 7 removes rows 6 to 3, then the separator makes 4 rows.
    while (statusWindow_->count() > keptLines_)
        delete statusWindow_->takeItem(statusWindow_->count() - 1);
    AddStatus(StatusSeparator);
}

void TerminalContext::keepStatusLines() { keptLines_ = statusWindow_ ? statusWindow_->count() : 0; }

QStringList TerminalContext::statusLines() const
{
    QStringList lines;
    if (statusWindow_)
        for (int k = 0; k < statusWindow_->count(); ++k)
            lines << statusWindow_->item(k)->text();
    return lines;
}

void TerminalContext::showProgress(int value, int maximum)
{
    if (!progressBar_)
        return;
    progressBar_->setRange(0, maximum);
    progressBar_->setValue(value);
    progressBar_->setVisible(true);
    progressBar_->repaint();
}

void TerminalContext::hideProgress()
{
    if (progressBar_)
        progressBar_->setVisible(false);
}

// decodeName and encodeName convert between the link's byte path and a QString with the local
// file-name encoding.
QString TerminalContext::TerminalDrive() const { return QFile::decodeName(QByteArray::fromStdString(link.TerminalDrive)); }

void TerminalContext::setTerminalDrive(const QString &path)
{
    link.setTerminalDrive(QFile::encodeName(path).toStdString());
}


TerminalContext::Operation::Operation(TerminalContext &ctx) : ctx_(ctx) { ++ctx_.busy_; }

TerminalContext::Operation::~Operation()
{
    // Only the outermost operation's end reaches zero and signals.
    if (--ctx_.busy_ == 0)
        emit ctx_.operationsFinished();
}

void TerminalContext::run(const std::function<void()> &action)
{
    // The counter drops when op goes out of scope, also when action leaves by an exception.
    Operation op(*this);
    action();
}

namespace {

// Drops operator input while a wait runs; everything else (painting,
// timers, device notifications) goes on.
class InputBlocker : public QObject {
public:
    InputBlocker()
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
    // Returning true consumes the event. Ignoring Close keeps the window open during a wait.
    bool eventFilter(QObject *, QEvent *event) override
    {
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
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

std::int64_t TerminalContext::now() const
{
    if (clockHook)
        return clockHook();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TerminalContext::stayResponsive()
{
    // Events handled here see the context as busy. Called with no other operation running, it ends
    // by emitting operationsFinished.
    Operation op(*this);
    InputBlocker blocker;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TerminalContext::requestDeviceSearch()
{
    // Queued, so that it is seen after the operation that asks for it.
    QMetaObject::invokeMethod(this, &TerminalContext::deviceSearchRequested, Qt::QueuedConnection);
}

void TerminalContext::wait(int ms)
{
    Operation op(*this);
    // The hook replaces the whole wait, including zero and negative delays.
    if (waitHook) {
        waitHook(ms);
        return;
    }
    if (ms <= 0)
        return;
    InputBlocker blocker;
    QEventLoop loop;
    // The timer's context is the loop, so the timer goes away with it; exec() returns once the
    // timer quits the loop.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace ct
