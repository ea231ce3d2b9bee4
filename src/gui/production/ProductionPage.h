#pragma once

#include "production/SerialAllocator.h"
#include "production/SerialLabel.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ct {

class TerminalContext;

// "Production": the factory procedure (shown only in production mode).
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
    enum class SimColour { Normal, LightGreen, Orange, Red };
    void setSimColour(SimColour colour);
    SimColour simColour() const { return simColour_; }
    bool simIsLightGreen() const { return simColour_ == SimColour::LightGreen; }
    // What the SIM field shows now.
    QColor simBackground() const;
    QColor simForeground() const;
    QColor serialForeground() const;

    // The production step. `sender`: the "Do it!" button, or nullptr when
    // run on attach (the format then waits before it starts).
    void ProductionDoItbutton_Click(QObject *sender);
    // Asks the production web service for the ICCID of the serial in the
    // production field; empty when nothing came. Failures add a status line.
    QString getICCID();
    // What a label printed now would show.
    LabelInputs labelInputs() const;

    // Set by a step that found a customer SIM's ICCID.
    bool iccidRecorded = false;

    // The terminal's serial as its serial read found it: fills the field by
    // model type, and for a blank valid-start unit previews the next serial.
    void serialRead(const QString &serial);
    // The terminal left: nothing of it may be written into the next one.
    void detached();

    // Writes the field's serial to the terminal after the allocator has
    // reserved it, with the allocator's lines around the write's own line.
    enum class SerialWrite { Invalid, Refused, Written, Failed };
    SerialWrite writeProductionSerial();
    // The same for any serial: typed on the "Server | Serial" page, or the
    // field's (`previewed`: the preview it was filled with, if any).
    SerialWrite writeReservedSerial(const QString &wanted, const QString &previewed = QString());

    // The store that hands out serials; made from the settings when first
    // needed.
    SerialAllocator &allocator();
    void setAllocator(std::unique_ptr<SerialAllocator> allocator);

    // Called at the points of a step where a crash matters to numbering:
    // "before reservation", "after reservation", "after terminal write",
    // "after list append", and the store's own. Tests stop the program
    // there.
    std::function<void(const char *point)> checkpoint;

    // Asks the operator whether the unit at hand is the unit finished
    // before with its serial, returned (a Yes/No box; tests answer it).
    std::function<bool(const QString &question)> askReturnedUnit;

protected:
    void changeEvent(QEvent *event) override;

private:
    // Shows the two states in the colours of the palette in use.
    void applyColours();
    void printSerialLabel();
    UnitAtHand unitAtHand() const;
    // The attached unit under `serial`, as the step records it.
    SerialAllocator::UnitRecord unitRecord(const QString &serial) const;
    void selectXin(const QString &item, const char *doneLine);

    void reached(const char *point)
    {
        if (checkpoint)
            checkpoint(point);
    }

    TerminalContext &ctx;
    bool serialRed_ = false;
    SimColour simColour_ = SimColour::Normal;
    std::unique_ptr<SerialAllocator> allocator_;
    QString previewed_;      // the serial the preview put into the field
    QString attachedSerial_; // what the attached terminal holds, as last read
    QString reservedForUnit_; // reserved for the attached terminal since it attached
};

} // namespace ct
