#pragma once

#include <QGroupBox>
#include <QListWidget>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace ct {

class TerminalContext;

// The status list. It keeps its newest line in view when it gets shorter
// (the progress bar appears under it) as well as when a line is added; a
// line longer than the list is wide shows whole in its tooltip; the
// selected lines can be copied (Ctrl+C), and its context menu copies or
// saves them all.
class StatusList : public QListWidget {
    Q_OBJECT
public:
    explicit StatusList(QWidget *parent = nullptr);

    QAction *copyAction;    // "Copy", Ctrl+C: the selected lines
    QAction *copyAllAction; // "Copy all"
    QAction *saveAction;    // "Save status as…"

    // The tooltip of a line: its whole text when the list is too narrow to
    // show it, else nothing.
    QString toolTipFor(const QListWidgetItem *line) const;
    // The lines, one per text line; `selectedOnly`: those selected, in list
    // order.
    QString text(bool selectedOnly) const;
    // Writes every line to `path` (UTF-8, one per line); empty on success,
    // else why not.
    QString saveTo(const QString &path) const;

    // Asks where to save; empty when cancelled. Tests answer instead.
    std::function<QString()> chooseSaveFile;

signals:
    // "Save status as…" wrote the file, or could not (`error`).
    void saved(const QString &path, const QString &error);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// The group "Status Window": "Read settings when device connected", "Clear
// Status Window", the status list, and under it during a long operation
// the notice, the progress bar and "Stop waiting".
class StatusArea : public QGroupBox {
    Q_OBJECT
public:
    StatusArea(TerminalContext &ctx, QWidget *parent);

    QCheckBox *ReadSettingscheckBox;
    QPushButton *ClearStatus;
    StatusList *StatusWindow;
    QLabel *UnplugNoticelabel;      // above the bar during a long operation
    QProgressBar *WaitProgressBar;  // progress of a long operation, hidden otherwise
    QPushButton *StopWaitingbutton; // ends the watch after a firmware update
};

// Keeps a check box whose caption runs over two lines level with the first
// line rather than between the two.
void keepBoxOnFirstLine(QCheckBox *box);

} // namespace ct
