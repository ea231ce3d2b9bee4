#pragma once

#include "model/TerminalModel.h"

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace ct {

class TerminalContext;

// The display terminal's "Settings": password, phone numbers, parameters.
class VeyraSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit VeyraSettingsPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QGroupBox *groupBox2;
    QLineEdit *VeyraPasswordtextBox;
    QPushButton *ReadPasswordbutton;
    QPushButton *WritePasswordbutton;
    QToolButton *VeyraPasswordRevealbutton;
    QGroupBox *groupBox8;
    QLineEdit *User1textBox;
    QLineEdit *User2textBox;
    QLineEdit *User3textBox;
    QPushButton *ReadUserbutton;
    QPushButton *WriteUserbutton;
    QGroupBox *groupBox9;
    QLineEdit *Server1textBox;
    QLineEdit *Server2textBox;
    QLineEdit *Server3textBox;
    QPushButton *ReadServerbutton;
    QPushButton *WriteServerbutton;
    QGroupBox *Parameters;
    QSpinBox *P1numericUpDown;
    QSpinBox *P2numericUpDown;
    QPushButton *ReadParametersbutton;
    QPushButton *WriteParametersbutton;
    QGroupBox *groupBox10;
    QSpinBox *P3numericUpDown;
    QLineEdit *MeasurementtextBox;
    QPushButton *ReadMeasurementbutton;
    QPushButton *WriteMeasurementbutton;

    void ReadPasswordbutton_Click();
    void WritePasswordbutton_Click();
    void ReadUserbutton_Click();
    void WriteUserbutton_Click();
    void ReadServerbutton_Click();
    void WriteServerbutton_Click();
    void ReadParametersbutton_Click();
    void WriteParametersbutton_Click();
    void ReadMeasurementbutton_Click();
    void WriteMeasurementbutton_Click();

    // Shows what a read of the model's display parameters brought (one
    // Block of those reads); puts the fields of a write's Block into the
    // model.
    void show(Block block);
    void commit(Block block);

private:
    TerminalContext &ctx;
};

} // namespace ct
