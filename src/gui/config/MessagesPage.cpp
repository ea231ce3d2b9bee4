/*
 * Builds the Messages page as a scrolling column of message slots, the priority slot on top and
 * the numbered ones below, each with an enable box, a UTC validity period, a length-limited text,
 * and Read and Write buttons. LimitedTextEdit enforces the text limit on typing and pasting only.
 * Reads and writes go to ctx.model by slot number. show copies one model message into its slot's
 * controls, and commit copies them back. Between those two calls, the text box holds two dynamic
 * properties. These let an unedited text go back to the model exactly as it arrived.
 */
#include "config/MessagesPage.h"

#include "terminal/TerminalContext.h"
#include "terminal/TimeConversion.h"
#include "terminal/Ui.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ct {

LimitedTextEdit::LimitedTextEdit(int maxLength, QWidget *parent) : QPlainTextEdit(parent), maxLength_(maxLength)
{
    // The limit is also published as the dynamic property "typingLimit", so it can be read by
    // property name without this class.
    setProperty("typingLimit", maxLength);
}

// Characters that may still be added: the limit, minus the current length, plus the selection,
// which typing or pasting replaces. For example, with limit 160, 158 characters of text and 5
// selected, room is 7. setPlainText is not checked here, so a longer text can be shown and room
// can go negative.
int LimitedTextEdit::room() const
{
    const int selected = static_cast<int>(textCursor().selectedText().size());
    return maxLength_ - static_cast<int>(toPlainText().size()) + selected;
}

// Only keys that would add characters are limited: printable text typed without Ctrl, plus Return
// and Enter. Deleting, moving and shortcuts still work in a full box, so the user can always
// shorten the text.
void LimitedTextEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool inserts = !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
    const bool newline = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // When the box is full, the key is dropped without any message.
    if ((inserts || newline) && room() <= 0)
        return;
    QPlainTextEdit::keyPressEvent(event);
}

// Paste and drop take only the plain text and cut it to the room left. For example, with room 7,
// pasting 20 characters inserts the first 7. Data without text is ignored, and the base class is
// never called.
void LimitedTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    const int left = room();
    if (left <= 0)
        return;
    textCursor().insertText(source->text().left(left));
}

MessagesPage::MessagesPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("MessagestabPage"));

    Messagespanel = new QScrollArea(this);
    Messagespanel->setObjectName(QStringLiteral("Messagespanel"));
    Messagespanel->setWidgetResizable(true);
    Messagespanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(Messagespanel);
    auto *innerLayout = new QVBoxLayout(inner);

    // Top to bottom: the priority message, then messages 1 to 10.
    for (int order = 0; order < MessageSlotCount; ++order) {
        const int number = order == 0 ? PriorityMessageSlot : order;
        const QString prefix = number == PriorityMessageSlot ? QStringLiteral("PriorityMessage")
                                                              : QStringLiteral("Message%1").arg(number);
        const QString groupName = number == PriorityMessageSlot ? QStringLiteral("groupBox12")
                                  : number == 1                  ? QStringLiteral("groupBox11")
                                                                 : QStringLiteral("groupBox%1").arg(11 + number);
        MessageSlot &s = slot(number);
        s.number = number;
        s.group = new QGroupBox(number == PriorityMessageSlot ? QStringLiteral("Priority Message")
                                                              : QStringLiteral("Message %1").arg(number),
                                inner);
        s.group->setObjectName(groupName);
        // Object names are the prefix plus a suffix, as Latin-1. For example, "Message3" plus
        // "Readbutton" gives "Message3Readbutton".
        auto name = [&prefix](const char *suffix) { return (prefix + QLatin1String(suffix)).toLatin1(); };
        s.enable = ui::checkBox(s.group, name("EnablecheckBox").constData(), QStringLiteral("Enable"));
        s.read = ui::button(s.group, name("Readbutton").constData(), QStringLiteral("Read"));
        s.write = ui::button(s.group, name("Writebutton").constData(), QStringLiteral("Write"));
        s.from = new QDateTimeEdit(s.group);
        s.from->setObjectName(QString::fromLatin1(name("FromdateTimePicker")));
        s.to = new QDateTimeEdit(s.group);
        s.to->setObjectName(QString::fromLatin1(name("TodateTimePicker")));
        for (QDateTimeEdit *picker : {s.from, s.to}) {
            picker->setDisplayFormat(QStringLiteral("yyyy. MMMM dd. HH:mm"));
            picker->setTimeSpec(Qt::UTC);
            // Only what a 32-bit second count can hold.
            picker->setDateTimeRange(earliestUnixTimestamp(), latestUnixTimestamp());
        }
        // The text box allows 160 characters and is sized to show three lines plus 10 pixels.
        s.text = new LimitedTextEdit(160, s.group);
        s.text->setAccessibleName(s.group->title() + QStringLiteral(" text"));
        s.text->setObjectName(QString::fromLatin1(name("textBox")));
        s.text->setFixedHeight(s.text->fontMetrics().lineSpacing() * 3 + 10);

        auto *grid = new QGridLayout(s.group);
        grid->addWidget(s.enable, 0, 0);
        grid->addWidget(ui::label(s.group, QStringLiteral("From:"), s.from), 0, 1);
        grid->addWidget(s.from, 0, 2);
        grid->addWidget(s.read, 0, 3);
        grid->addWidget(ui::label(s.group, QStringLiteral("To:"), s.to), 1, 1);
        grid->addWidget(s.to, 1, 2);
        grid->addWidget(s.write, 1, 3);
        grid->addWidget(s.text, 2, 0, 1, 4);
        grid->setColumnStretch(2, 1);
        innerLayout->addWidget(s.group);

        // Each lambda captures its slot number, so one handler of each kind serves every slot.
        connect(s.enable, &QCheckBox::toggled, this, [this, number] { MessageEnablecheckBox_CheckedChanged(number); });
        ctx.onClick(s.read, [this, number] { MessageReadbutton_Click(number); });
        ctx.onClick(s.write, [this, number] { MessageWritebutton_Click(number); });
    }
    Messagespanel->setWidget(inner);

    ReadAllMessagesbutton = ui::button(this, "ReadAllMessagesbutton", QStringLiteral("&Read All Messages"));
    WriteAllMessagesbutton = ui::button(this, "WriteAllMessagesbutton", QStringLiteral("&Write All Messages"));
    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(Messagespanel, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ReadAllMessagesbutton);
    buttons->addWidget(WriteAllMessagesbutton);
    layout->addLayout(buttons);

    ctx.onClick(ReadAllMessagesbutton, [this] { ReadAllMessagesbutton_Click(); });
    ctx.onClick(WriteAllMessagesbutton, [this] { WriteAllMessagesbutton_Click(); });
}

void MessagesPage::MessageReadbutton_Click(int number) { ctx.model.readMessage(number); }

void MessagesPage::MessageWritebutton_Click(int number) { ctx.model.writeMessage(number); }

// Uses the model's copy of the message; fetching it from the terminal is ctx.model.readMessage's
// job.
void MessagesPage::show(int number)
{
    const MessageConfig &m = ctx.model.config.message(number);
    MessageSlot &s = slot(number);
    s.enable->setChecked(m.enabled);
    s.from->setDateTime(ConvertFromUnixTimestamp(m.from));
    s.to->setDateTime(ConvertFromUnixTimestamp(m.to));
    s.text->setPlainText(m.text);
    // The text box turns CR LF and a lone CR into its own line break; keep
    // the text as it came so that writing it back unchanged sends the same
    // bytes.
    s.text->setProperty("wireText", m.text);
    // The box's own rendering of the text is recorded, so commit can tell whether the user has
    // changed it since.
    s.text->setProperty("shownText", s.text->toPlainText());
}

void MessagesPage::commit(int number)
{
    MessageConfig &m = ctx.model.config.message(number);
    const MessageSlot &s = slot(number);
    m.enabled = s.enable->isChecked();
    m.from = ConvertToUnixTimestamp(s.from->dateTime());
    m.to = ConvertToUnixTimestamp(s.to->dateTime());
    QString shown = s.text->toPlainText();
    // The bytes as received are reused only if show has run for this slot and the visible text
    // still equals what show left. Any edit, even one undone by hand to a different line-break
    // form, goes down the CR LF path. For example, "A\rB" shown unchanged is sent back as "A\rB",
    // but if it is edited to "A\nBC" it becomes "A\r\nBC".
    if (s.text->property("shownText").toString() == shown && s.text->property("wireText").isValid())
        shown = s.text->property("wireText").toString();
    else
        shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); // typed line breaks travel as CR LF
    m.text = shown;
}

// Only the period and the text follow the box; the slot's Read and Write buttons stay usable
// either way.
void MessagesPage::MessageEnablecheckBox_CheckedChanged(int number)
{
    MessageSlot &s = slot(number);
    const bool on = s.enable->isChecked();
    s.from->setEnabled(on);
    s.to->setEnabled(on);
    s.text->setEnabled(on);
}

void MessagesPage::ReadAllMessagesbutton_Click()
{
    // Runs in slot-number order from 1, the same numbers slot() indexes, and not in the on-screen
    // order.
    for (int number = 1; number <= MessageSlotCount; ++number)
        MessageReadbutton_Click(number);
}

void MessagesPage::WriteAllMessagesbutton_Click()
{
    for (int number = 1; number <= MessageSlotCount; ++number)
        MessageWritebutton_Click(number);
}

} // namespace ct
