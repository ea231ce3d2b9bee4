/*
 * Builds the production page's widgets and wires its two buttons, then turns the operator's
 * choices into a ProductionStep run over the page's ProductionStation and the workflow parts that
 * Maintenance supplies. The station shares the page's label printer and asks about returned units
 * through askReturnedUnit, both set at the end of the constructor, before any step can run. Two
 * pieces of state, the red serial flag and the SIM verdict, live in members and are only mirrored
 * into the fields' palettes by applyColours, which also runs on every palette change. serialRead
 * and unitAttached fill the fields and pick the step for a newly read unit, and detached clears
 * what belonged to it.
 */
#include "production/ProductionPage.h"

#include "config/ServerSettingsPage.h"
#include "firmware/Maintenance.h"
#include "firmware/Workflow.h"
#include "terminal/LongOperation.h"
#include "terminal/StateColours.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace ct {

namespace {
// Box to the right of its caption.
QCheckBox *rightBox(QCheckBox *c)
{
    // Right-to-left layout places the tick box after its caption; the box checks and unchecks as
    // usual.
    c->setLayoutDirection(Qt::RightToLeft);
    return c;
}
} // namespace

// Members are built in declaration order, printer_ before station_; the station gets the printer's
// address at the end of this constructor.
ProductionPage::ProductionPage(TerminalContext &ctx_, QWidget *parent)
    : QWidget(parent), ctx(ctx_), printer_(ctx_.settings), station_(ctx_.model, ctx_, ctx_.settings)
{
    setObjectName(QStringLiteral("ProductiontabPage"));

    ProductionSerialNumbergroupBox = ui::groupBox(this, "ProductionSerialNumbergroupBox", QStringLiteral("Serial Number"));
    ProductionSerialNumbertextBox = ui::lineEdit(ProductionSerialNumbergroupBox, "ProductionSerialNumbertextBox", 17);
    ProductionSerialNumbertextBox->setAccessibleName(QStringLiteral("Serial Number"));
    ProductionWriteSerialcheckBox = rightBox(ui::checkBox(ProductionSerialNumbergroupBox, "ProductionWriteSerialcheckBox",
                                                          QStringLiteral("Write Serial Numbers to file"), true));
    ProductionWriteSerial_btn = ui::button(ProductionSerialNumbergroupBox, "ProductionWriteSerial_btn",
                                           QStringLiteral("&Write Serial"));
    ProductionDoItAutomaticallycheckBox = rightBox(ui::checkBox(ProductionSerialNumbergroupBox,
                                                                "ProductionDoItAutomaticallycheckBox",
                                                                QStringLiteral("Do it automatically"), false));
    // Row 0 holds the serial field and its write button, row 1 the two check boxes under them.
    auto *serialGrid = new QGridLayout(ProductionSerialNumbergroupBox);
    serialGrid->addWidget(ProductionSerialNumbertextBox, 0, 0);
    serialGrid->addWidget(ProductionWriteSerial_btn, 0, 1);
    serialGrid->addWidget(ProductionWriteSerialcheckBox, 1, 0);
    serialGrid->addWidget(ProductionDoItAutomaticallycheckBox, 1, 1);

    // The tab pages below are made without a parent; addTab reparents each into the tab widget,
    // which then owns it.
    ProductiontabControl = new QTabWidget(this);
    ProductiontabControl->setObjectName(QStringLiteral("ProductiontabControl"));

    GPRSProductiontabPage = new QWidget;
    GPRSProductiontabPage->setObjectName(QStringLiteral("GPRSProductiontabPage"));
    SIMSerialNumbertextBox = ui::lineEdit(GPRSProductiontabPage, "SIMSerialNumbertextBox");
    SIMSerialNumbertextBox->setAccessibleName(QStringLiteral("SIM card number (ICCID)"));
    CheckICCIDonlinecheckBox = rightBox(ui::checkBox(GPRSProductiontabPage, "CheckICCIDonlinecheckBox",
                                                     QStringLiteral("Check ICCID online"), true));
    GPRSPrintSerialNumbercheckBox = ui::checkBox(GPRSProductiontabPage, "GPRSPrintSerialNumbercheckBox",
                                                 QStringLiteral("Print serial number"), true);
    GPRSFormatFileSystemcheckBox = ui::checkBox(GPRSProductiontabPage, "GPRSFormatFileSystemcheckBox",
                                                QStringLiteral("Format File System"), true);
    auto *gprsLayout = new QVBoxLayout(GPRSProductiontabPage);
    auto *simRow = new QHBoxLayout;
    simRow->addWidget(SIMSerialNumbertextBox, 1);
    simRow->addWidget(CheckICCIDonlinecheckBox);
    gprsLayout->addLayout(simRow);
    gprsLayout->addWidget(GPRSPrintSerialNumbercheckBox);
    gprsLayout->addWidget(GPRSFormatFileSystemcheckBox);
    gprsLayout->addStretch();
    ProductiontabControl->addTab(GPRSProductiontabPage, QStringLiteral("GPRS"));

    TarvoProductionStep1tabPage = new QWidget;
    TarvoProductionStep1tabPage->setObjectName(QStringLiteral("TarvoProductionStep1tabPage"));
    CheckEnableRelayBeforeStartcheckBox = ui::checkBox(TarvoProductionStep1tabPage, "CheckEnableRelayBeforeStartcheckBox",
                                                       QStringLiteral("Check Enable relay before start"), true);
    XinXoutcheckBox = ui::checkBox(TarvoProductionStep1tabPage, "XinXoutcheckBox",
                                   QStringLiteral("Set Xin to Xout automatically"), true);
    auto *step1 = new QVBoxLayout(TarvoProductionStep1tabPage);
    step1->addWidget(CheckEnableRelayBeforeStartcheckBox);
    step1->addWidget(XinXoutcheckBox);
    step1->addStretch();
    ProductiontabControl->addTab(TarvoProductionStep1tabPage, QStringLiteral("Tarvo 1"));

    TarvoProductionStep2tabPage = new QWidget;
    TarvoProductionStep2tabPage->setObjectName(QStringLiteral("TarvoProductionStep2tabPage"));
    TarvoPrintSerilaNumbercheckBox = ui::checkBox(TarvoProductionStep2tabPage, "TarvoPrintSerilaNumbercheckBox",
                                                  QStringLiteral("Print serial number"), true);
    TarvoFormatFileSystemcheckBox = ui::checkBox(TarvoProductionStep2tabPage, "TarvoFormatFileSystemcheckBox",
                                                 QStringLiteral("Format File System"), true);
    SetXinToNotSelectedcheckBox = ui::checkBox(TarvoProductionStep2tabPage, "SetXinToNotSelectedcheckBox",
                                               QStringLiteral("Set Xin to Not selected"), true);
    auto *step2 = new QVBoxLayout(TarvoProductionStep2tabPage);
    step2->addWidget(TarvoPrintSerilaNumbercheckBox);
    step2->addWidget(TarvoFormatFileSystemcheckBox);
    step2->addWidget(SetXinToNotSelectedcheckBox);
    step2->addStretch();
    ProductiontabControl->addTab(TarvoProductionStep2tabPage, QStringLiteral("Tarvo 2"));
    // Starting on the GPRS tab makes selectedStep report Gprs until an attached unit selects
    // another step.
    ProductiontabControl->setCurrentIndex(0);

    // Bold 48-point text and a horizontally expanding policy make this the largest control on the
    // page.
    ProductionDoItbutton = ui::button(this, "ProductionDoItbutton", QStringLiteral("&Do it!"));
    QFont big = ProductionDoItbutton->font();
    big.setBold(true);
    big.setPointSizeF(48);
    ProductionDoItbutton->setFont(big);
    ProductionDoItbutton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(ProductionSerialNumbergroupBox);
    // The tab control alone gets stretch 1, so it takes any extra height.
    layout->addWidget(ProductiontabControl, 1);
    layout->addWidget(ProductionDoItbutton);

    // The server page does the writing and gets this button as its sender; without a server page
    // the click does nothing.
    ctx.onClick(ProductionWriteSerial_btn, [this] {
        if (ctx.pages.server)
            ctx.pages.server->WriteSerial_btn_Click(ProductionWriteSerial_btn);
    });
    // Passing the button as sender marks the run as the operator's: the status clears ByOperator
    // and the format does not wait first.
    ctx.onClick(ProductionDoItbutton, [this] { ProductionDoItbutton_Click(ProductionDoItbutton); });

    // No is the default button, so pressing Enter without choosing answers No.
    askReturnedUnit = [this](const QString &question) {
        return QMessageBox::question(this, QStringLiteral("Returned unit?"), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    station_.printer = &printer_;
    // askReturnedUnit is looked up at each call, so a test may replace it after construction; an
    // empty function answers No.
    station_.confirmReturned = [this](const QString &question) {
        return askReturnedUnit && askReturnedUnit(question);
    };
}

// The state is stored first; applyColours then reads it.
void ProductionPage::setSerialRed(bool red)
{
    serialRed_ = red;
    applyColours();
}

void ProductionPage::setSimVerdict(SimVerdict verdict)
{
    simVerdict_ = verdict;
    applyColours();
}

// Starting from an empty palette each time drops colours set before, so returning to false or
// NotLookedUp brings back the normal colours.
void ProductionPage::applyColours()
{
    // The fields' own palettes hold the state's colours only; every other
    // colour comes from the palette in use.
    QPalette serial;
    if (serialRed_)
        serial.setColor(QPalette::Text, stateColours(StateColour::SerialAlert, palette()).foreground);
    ProductionSerialNumbertextBox->setPalette(serial);

    QPalette sim;
    std::optional<StateColour> role;
    // NotLookedUp leaves role empty and the SIM field plain; each other verdict maps to one state
    // colour, set as text and base, while the serial field takes only a foreground.
    switch (simVerdict_) {
    case SimVerdict::NotLookedUp:
        break;
    case SimVerdict::Customer:
        role = StateColour::SimCustomer;
        break;
    case SimVerdict::Factory:
        role = StateColour::SimFactory;
        break;
    case SimVerdict::NoAnswer:
        role = StateColour::SimNoAnswer;
        break;
    }
    // Both colours come from the page's current palette, so light and dark palettes get their own
    // pair.
    if (role) {
        const ColourPair pair = stateColours(*role, palette());
        sim.setColor(QPalette::Text, pair.foreground);
        sim.setColor(QPalette::Base, pair.background);
    }
    SIMSerialNumbertextBox->setPalette(sim);
}

// The base class handles the event first; state colours are derived from palette(), so a palette
// change has to recompute them.
void ProductionPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

// The three colour getters read back what the fields show, not the stored state.
QColor ProductionPage::simBackground() const { return SIMSerialNumbertextBox->palette().color(QPalette::Base); }

QColor ProductionPage::simForeground() const { return SIMSerialNumbertextBox->palette().color(QPalette::Text); }

QColor ProductionPage::serialForeground() const
{
    return ProductionSerialNumbertextBox->palette().color(QPalette::Text);
}

// The date is taken at each call, so the label shows the day it is printed.
LabelInputs ProductionPage::labelInputs() const
{
    return labelFor(ctx.type, ProductionSerialNumbertextBox->text(),
                    SimCard{SIMSerialNumbertextBox->text(), simVerdict_}, QDate::currentDate());
}

// Any tab other than the two Tarvo pages counts as the GPRS step.
StepKind ProductionPage::selectedStep() const
{
    QWidget *step = ProductiontabControl->currentWidget();
    if (step == TarvoProductionStep1tabPage)
        return StepKind::Tarvo1;
    if (step == TarvoProductionStep2tabPage)
        return StepKind::Tarvo2;
    return StepKind::Gprs;
}

void ProductionPage::selectStep(StepKind kind)
{
    switch (kind) {
    case StepKind::Gprs:
        ProductiontabControl->setCurrentWidget(GPRSProductiontabPage);
        break;
    case StepKind::Tarvo1:
        ProductiontabControl->setCurrentWidget(TarvoProductionStep1tabPage);
        break;
    case StepKind::Tarvo2:
        ProductiontabControl->setCurrentWidget(TarvoProductionStep2tabPage);
        break;
    }
}

// Only printLabel and format depend on the tab: on the GPRS tab they come from its own boxes, and
// both Tarvo tabs read the Tarvo 2 boxes. For example, on Tarvo 1 printLabel follows
// TarvoPrintSerilaNumbercheckBox. Every other choice is read from its box whichever tab is shown.
StepChoices ProductionPage::choices() const
{
    StepChoices c;
    const bool gprs = selectedStep() == StepKind::Gprs;
    c.checkIccid = CheckICCIDonlinecheckBox->isChecked();
    c.printLabel = (gprs ? GPRSPrintSerialNumbercheckBox : TarvoPrintSerilaNumbercheckBox)->isChecked();
    c.format = (gprs ? GPRSFormatFileSystemcheckBox : TarvoFormatFileSystemcheckBox)->isChecked();
    c.xinToXout = XinXoutcheckBox->isChecked();
    c.relayBeforeStart = CheckEnableRelayBeforeStartcheckBox->isChecked();
    c.xinNotUsed = SetXinToNotSelectedcheckBox->isChecked();
    c.writeLists = ProductionWriteSerialcheckBox->isChecked();
    return c;
}

void ProductionPage::ProductionDoItbutton_Click(QObject *sender)
{
    // The step's verdict, in the banner when it is over, however it ends.
    const TerminalContext::Outcome outcome(ctx, [this] { return stepDoneLine(); }, QString());
    // A run on attach, with a null sender, clears the status as happening on its own rather than
    // by the operator.
    ctx.ClearStatus(sender ? TerminalContext::Clear::ByOperator : TerminalContext::Clear::OnItsOwn);
    const StepKind kind = selectedStep();
    const SimCard sim{SIMSerialNumbertextBox->text(), simVerdict_};
    // op stays empty until the workflow's first progress report creates it; it ends with this
    // method.
    std::optional<LongOperation> op;
    WorkflowParts parts = ctx.pages.maintenance->workflowParts(&op);
    // A null sender sets the last step input, so an unattended run waits before formatting;
    // lastStep_ keeps the result for lastStep and iccidRecorded.
    lastStep_ = ProductionStep(station_, parts)
                    .run(kind, choices(), StepInputs{ProductionSerialNumbertextBox->text(), sim, !sender});
    const StepResult &r = *lastStep_;
    // The field is rewritten only when the step came back with a different serial.
    if (r.serial != ProductionSerialNumbertextBox->text())
        ProductionSerialNumbertextBox->setText(r.serial);
    // After Tarvo 1 the server page's serial field gets the result even when it is unchanged.
    if (kind == StepKind::Tarvo1 && ctx.pages.server)
        ctx.pages.server->SerialNumber->setText(r.serial);
    // Text and verdict are compared together; when either differs, both are replaced and the
    // colours follow.
    if (r.sim != sim) {
        SIMSerialNumbertextBox->setText(r.sim.text);
        setSimVerdict(r.sim.verdict);
    }
}

// For example, on the "Tarvo 2" tab with an empty serial the line reads Step "Tarvo 2" done for a
// unit without serial.; with serial 123 on GPRS it reads Step "GPRS" done for 123.
QString ProductionPage::stepDoneLine() const
{
    const QString serial = ProductionSerialNumbertextBox->text();
    return QStringLiteral("Step \"%1\" done for %2.")
        .arg(ProductiontabControl->tabText(ProductiontabControl->currentIndex()),
             serial.isEmpty() ? QStringLiteral("a unit without serial") : serial);
}

void ProductionPage::serialRead(const QString &serial)
{
    // The station decides what the field shows; when it returns nothing, the field and its red
    // state are left as they are.
    if (const std::optional<ProductionStation::SerialField> shown = station_.serialRead(serial)) {
        ProductionSerialNumbertextBox->setText(shown->text);
        setSerialRed(shown->alert);
    }
}

void ProductionPage::unitAttached()
{
    // The tab changes only when the type and red state name a step; otherwise the operator's tab
    // stays.
    if (const std::optional<StepKind> kind = stepForUnit(ctx.type, serialRed_))
        selectStep(*kind);
    // An automatic run needs the box ticked and runsOnAttach to agree; it passes nullptr, so it
    // counts as unattended.
    if (ProductionDoItAutomaticallycheckBox->isChecked()
        && runsOnAttach(ctx.type, serialRed_, ctx.terminalSerial.has_value()))
        ProductionDoItbutton_Click(nullptr);
}

void ProductionPage::detached()
{
    // The serial and its red state are reset before the station forgets the unit; the SIM field
    // and its verdict are not touched here.
    ProductionSerialNumbertextBox->clear();
    setSerialRed(false);
    station_.unitLeft();
}

ProductionPage::SerialWrite ProductionPage::writeProductionSerial()
{
    const QString wanted = ProductionSerialNumbertextBox->text();
    // The server page's field is set first, so both pages show the serial being written.
    ctx.pages.server->SerialNumber->setText(wanted);
    return writeSerial(wanted, true);
}

ProductionPage::SerialWrite ProductionPage::writeReservedSerial(const QString &wanted)
{
    return writeSerial(wanted, false);
}

// Both public writers end here: fromField tells the station where the serial came from, and the
// "Write Serial Numbers to file" box is passed on with it.
ProductionPage::SerialWrite ProductionPage::writeSerial(const QString &wanted, bool fromField)
{
    const ProductionStation::SerialOutcome out =
        station_.writeSerial(wanted, fromField, ProductionWriteSerialcheckBox->isChecked());
    if (out.serial != wanted) {
        // Only a preview is ever replaced, and it stands in the production field.
        ProductionSerialNumbertextBox->setText(out.serial);
        ctx.pages.server->SerialNumber->setText(out.serial);
    }
    return out.outcome;
}

} // namespace ct
