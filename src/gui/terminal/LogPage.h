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

    // Appends one entry, selects it and repaints the list at once.
    void AddLog(const QString &text);
    void clear();
    int count() const;
    // Adds the picked lines of one log file; a missing file adds nothing.
    // The entries go in by the batch, and the last one is selected and
    // shown once the file is read.
    void ParseLog(const QString &path);

private:
    void addEntries(const QStringList &entries);

    TerminalContext &ctx;
    // Every row has the height and width of the last one (which keeps a long
    // list fast), so the last row carries the width of the longest entry
    // for the horizontal scroll bar.
    qsizetype widestLength_ = -1;
    int widestRow_ = 0;
};

} // namespace ct
