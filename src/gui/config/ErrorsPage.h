#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ct {

class TerminalContext;

inline constexpr int ErrorBoxCount = 17;

// "Errors": which error conditions the terminal reports.
class ErrorsPage : public QWidget {
    Q_OBJECT
public:
    explicit ErrorsPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QWidget *ErrorstableLayoutPanel;
    QCheckBox *ErrorSimcomcheckBox;
    QCheckBox *ErrorSIMcheckBox;
    QCheckBox *ErrorPINcheckBox;
    QCheckBox *ErrorPUKcheckBox;
    QCheckBox *ErrorBTDonglecheckBox;
    QCheckBox *ErrorFlashcheckBox;
    QCheckBox *ErrorCANcheckBox;
    QCheckBox *ErrorRemotecheckBox;
    QCheckBox *ErrorNotInDatabasecheckBox;
    QCheckBox *ErrorWrongServercheckBox;
    QCheckBox *ErrorTimecheckBox;
    QCheckBox *ErrorConnectioncheckBox;
    QCheckBox *ErrorRoamingConnectioncheckBox;
    QCheckBox *ErrorAPNcheckBox;
    QCheckBox *ErrorSimRegistrationDeniedcheckBox;
    QCheckBox *ErrorBTMissingFromFWcheckBox;
    QCheckBox *ErrorLowOrNoMobileSignal;
    // The boxes in bit order: box k shows bit k (error number k + 1).
    std::array<QCheckBox *, ErrorBoxCount> boxes{};
    QLabel *LastCMEErrorlabel;
    QLineEdit *LastCMEErrortextBox;
    QPushButton *ReadErrorsbutton;
    QPushButton *WriteErrorsbutton;

    // The error word: what the terminal last reported or was last sent.
    std::uint32_t &Errors;

    void ReadErrorsbutton_Click();
    void WriteErrorsbutton_Click();
    // Shared change handler: a ticked box is drawn red.
    void ErrorcheckBox_CheckedChanged(QCheckBox *box);

    // Shows the model's error flags (and, with `withModemError`, its last
    // modem error); puts the boxes into the model.
    void show(bool withModemError);
    void commit();

protected:
    void changeEvent(QEvent *event) override;

private:
    TerminalContext &ctx;
};

} // namespace ct
