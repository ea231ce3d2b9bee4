/*
 * Presents the terminal's error conditions as seventeen check boxes, box k standing for bit k of
 * the model's error flags. A hidden field holds the last modem error, and the read and write
 * buttons pass their work to the model. show copies the flags into the boxes and commit builds
 * them back, so commit has to come before a write and show after a read. Every toggle goes to one
 * handler that paints ticked captions red, and a palette change repaints them.
 */
#include "config/ErrorsPage.h"

#include "protocol/ErrorsRecord.h"
#include "terminal/StateColours.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ct {

ErrorsPage::ErrorsPage(TerminalContext &ctx_, QWidget *parent)
    : QWidget(parent), Errors(ctx_.model.config.errors.word), ctx(ctx_)
{
    setObjectName(QStringLiteral("ErrorstabPage"));

    ErrorstableLayoutPanel = new QWidget(this);
    ErrorstableLayoutPanel->setObjectName(QStringLiteral("ErrorstableLayoutPanel"));
    struct Def {
        QCheckBox **member;
        const char *name;
        const char *caption;
    };
    // The table's order is the bit order: error number k + 1 sits at index k, and the array holds
    // exactly ErrorBoxCount entries.
    const Def defs[ErrorBoxCount] = {
        {&ErrorSimcomcheckBox, "ErrorSimcomcheckBox", "1 - Simcom Error"},
        {&ErrorSIMcheckBox, "ErrorSIMcheckBox", "2 - Sim Card Error"},
        {&ErrorPINcheckBox, "ErrorPINcheckBox", "3 - PIN Error"},
        {&ErrorPUKcheckBox, "ErrorPUKcheckBox", "4 - PUK Error"},
        {&ErrorBTDonglecheckBox, "ErrorBTDonglecheckBox", "5 - BT Dongle not found"},
        {&ErrorFlashcheckBox, "ErrorFlashcheckBox", "6 - External Flash Error"},
        {&ErrorCANcheckBox, "ErrorCANcheckBox", "7 - CAN Error"},
        {&ErrorRemotecheckBox, "ErrorRemotecheckBox", "8 - Remote Download Error"},
        {&ErrorNotInDatabasecheckBox, "ErrorNotInDatabasecheckBox", "9 - RDU not in database"},
        {&ErrorWrongServercheckBox, "ErrorWrongServercheckBox", "10 - Wrong Server Error"},
        {&ErrorTimecheckBox, "ErrorTimecheckBox", "11 - Time not set"},
        {&ErrorConnectioncheckBox, "ErrorConnectioncheckBox", "12 - Can't Connect to Server"},
        {&ErrorRoamingConnectioncheckBox, "ErrorRoamingConnectioncheckBox", "13 - Can't connect in roaming"},
        {&ErrorAPNcheckBox, "ErrorAPNcheckBox", "14 - APN Error"},
        {&ErrorSimRegistrationDeniedcheckBox, "ErrorSimRegistrationDeniedcheckBox", "15 - SIM Registration denied"},
        {&ErrorBTMissingFromFWcheckBox, "ErrorBTMissingFromFWcheckBox", "16 - BlueTooth FW missing"},
        {&ErrorLowOrNoMobileSignal, "ErrorLowOrNoMobileSignal", "17 - Low or no mobile signal"},
    };
    auto *grid = new QGridLayout(ErrorstableLayoutPanel);
    for (int k = 0; k < ErrorBoxCount; ++k) {
        // Only error 12 starts enabled, as the window has always done.
        QCheckBox *box = ui::checkBox(ErrorstableLayoutPanel, defs[k].name, QString::fromLatin1(defs[k].caption), false,
                                      k == 11);
        *defs[k].member = box;
        boxes[static_cast<std::size_t>(k)] = box;
        // Errors 1 to 11 fill rows 0 to 10 of the first column. Errors 12 to 17 start again at row
        // 0 of the second column.
        if (k < 11)
            grid->addWidget(box, k, 0);
        else
            grid->addWidget(box, k - 11, 1);
        connect(box, &QCheckBox::toggled, this, [this, box] { ErrorcheckBox_CheckedChanged(box); });
    }
    // Stretch in the empty third column keeps the two box columns packed to the left.
    grid->setColumnStretch(2, 1);

    // Created hidden, but show still writes the modem error into it, so the text is already there
    // whenever the field is made visible.
    LastCMEErrortextBox = ui::lineEdit(this, "LastCMEErrortextBox", 32767, false);
    LastCMEErrorlabel = ui::label(this, QStringLiteral("Last CME Error :"), LastCMEErrortextBox);
    LastCMEErrorlabel->setObjectName(QStringLiteral("LastCMEErrorlabel"));
    LastCMEErrorlabel->setVisible(false);
    LastCMEErrortextBox->setVisible(false);
    ReadErrorsbutton = ui::button(this, "ReadErrorsbutton", QStringLiteral("&Read Errors"), false);
    WriteErrorsbutton = ui::button(this, "WriteErrorsbutton", QStringLiteral("&Write Errors"), false);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(LastCMEErrorlabel);
    bottom->addWidget(LastCMEErrortextBox);
    bottom->addStretch();
    bottom->addWidget(ReadErrorsbutton);
    bottom->addWidget(WriteErrorsbutton);
    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(ErrorstableLayoutPanel);
    layout->addStretch();
    layout->addLayout(bottom);

    ctx.onClick(ReadErrorsbutton, [this] { ReadErrorsbutton_Click(); });
    ctx.onClick(WriteErrorsbutton, [this] { WriteErrorsbutton_Click(); });
}

void ErrorsPage::ReadErrorsbutton_Click() { ctx.model.readErrors(); }

void ErrorsPage::WriteErrorsbutton_Click() { ctx.model.writeErrors(); }

void ErrorsPage::show(bool withModemError)
{
    const ErrorsConfig &e = ctx.model.config.errors;
    // setChecked emits toggled on a change, so the red caption follows the new state. Only bits
    // listed in ErrorBoxReadOrder are touched; a box for any other bit keeps its state. Example:
    // flags 0x801 tick boxes 0 and 11, which are errors 1 and 12.
    for (int bit : ErrorBoxReadOrder)
        boxes[static_cast<std::size_t>(bit)]->setChecked((e.flags >> bit) & 1u);
    // Without the flag, or when the model has no modem error, the field keeps its previous text.
    if (withModemError && e.lastModemError)
        LastCMEErrortextBox->setText(QString::number(*e.lastModemError));
}

void ErrorsPage::commit()
{
    // Hidden and disabled boxes count as well: they show their bit.
    std::uint32_t ticked = 0;
    // The whole flag word is replaced, so bits 17 to 31 always end up zero.
    for (std::size_t bit = 0; bit < boxes.size(); ++bit)
        if (boxes[bit]->isChecked())
            ticked |= 1u << bit;
    ctx.model.config.errors.flags = ticked;
}

void ErrorsPage::ErrorcheckBox_CheckedChanged(QCheckBox *box)
{
    if (!box->isChecked()) {
        // Back to the inherited colours, which grey the caption when the
        // box is disabled.
        box->setPalette(QPalette());
        return;
    }
    // Red also while disabled: a condition the model does not let the
    // operator change is still an error the terminal reported. The red is
    // the one that stays readable on this page's palette.
    const QColor red = stateColours(StateColour::ErrorCaption, palette()).foreground;
    QPalette p; // the caption's colours only: the rest is inherited
    p.setColor(QPalette::WindowText, red);
    p.setColor(QPalette::ButtonText, red);
    box->setPalette(p);
}

void ErrorsPage::changeEvent(QEvent *event)
{
    // The base handler runs first, so palette() already holds the new colours. Unticked boxes need
    // nothing, since their empty palette inherits.
    QWidget::changeEvent(event);
    // Another palette (light, dark, the desktop's): the red is chosen anew.
    if (event->type() == QEvent::PaletteChange)
        for (QCheckBox *box : boxes)
            if (box->isChecked())
                ErrorcheckBox_CheckedChanged(box);
}

} // namespace ct
