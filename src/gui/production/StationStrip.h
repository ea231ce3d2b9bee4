#pragma once

#include "production/StationCheck.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace ct {

class ProductionStation;
class TerminalContext;

// The strip above the pages in factory mode: which station this is, where
// its serials come from, the last serial issued, whether the last unit was
// recorded, and the printer. An item marked ✗ tells its reason as a tooltip.
// It shows the station's StationStatus; the station's check runs once the
// window is first shown, and on "Check again".
class StationStrip : public QFrame {
    Q_OBJECT
public:
    // Shows the status of `station`, which outlives it.
    StationStrip(TerminalContext &ctx, ProductionStation &station, QWidget *parent = nullptr);

    QLabel *StationLabel;
    QLabel *SerialsLabel;
    QLabel *LastSerialLabel;
    QLabel *LastUnitLabel;
    QLabel *PrinterLabel;
    QLabel *IccidLabel;
    QPushButton *CheckAgainbutton;

    // Runs the station's check (the terminal counts as plugged in when one
    // is attached) and shows its result.
    void runCheck();
    // Shows the status as it is now.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TerminalContext &ctx_;
    bool checkedOnce_ = false;
    ProductionStation &station_;
};

} // namespace ct
