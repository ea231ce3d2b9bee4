#pragma once

#include "device/DeviceLink.h"
#include "model/OperationClock.h"
#include "model/StatusSink.h"
#include "model/TerminalModel.h"
#include "terminal/AppSettings.h"
#include "terminal/Pages.h"
#include "terminal/TerminalText.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QEventLoop;
class QListWidget;
class QProgressBar;
class QStatusBar;
class QTimer;
class QWidget;

namespace ct {

class LongOperation;

// How an operation ended, as the result banner shows it: the verdict line
// itself, and whether it says the operation did what it should.
struct Verdict {
    enum class Kind { Success, Warning, Failure };
    Kind kind = Kind::Success;
    QString line;
    int moreProblems = 0; // lines after `line` that name a problem too
};

// Whether a status line says that something did not happen or went wrong
// ("... Read ERROR. ...", "... Write error.", "... not written: ...",
// "... NOT saved ...", "ICCID lookup failed: ..."), as opposed to a step
// done or a piece of information. Operations of several steps (read-all,
// write-all, a factory step) name their first such line as their verdict.
bool isProblemLine(const QString &line);

// What every page shares: the link and its exchange, the configuration
// model the pages show, the status list, the identity of the attached
// terminal, the start-up mode and the settings.
class TerminalContext : public QObject, public StatusSink, public OperationClock {
    Q_OBJECT
public:
    TerminalContext(DeviceLink &link, AppSettings &settings, QObject *parent = nullptr);

    DeviceLink &link;
    AppSettings &settings;
    Exchange &exchange() { return link.exchange; }

    // The attached terminal's configuration and its operations; the pages
    // are its views.
    TerminalModel model;

    // Identity of the attached terminal, from the last version read.
    std::uint32_t &version;
    std::uint8_t &type;

    // Serial number of the attached terminal as last read from it (or
    // written to it); the attach step starts it afresh.
    std::optional<std::string> terminalSerial;

    // Start-up mode from the command line.
    bool Production = false;
    bool EnableBootloader = false;

    Pages pages;

    // Status list: append a line, select it and repaint at once.
    void setStatusWindow(QListWidget *list) { statusWindow_ = list; }
    void AddStatus(const QString &item);
    void AddStatus(const std::string &item) { AddStatus(fromWire(item)); }
    void AddStatus(const char *item) { AddStatus(QString::fromLatin1(item)); }
    // The line that says how an operation ended: in bold, so that it stands
    // out among the lines of the steps before it.
    void AddVerdict(const QString &item);
    void AddVerdict(const char *item) { AddVerdict(QString::fromLatin1(item)); }
    // Who clears: the operator (a button, a new update) empties the list;
    // a clear that happens on its own (an attach, a search that finds
    // nothing, a production step run on attach) leaves the lines kept by
    // keepStatusLines() in place and adds its own below StatusSeparator.
    enum class Clear { ByOperator, OnItsOwn };
    void ClearStatus(Clear how = Clear::ByOperator);
    // The model's status lines, and the clear that starts "Write all
    // settings" (the operator's).
    void addStatus(const QString &line) override { AddStatus(line); }
    void addVerdict(const QString &line) override { AddVerdict(line); }
    void clearStatus() override { ClearStatus(Clear::ByOperator); }
    // The steps of a long operation (read-all, write-all) move its bar on,
    // and the window repaints between them.
    void progress(int done, int total) override;
    // Keeps the lines now in the list (an update's verdict) through the
    // clears that happen on their own, until the operator clears.
    void keepStatusLines();
    static constexpr const char *StatusSeparator = "--------";
    QStringList statusLines() const;

    // The bar under the status list that shows a long wait's progress.
    void setProgressBar(QProgressBar *bar) { progressBar_ = bar; }
    void showProgress(int value, int maximum, const QString &text = QString());
    void hideProgress();

    // The window's parts that a long operation changes (see LongOperation):
    // the controls it takes out of use as a whole, the line above the bar,
    // the "Stop waiting" button and the bar that says why a click did
    // nothing.
    struct BusyParts {
        std::function<std::vector<QWidget *>()> controls;
        QWidget *notice = nullptr;
        QAbstractButton *stopButton = nullptr;
        QStatusBar *statusBar = nullptr;
    };
    void setBusyParts(BusyParts parts);
    // The innermost long operation running, or nullptr.
    LongOperation *longOperation() const { return longOperations_.empty() ? nullptr : longOperations_.back(); }
    // What the status bar says when a click or a key press is refused.
    static const QString InputRefusedText;

    // A path, so it takes the platform's file-name encoding, not the wire's.
    QString TerminalDrive() const;
    void setTerminalDrive(const QString &path);

    // Texts travel as one byte per character (Latin-1 on this platform).
    static QByteArray toWire(const QString &text) { return ct::toWire(text); }
    static QString fromWire(const std::string &bytes) { return ct::fromWire(bytes); }

    // Marks an operation that must not be interrupted by a device search.
    class Operation {
    public:
        explicit Operation(TerminalContext &ctx);
        ~Operation();
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        TerminalContext &ctx_;
    };
    bool busy() const { return busy_ > 0; }
    // Runs `action` as an operation.
    void run(const std::function<void()> &action);
    // Runs `action` as an operation the operator started: the verdict of
    // the one before goes.
    void runForOperator(const std::function<void()> &action);
    // Runs `action` that way whenever the button is clicked.
    void onClick(QAbstractButton *button, std::function<void()> action)
    {
        connect(button, &QAbstractButton::clicked, this,
                [this, action = std::move(action)] { runForOperator(action); });
    }

    // The verdict of the last operation, shown in the result banner until
    // the next operation starts or the operator closes it.
    const std::optional<Verdict> &verdict() const { return verdict_; }
    // `hold`: the terminal restarts after this operation, so the verdict
    // stays through the fresh attach that follows, and through anything
    // else that starts on its own, until the operator starts an operation
    // or closes it. A held verdict is not replaced by one of an operation
    // that started on its own.
    void showVerdict(const Verdict &verdict, bool hold = false);
    void dismissVerdict();
    // An operation starts: an earlier verdict goes unless it is held.
    void operationStarting();

    // The status lines added while one is in scope (they nest), whatever
    // clears the list meanwhile.
    class LineWatch {
    public:
        explicit LineWatch(TerminalContext &ctx);
        ~LineWatch();
        LineWatch(const LineWatch &) = delete;
        LineWatch &operator=(const LineWatch &) = delete;
        QStringList lines() const;

    private:
        TerminalContext &ctx_;
        qsizetype start_;
    };
    // The verdict of an operation of several steps, shown when it goes out
    // of scope: `success()` when the operation did not say it failed and no
    // line added meanwhile names a problem; else the first line that does
    // (with how many more follow), or `failure` when none does.
    class Outcome {
    public:
        Outcome(TerminalContext &ctx, std::function<QString()> success, QString failure);
        ~Outcome();
        Outcome(const Outcome &) = delete;
        Outcome &operator=(const Outcome &) = delete;
        // What the operation itself says of its steps.
        void setSucceeded(bool succeeded) { succeeded_ = succeeded; }

    private:
        TerminalContext &ctx_;
        LineWatch watch_;
        std::function<QString()> success_;
        QString failure_;
        std::optional<bool> succeeded_;
    };

    // Waits `ms` milliseconds as part of an operation: the window keeps
    // repainting, operator input is dropped (a click made during the wait
    // must not start anything afterwards) and device changes are handled
    // when the operation ends. Tests replace it to stay fast.
    void wait(int ms) override;
    std::function<void(int)> waitHook;
    // Ends the running wait() at once ("Stop waiting").
    void endWait();
    // Monotonic milliseconds by which the waits are measured. Tests replace
    // it together with waitHook (a wait then moves their clock on).
    std::int64_t now() const override;
    std::function<std::int64_t()> clockHook;
    // Lets the window repaint and run its timers during a long read, with
    // operator input dropped as in wait().
    void stayResponsive();

    // Asks for a terminal search once the running operation has ended, as a
    // device change would.
    void requestDeviceSearch();

signals:
    // The last running operation ended.
    void operationsFinished();
    // A verdict was shown or dismissed.
    void verdictChanged();
    // Queued: see requestDeviceSearch().
    void deviceSearchRequested();

private:
    friend class LongOperation;
    friend class InputBlocker;
    // Whether input for `receiver` passes while everything else is refused.
    bool letsThrough(QObject *receiver, QEvent *event) const;
    void inputRefused();
    void showLongOperationProgress();

    QListWidget *statusWindow_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
    int busy_ = 0;
    int keptLines_ = 0;
    BusyParts busyParts_;
    std::vector<LongOperation *> longOperations_;
    QTimer *longOperationTimer_ = nullptr;
    QEventLoop *runningWait_ = nullptr;
    std::optional<Verdict> verdict_;
    bool verdictHeld_ = false;
    int operatorActions_ = 0; // operations the operator started, running now
    int watches_ = 0;
    QStringList watched_; // lines added while a LineWatch is in scope
};

} // namespace ct
