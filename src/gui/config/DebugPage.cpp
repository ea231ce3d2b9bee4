/*
 * Shows the terminal's debug switches as a list of eight entries, entry k standing for bit k of
 * the model's debug word, with buttons that pass reading and writing to the model. show copies the
 * word into the list and commit builds it back, so commit has to run before a write and show after
 * a read. A local list subclass lets a whole entry toggle on a click or on Space.
 */
#include "config/DebugPage.h"

#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace ct {

namespace {
// Entries toggle on a single click anywhere on them, and on the space bar.
class CheckedList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The base runs first, so the clicked entry becomes selected and current before it
        // toggles. A release over empty space, or with any button but the left, leaves every state
        // alone.
        QListWidget::mouseReleaseEvent(event);
        if (QListWidgetItem *item = itemAt(event->position().toPoint()); item && event->button() == Qt::LeftButton)
            toggle(item);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Space is consumed here and never reaches the base handler. Other keys, or Space with no
        // current entry, behave as usual.
        if (event->key() == Qt::Key_Space && currentItem()) {
            toggle(currentItem());
            return;
        }
        QListWidget::keyPressEvent(event);
    }

private:
    static void toggle(QListWidgetItem *item)
    {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};
} // namespace

DebugPage::DebugPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("DebugtabPage"));

    DebugcheckedListBox = new CheckedList(this);
    DebugcheckedListBox->setAccessibleName(QStringLiteral("Debug settings"));
    DebugcheckedListBox->setObjectName(QStringLiteral("DebugcheckedListBox"));
    // The caption order is the bit order: "Enable debug" is bit 0 and "D8 debug" is bit 7.
    for (const char *caption : {"Enable debug", "Data debug", "Remote download debug", "Front download debug", "CAN debug",
                                "Simcom debug", "RS232 debug", "D8 debug"}) {
        auto *item = new QListWidgetItem(QString::fromLatin1(caption), DebugcheckedListBox);
        // Not user-checkable: the list itself toggles on a click anywhere
        // on the entry, so the indicator must not toggle it a second time.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    ReadDebugbutton = ui::button(this, "ReadDebugbutton", QStringLiteral("&Read debug settings"), false);
    WriteDebugbutton = ui::button(this, "WriteDebugbutton", QStringLiteral("&Write debug settings"), false);

    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(DebugcheckedListBox, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ReadDebugbutton);
    buttons->addWidget(WriteDebugbutton);
    layout->addLayout(buttons);

    ctx.onClick(ReadDebugbutton, [this] { ReadDebugbutton_Click(); });
    ctx.onClick(WriteDebugbutton, [this] { WriteDebugbutton_Click(); });
}

void DebugPage::ReadDebugbutton_Click() { ctx.model.readDebug(); }

void DebugPage::WriteDebugbutton_Click() { ctx.model.writeDebug(); }

void DebugPage::show()
{
    const std::uint16_t word = ctx.model.config.debug.word;
    // Only as many bits as there are entries are read, and never past bit 15. With eight entries,
    // bits 8 to 15 are not shown.
    for (int k = 0; k < DebugcheckedListBox->count() && k < 16; ++k)
        DebugcheckedListBox->item(k)->setCheckState((word >> k) & 1u ? Qt::Checked : Qt::Unchecked);
}

void DebugPage::commit()
{
    // Starts from zero, so bits with no entry are cleared on commit. Example: entries 0 and 2
    // ticked give 1 | 4 = 5.
    std::uint16_t word = 0;
    for (int k = 0; k < DebugcheckedListBox->count() && k < 16; ++k)
        if (DebugcheckedListBox->item(k)->checkState() == Qt::Checked)
            word |= static_cast<std::uint16_t>(1u << k);
    ctx.model.config.debug.word = word;
}

} // namespace ct
