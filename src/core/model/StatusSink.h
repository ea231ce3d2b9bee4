#pragma once

#include <QString>
#include <QStringList>

namespace ct {

// Where the terminal operations report: one line per step, in order. The
// window shows the lines in its status list; a command line prints them; a
// test collects them.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void addStatus(const QString &line) = 0;
    // The line that says how an operation ended (the window sets it in
    // bold).
    virtual void addVerdict(const QString &line) { addStatus(line); }
    // "Write all settings" starts from an empty list.
    virtual void clearStatus() {}
    // How far a sequence (read-all, write-all) got: `done` of `total` steps.
    virtual void progress(int done, int total)
    {
        (void)done;
        (void)total;
    }
};

// Passes everything on to `next` and keeps a copy of the lines: a
// workflow's record of what it said (TerminalModel::useStatus).
class StatusTee : public StatusSink {
public:
    explicit StatusTee(StatusSink &next) : next_(next) {}
    void addStatus(const QString &line) override
    {
        lines.push_back(line);
        next_.addStatus(line);
    }
    void addVerdict(const QString &line) override
    {
        lines.push_back(line);
        next_.addVerdict(line);
    }
    void clearStatus() override { next_.clearStatus(); }
    void progress(int done, int total) override { next_.progress(done, total); }
    QStringList lines;

private:
    StatusSink &next_;
};

// Keeps the lines (tests, the command line).
class StatusLines : public StatusSink {
public:
    void addStatus(const QString &line) override { lines.push_back(line); }
    void clearStatus() override { lines.clear(); }
    QStringList lines;
};

} // namespace ct
