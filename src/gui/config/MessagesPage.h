#pragma once

#include "model/TerminalConfig.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <array>

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QPushButton;
class QScrollArea;

namespace ct {

class TerminalContext;

// A multi-line text field whose length limit applies to typing and pasting.
class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    LimitedTextEdit(int maxLength, QWidget *parent = nullptr);
    int maxLength() const { return maxLength_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    int room() const;
    int maxLength_;
};

// The controls of one message slot. Slot numbers 1..10 are the messages,
// 11 the priority message (PriorityMessageSlot).
struct MessageSlot {
    int number = 0;
    QGroupBox *group = nullptr;
    QCheckBox *enable = nullptr;
    QPushButton *read = nullptr;
    QDateTimeEdit *from = nullptr;
    QPushButton *write = nullptr;
    QDateTimeEdit *to = nullptr;
    LimitedTextEdit *text = nullptr;
};

// "Messages": the display terminal's ten message slots and priority message.
class MessagesPage : public QWidget {
    Q_OBJECT
public:
    explicit MessagesPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QScrollArea *Messagespanel;
    // Index = slot number - 1.
    std::array<MessageSlot, MessageSlotCount> messageSlots;
    MessageSlot &slot(int number) { return messageSlots[static_cast<std::size_t>(number - 1)]; }
    QPushButton *ReadAllMessagesbutton;
    QPushButton *WriteAllMessagesbutton;

    // The per-slot handlers (Message1Readbutton_Click ... PriorityMessageWritebutton_Click).
    void MessageReadbutton_Click(int number);
    void MessageWritebutton_Click(int number);
    void MessageEnablecheckBox_CheckedChanged(int number);
    void ReadAllMessagesbutton_Click();
    void WriteAllMessagesbutton_Click();

    // Shows the model's message slot; puts the slot's controls into the model.
    void show(int number);
    void commit(int number);

private:
    TerminalContext &ctx;
};

} // namespace ct
