#pragma once

#include <QWidget>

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

    // The production serial's text colour carries state: red means "no
    // serial" for types 4 and 7, "serial already set" for type 5.
    bool serialIsRed() const;
    void setSerialRed(bool red);

    // `sender`: the "Do it!" button, or nullptr when run on attach.
    void ProductionDoItbutton_Click(QObject *sender);

private:
    TerminalContext &ctx;
};

} // namespace ct
