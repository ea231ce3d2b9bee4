#include "production/ProductionPage.h"

#include "config/ServerSettingsPage.h"
#include "config/ValidStartPage.h"
#include "firmware/Maintenance.h"
#include "production/IccidLookup.h"
#include "production/ProductionFiles.h"
#include "production/ProductionLines.h"
#include "protocol/Version.h"
#include "terminal/SerialNumbers.h"
#include "terminal/StateColours.h"
#include "terminal/TerminalText.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QComboBox>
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
    c->setLayoutDirection(Qt::RightToLeft);
    return c;
}
} // namespace

ProductionPage::ProductionPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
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
    auto *serialGrid = new QGridLayout(ProductionSerialNumbergroupBox);
    serialGrid->addWidget(ProductionSerialNumbertextBox, 0, 0);
    serialGrid->addWidget(ProductionWriteSerial_btn, 0, 1);
    serialGrid->addWidget(ProductionWriteSerialcheckBox, 1, 0);
    serialGrid->addWidget(ProductionDoItAutomaticallycheckBox, 1, 1);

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
    ProductiontabControl->setCurrentIndex(0);

    ProductionDoItbutton = ui::button(this, "ProductionDoItbutton", QStringLiteral("&Do it!"));
    QFont big = ProductionDoItbutton->font();
    big.setBold(true);
    big.setPointSizeF(48);
    ProductionDoItbutton->setFont(big);
    ProductionDoItbutton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(ProductionSerialNumbergroupBox);
    layout->addWidget(ProductiontabControl, 1);
    layout->addWidget(ProductionDoItbutton);

    ctx.onClick(ProductionWriteSerial_btn, [this] {
        if (ctx.pages.server)
            ctx.pages.server->WriteSerial_btn_Click(ProductionWriteSerial_btn);
    });
    ctx.onClick(ProductionDoItbutton, [this] { ProductionDoItbutton_Click(ProductionDoItbutton); });

    askReturnedUnit = [this](const QString &question) {
        return QMessageBox::question(this, QStringLiteral("Returned unit?"), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
}

void ProductionPage::setSerialRed(bool red)
{
    serialRed_ = red;
    applyColours();
}

void ProductionPage::setSimColour(SimColour colour)
{
    simColour_ = colour;
    applyColours();
}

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
    switch (simColour_) {
    case SimColour::Normal:
        break;
    case SimColour::LightGreen:
        role = StateColour::SimCustomer;
        break;
    case SimColour::Orange:
        role = StateColour::SimFactory;
        break;
    case SimColour::Red:
        role = StateColour::SimNoAnswer;
        break;
    }
    if (role) {
        const ColourPair pair = stateColours(*role, palette());
        sim.setColor(QPalette::Text, pair.foreground);
        sim.setColor(QPalette::Base, pair.background);
    }
    SIMSerialNumbertextBox->setPalette(sim);
}

void ProductionPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

QColor ProductionPage::simBackground() const { return SIMSerialNumbertextBox->palette().color(QPalette::Base); }

QColor ProductionPage::simForeground() const { return SIMSerialNumbertextBox->palette().color(QPalette::Text); }

QColor ProductionPage::serialForeground() const
{
    return ProductionSerialNumbertextBox->palette().color(QPalette::Text);
}

LabelInputs ProductionPage::labelInputs() const
{
    LabelInputs in;
    in.type = ctx.type;
    in.serial = ProductionSerialNumbertextBox->text();
    in.simText = SIMSerialNumbertextBox->text();
    in.simLightGreen = simIsLightGreen();
    in.date = QDate::currentDate();
    return in;
}

QString ProductionPage::getICCID()
{
    const IccidService service = IccidService::fromSettings(ctx.settings);
    if (service.baseUrl.isEmpty()) {
        ctx.AddStatus(QStringLiteral("ICCID not looked up: no service address (IccidServiceUrl in the [Production] "
                                     "section of %1).")
                          .arg(ctx.settings.fileName()));
        return QString();
    }
    const IccidAnswer answer = lookupIccid(service, ProductionSerialNumbertextBox->text());
    if (!answer.error.isEmpty()) {
        QString why = answer.error.trimmed();
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        ctx.AddStatus(QStringLiteral("ICCID lookup failed: %1.").arg(why));
    } else if (answer.text.size() < 19) {
        ctx.AddStatus(QStringLiteral("ICCID lookup: the answer (%1 characters) is not an ICCID.").arg(answer.text.size()));
    }
    return answer.text;
}

void ProductionPage::printSerialLabel()
{
    const QString error = printLabel(labelInputs(), ctx.settings.text(QStringLiteral("Production/LabelPdfFile")).trimmed());
    ctx.AddStatus(error.isEmpty() ? QStringLiteral("Serial sent to printer.") : QStringLiteral("Label not printed: %1.").arg(error));
}

void ProductionPage::selectXin(const QString &item, const char *doneLine)
{
    QComboBox *xin = ctx.pages.validStart->XINcomboBox;
    const int at = xin->findText(item, Qt::MatchExactly);
    if (at < 0) {
        // The terminal trimmed the list below this function.
        ctx.AddStatus(QStringLiteral("Xin NOT set to %1: the terminal does not offer it.").arg(item));
        return;
    }
    xin->setCurrentIndex(at);
    ctx.AddStatus(doneLine);
}

void ProductionPage::ProductionDoItbutton_Click(QObject *sender)
{
    ctx.ClearStatus(sender ? TerminalContext::Clear::ByOperator : TerminalContext::Clear::OnItsOwn);
    iccidRecorded = false;
    bool listSerial = true;
    QWidget *step = ProductiontabControl->currentWidget();

    // Every step but "Tarvo 1" works on the serial the unit holds, and
    // records the unit under it: a blank unit must not lend it the preview.
    const QString unitSerial = ProductionSerialNumbertextBox->text();
    bool recordUnit = false;
    if (step != TarvoProductionStep1tabPage) {
        const bool blankAllowed = step == GPRSProductiontabPage && ctx.type != TypePelmo;
        if (const QString why = heldSerialProblem(attachedSerial_, unitSerial, blankAllowed); !why.isEmpty()) {
            ctx.AddStatus(line::stepNotRun(why));
            return;
        }
        recordUnit = serialIsSet(attachedSerial_) && serialIsWritable(unitSerial);
    }
    if (recordUnit) {
        const SerialAllocator::Check check = allocator().checkUnit(unitAtHand());
        for (const QString &line : check.lines)
            ctx.AddStatus(line);
        if (!check.go)
            return;
    }

    if (step == GPRSProductiontabPage) {
        if (CheckICCIDonlinecheckBox->isChecked()) {
            const QString answer = getICCID();
            if (answer.size() >= 19 && !isProductionSIM(answer.mid(6, 13))) {
                iccidRecorded = true;
                setSimColour(SimColour::LightGreen);
                SIMSerialNumbertextBox->setText(answer);
            } else if (answer.size() >= 19) {
                setSimColour(SimColour::Orange);
                SIMSerialNumbertextBox->setText(answer);
            } else {
                setSimColour(SimColour::Red);
                SIMSerialNumbertextBox->clear();
            }
        } else {
            SIMSerialNumbertextBox->clear();
            setSimColour(SimColour::Normal);
        }
        if (GPRSPrintSerialNumbercheckBox->isChecked())
            printSerialLabel();
        if (GPRSFormatFileSystemcheckBox->isChecked())
            ctx.pages.maintenance->Format_FS_button_Click(sender);
    } else if (step == TarvoProductionStep1tabPage) {
        switch (writeProductionSerial()) {
        case SerialWrite::Invalid:
            // Recording it would lose the last number assigned.
            ctx.AddStatus(QStringLiteral("\"%1\" kept and nothing listed: the serial number is not valid.")
                              .arg(QString::fromLatin1(LastSerialFileName)));
            listSerial = false;
            break;
        case SerialWrite::Refused:
            return;
        case SerialWrite::Written:
        case SerialWrite::Failed:
            break;
        }
        if (XinXoutcheckBox->isChecked() || CheckEnableRelayBeforeStartcheckBox->isChecked()) {
            if (XinXoutcheckBox->isChecked())
                selectXin(QStringLiteral("Xout"), "Xin set to Xout");
            if (CheckEnableRelayBeforeStartcheckBox->isChecked()) {
                ctx.pages.validStart->EnableRelayBeforeStartInputcheckBox->setChecked(true);
                ctx.AddStatus("Enable relay before start checked.");
            }
            ctx.pages.validStart->WriteValidStartSettingsbutton_Click();
        }
    } else if (step == TarvoProductionStep2tabPage) {
        if (SetXinToNotSelectedcheckBox->isChecked()) {
            selectXin(QStringLiteral("Not Used"), "Xin set to Not Used");
            ctx.pages.validStart->WriteValidStartSettingsbutton_Click();
        }
        if (TarvoPrintSerilaNumbercheckBox->isChecked())
            printSerialLabel();
        if (TarvoFormatFileSystemcheckBox->isChecked())
            ctx.pages.maintenance->Format_FS_button_Click(sender);
    }

    if (ProductionWriteSerialcheckBox->isChecked()) {
        SerialAllocator::ListRequest list;
        list.serial = ProductionSerialNumbertextBox->text();
        list.type = ctx.type;
        list.listSerial = listSerial;
        // Each step lists a unit once; "Tarvo 2" adds its own line to
        // step 1's. A blank serial names no unit: it is listed as it comes.
        list.linesWanted = serialIsSet(list.serial) ? (step == TarvoProductionStep2tabPage ? 2 : 1) : 0;
        list.iccid = iccidRecorded ? SIMSerialNumbertextBox->text() : QString();
        for (const QString &line : allocator().list(list).lines)
            ctx.AddStatus(line);
    }
    if (recordUnit) {
        if (const QString why = allocator().recordFinished(unitRecord(unitSerial)); !why.isEmpty())
            ctx.AddStatus(line::unitNotRecorded(unitSerial, why));
    }
}

UnitAtHand ProductionPage::unitAtHand() const
{
    return UnitAtHand{attachedSerial_, ctx.type, ctx.version, reservedForUnit_};
}

SerialAllocator::UnitRecord ProductionPage::unitRecord(const QString &serial) const
{
    return SerialAllocator::UnitRecord{serial, ctx.type, ctx.version,
                                       iccidRecorded ? SIMSerialNumbertextBox->text() : QString(),
                                       ProductionWriteSerialcheckBox->isChecked() ? listFileFor(ctx.type) : QString()};
}

SerialAllocator &ProductionPage::allocator()
{
    if (!allocator_)
        setAllocator(makeSerialAllocator(ctx.settings));
    return *allocator_;
}

void ProductionPage::setAllocator(std::unique_ptr<SerialAllocator> allocator)
{
    allocator_ = std::move(allocator);
    // Waiting for another station's lock keeps the window painting.
    allocator_->pause = [this](int ms) { ctx.wait(ms); };
    allocator_->confirmReturned = [this](const QString &question) {
        return askReturnedUnit && askReturnedUnit(question);
    };
    allocator_->checkpoint = [this](const char *point) { reached(point); };
}

void ProductionPage::serialRead(const QString &serial)
{
    attachedSerial_ = serial;
    previewed_.clear();
    reservedForUnit_.clear();
    if (ctx.type == TypeGPRS || ctx.type == TypeLTE) {
        ProductionSerialNumbertextBox->setText(serial);
        setSerialRed(!serialIsSet(serial));
        if (!serialIsSet(serial))
            ctx.AddStatus("Serial Number not set ERROR.");
    } else if (ctx.type == TypePelmo) {
        if (serialIsSet(serial)) {
            ProductionSerialNumbertextBox->setText(serial);
            setSerialRed(true);
            ctx.AddStatus("SERIAL NUMBER ALLREADY SET!");
            return;
        }
        setSerialRed(false);
        const SerialAllocator::Preview next = allocator().preview();
        ProductionSerialNumbertextBox->setText(next.serial);
        if (next.serial.isEmpty()) {
            ctx.AddStatus(QStringLiteral("No serial number derived: %1").arg(next.problem));
            return;
        }
        previewed_ = next.serial;
        ctx.AddStatus("Serial Number increased from previus one.");
    }
}

void ProductionPage::detached()
{
    ProductionSerialNumbertextBox->clear();
    setSerialRed(false);
    previewed_.clear();
    attachedSerial_.clear();
    reservedForUnit_.clear();
}

ProductionPage::SerialWrite ProductionPage::writeProductionSerial()
{
    const QString wanted = ProductionSerialNumbertextBox->text();
    ctx.pages.server->SerialNumber->setText(wanted);
    return writeReservedSerial(wanted, previewed_);
}

ProductionPage::SerialWrite ProductionPage::writeReservedSerial(const QString &wanted, const QString &previewed)
{
    ServerSettingsPage &server = *ctx.pages.server;
    if (!serialIsWritable(wanted) || !toTerminalText(wanted, TextKind::Line).ok) {
        server.writeSerial(wanted); // refuses it with its own line
        return SerialWrite::Invalid;
    }
    reached("before reservation");
    const SerialAllocator::Reservation r = allocator().reserve(wanted, previewed, unitAtHand());
    reached("after reservation");
    for (const QString &line : r.before)
        ctx.AddStatus(line);
    if (r.outcome == SerialAllocator::Outcome::Refused)
        return SerialWrite::Refused;
    reservedForUnit_ = r.serial;
    if (r.serial != wanted) {
        // Only a preview is ever replaced, and it stands in the production field.
        ProductionSerialNumbertextBox->setText(r.serial);
        server.SerialNumber->setText(r.serial);
    }
    const bool written = server.writeSerial(r.serial);
    reached("after terminal write");
    if (written)
        attachedSerial_ = r.serial;
    for (const QString &line : r.after)
        ctx.AddStatus(line);
    if (written) {
        if (const QString why = allocator().recordWritten(unitRecord(r.serial)); !why.isEmpty())
            ctx.AddStatus(line::unitNotRecorded(r.serial, why));
    }
    return written ? SerialWrite::Written : SerialWrite::Failed;
}

} // namespace ct
