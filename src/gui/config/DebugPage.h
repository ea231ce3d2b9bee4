#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

namespace ct {

class TerminalContext;

// "Debug": the terminal's debug switches.
class DebugPage : public QWidget {
    Q_OBJECT
public:
    explicit DebugPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QListWidget *DebugcheckedListBox;
    QPushButton *ReadDebugbutton;
    QPushButton *WriteDebugbutton;

    void ReadDebugbutton_Click();
    void WriteDebugbutton_Click();

    // Shows the model's debug switches; puts the list into the model.
    void show();
    void commit();

private:
    TerminalContext &ctx;
};

} // namespace ct
