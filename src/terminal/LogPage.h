#pragma once

#include <QString>
#include <QWidget>

class QListWidget;

namespace ct {

class TerminalContext;

// "Log": the lines that matter out of the terminal's log files.
class LogPage : public QWidget {
    Q_OBJECT
public:
    explicit LogPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QListWidget *LoglistBox;

    void AddLog(const QString &text);
    void clear();
    int count() const;
    // Adds the picked lines of one log file; a missing file adds nothing.
    void ParseLog(const QString &path);

private:
    TerminalContext &ctx;
};

} // namespace ct
