#pragma once

#include "production/ProductionStep.h"
#include "production/SerialLabel.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ct {

class TerminalContext;

// "Production": the factory procedure (shown only in production mode). The
// page collects the operator's choices, runs the core's ProductionStep and
// shows its outcome in the serial and SIM fields.
class ProductionPage : public QWidget {
    Q_OBJECT
public:
    explicit ProductionPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QGroupBox *ProductionSerialNumbergroupBox;
    QLineEdit *ProductionSerialNumbertextBox;
    QCheckBox *ProductionWriteSerialcheckBox;
    QPushButton *ProductionWriteSerial_btn;
    QCheckBox *ProductionDoItAutomaticallycheckBox;
    QTabWidget *ProductiontabControl;
    QWidget *GPRSProductiontabPage;
    QLineEdit *SIMSerialNumbertextBox;
    QCheckBox *CheckICCIDonlinecheckBox;
    QCheckBox *GPRSPrintSerialNumbercheckBox;
    QCheckBox *GPRSFormatFileSystemcheckBox;
    QWidget *TarvoProductionStep1tabPage;
    QCheckBox *CheckEnableRelayBeforeStartcheckBox;
    QCheckBox *XinXoutcheckBox;
    QWidget *TarvoProductionStep2tabPage;
    QCheckBox *TarvoPrintSerilaNumbercheckBox;
    QCheckBox *TarvoFormatFileSystemcheckBox;
    QCheckBox *SetXinToNotSelectedcheckBox;
    QPushButton *ProductionDoItbutton;

    // The production serial in red means "no serial" for types 4 and 7,
    // "serial already set" for type 5. The state is kept here; the colour
    // only shows it.
    bool serialIsRed() const { return serialRed_; }
    void setSerialRed(bool red);

    // The verdict of the last SIM lookup, shown as the SIM field's colours:
    // light green a customer SIM (recorded and printed), orange one of the
    // factory's own SIM cards, red no usable answer, normal no lookup.
    void setSimVerdict(SimVerdict verdict);
    SimVerdict simVerdict() const { return simVerdict_; }
    // What the SIM field shows now.
    QColor simBackground() const;
    QColor simForeground() const;
    QColor serialForeground() const;

    // The production step of the inner page selected. `sender`: the "Do
    // it!" button, or nullptr when run on attach (the format then waits
    // before it starts).
    void ProductionDoItbutton_Click(QObject *sender);
    // What a label printed now would show.
    LabelInputs labelInputs() const;
    // How the last step ended.
    const std::optional<StepResult> &lastStep() const { return lastStep_; }
    // The last step found a customer SIM's ICCID and recorded it.
    bool iccidRecorded() const { return lastStep_ && !lastStep_->iccid.isEmpty(); }

    // The terminal's serial as its serial read found it: fills the field by
    // model type, and for a blank valid-start unit previews the next serial.
    void serialRead(const QString &serial);
    // The attached unit has been read: selects its step, and runs it when
    // "Do it automatically" says so.
    void unitAttached();
    // The terminal left: nothing of it may be written into the next one.
    void detached();

    // Writes the field's serial to the terminal after the store has
    // reserved it, with the store's lines around the write's own line.
    using SerialWrite = ProductionStation::SerialWrite;
    SerialWrite writeProductionSerial();
    // The same for a serial typed on the "Server | Serial" page.
    SerialWrite writeReservedSerial(const QString &wanted);

    // The unit at hand, the serial store, the ICCID service and the label
    // printer the steps run over.
    ProductionStation &station() { return station_; }

    // Asks the operator whether the unit at hand is the unit finished
    // before with its serial, returned (a Yes/No box; tests answer it).
    std::function<bool(const QString &question)> askReturnedUnit;

protected:
    void changeEvent(QEvent *event) override;

private:
    // Shows the two states in the colours of the palette in use.
    void applyColours();
    StepKind selectedStep() const;
    void selectStep(StepKind kind);
    StepChoices choices() const;
    SerialWrite writeSerial(const QString &wanted, bool fromField);
    // The banner's line for a step that went through.
    QString stepDoneLine() const;

    TerminalContext &ctx;
    SettingsLabelPrinter printer_;
    ProductionStation station_;
    bool serialRed_ = false;
    SimVerdict simVerdict_ = SimVerdict::NotLookedUp;
    std::optional<StepResult> lastStep_;
};

} // namespace ct
