/*
 * Builds the factory-mode status strip: six plain-text labels and a "Check again" button in a
 * two-row grid. The labels are written only by refresh(), which reads the station's StationStatus.
 * The constructor hooks refresh() to the station's statusChanged, so each status change redraws
 * the strip. runCheck() hands a fresh report to the station rather than to the labels. It runs
 * once, deferred until after the first show, and again on each button click.
 */
#include "production/StationStrip.h"

#include "production/ProductionStep.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace ct {

namespace {

// Makes a label findable by object name. Plain-text format means a path holding '<' or '&' shows
// exactly as typed.
QLabel *item(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    // A long folder path must not widen the window beyond the screen.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// `text`, marked ✗ with the failed items' lines as its tooltip when any of
// `ids` failed.
void showItem(QLabel *label, const QString &caption, const QString &text, const StationReport &report,
          std::initializer_list<CheckItem::Id> ids)
{
    // Collects one line for each listed id whose item exists in the report and is Failed. Absent
    // items (no check has run yet), Ok items and Skipped items add nothing, and an empty `ids`
    // list can never mark the label.
    QStringList reasons;
    for (CheckItem::Id id : ids)
        if (const CheckItem *c = report.item(id); c && c->state == CheckItem::State::Failed)
            reasons << c->line();
    label->setText((reasons.isEmpty() ? QString() : QStringLiteral("✗ ")) + caption + QStringLiteral(": ") + text);
    label->setToolTip(reasons.join(QLatin1Char('\n')));
}

} // namespace

StationStrip::StationStrip(TerminalContext &ctx, ProductionStation &station, QWidget *parent)
    : QFrame(parent), ctx_(ctx), station_(station)
{
    setObjectName(QStringLiteral("StationStrip"));
    setFrameShape(QFrame::StyledPanel);
    StationLabel = item(this, "StationLabel");
    SerialsLabel = item(this, "SerialsLabel");
    LastSerialLabel = item(this, "LastSerialLabel");
    LastUnitLabel = item(this, "LastUnitLabel");
    PrinterLabel = item(this, "PrinterLabel");
    IccidLabel = item(this, "IccidLabel");
    CheckAgainbutton = ui::button(this, "CheckAgainbutton", QStringLiteral("Check a&gain"));
    // Row 0 holds the station, the serial source spanning columns 1 and 2, and the button; row 1
    // holds the four remaining labels.
    auto *layout = new QGridLayout(this);
    layout->addWidget(StationLabel, 0, 0);
    layout->addWidget(SerialsLabel, 0, 1, 1, 2);
    layout->addWidget(CheckAgainbutton, 0, 3);
    layout->addWidget(LastSerialLabel, 1, 0);
    layout->addWidget(LastUnitLabel, 1, 1);
    layout->addWidget(PrinterLabel, 1, 2);
    layout->addWidget(IccidLabel, 1, 3);
    // Column 3 gets no stretch factor, so extra width goes to columns 0 to 2 in equal shares.
    for (int column = 0; column < 3; ++column)
        layout->setColumnStretch(column, 1);
    ctx_.onClick(CheckAgainbutton, [this] { runCheck(); });
    // Replaces any handler the station held before; from now on each status change redraws this
    // strip.
    station_.statusChanged = [this] { refresh(); };
    // Fills the labels at once; fields the report does not have yet show "…".
    refresh();
}

void StationStrip::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // After the window has painted: the ledger or the ICCID service may
    // take a few seconds to answer.
    if (!std::exchange(checkedOnce_, true))
        QTimer::singleShot(0, this, [this] { ctx_.run([this] { runCheck(); }); });
}

void StationStrip::runCheck()
{
    // Set here too, so a click on "Check again" before the first show keeps the automatic check
    // from running a second time.
    checkedOnce_ = true;
    StationCheck check(ctx_.settings);
    check.pause = [this](int ms) { ctx_.wait(ms); };
    // No terminal is reported (nullopt) unless the link's attached status is exactly 1. Otherwise
    // the check gets pluggedIn() for the context's current type and version.
    check.terminal = [this]() -> std::optional<QString> {
        if (ctx_.link.MyDeviceAttachedStatus != 1)
            return std::nullopt;
        return StationCheck::pluggedIn(ctx_.type, ctx_.version);
    };
    // The report goes to the station; the labels show it only through station_.status() in
    // refresh().
    station_.checked(check.run());
}

void StationStrip::refresh()
{
    const StationStatus &status = station_.status();
    const StationReport &r = status.check;
    using Id = CheckItem::Id;
    showItem(StationLabel, QStringLiteral("Station"), r.station.isEmpty() ? QStringLiteral("…") : r.station, r,
             {Id::Settings});
    showItem(SerialsLabel, QStringLiteral("Serials from"),
             r.serialSource.isEmpty() ? QStringLiteral("…") : r.serialSource, r,
             {Id::Folder, Id::LastNumber, Id::Journal, Id::Ledger});
    // No ids are passed, so the last serial is never marked ✗.
    showItem(LastSerialLabel, QStringLiteral("Last serial"),
             status.lastSerial.isEmpty() ? QStringLiteral("none") : status.lastSerial, r, {});
    // Three cases: no unit yet, a recorded unit, or a unit not recorded. Only the last is marked,
    // with its reason as the tooltip.
    if (status.lastUnit.isEmpty()) {
        LastUnitLabel->setText(QStringLiteral("Last unit: none yet"));
        LastUnitLabel->setToolTip(QString());
    } else if (status.lastUnitRecorded) {
        LastUnitLabel->setText(QStringLiteral("Last unit: %1 recorded").arg(status.lastUnit));
        LastUnitLabel->setToolTip(QString());
    } else {
        LastUnitLabel->setText(QStringLiteral("✗ Last unit: %1 not recorded").arg(status.lastUnit));
        LastUnitLabel->setToolTip(status.lastUnitWhy);
    }
    // The printer text is the report's printer name when it has one. Otherwise it is "not checked"
    // for a skipped item, "none" for any other item state, and "…" when there is no item yet.
    const CheckItem *printer = r.item(Id::Printer);
    showItem(PrinterLabel, QStringLiteral("Printer"),
             !r.printer.isEmpty() ? r.printer
             : printer           ? (printer->state == CheckItem::State::Skipped ? QStringLiteral("not checked")
                                                                                 : QStringLiteral("none"))
                                 : QStringLiteral("…"),
             r, {Id::Printer});
    // showItem() clears the tooltip for a skipped item because it is not Failed; this puts the
    // skip's line back.
    if (printer && printer->state == CheckItem::State::Skipped)
        PrinterLabel->setToolTip(printer->line());
    // No item gives "…", Skipped gives "not used" and Ok gives "reached". Every other state gives
    // "not reached", and only Failed among them gets the ✗ from showItem().
    const CheckItem *iccid = r.item(Id::IccidService);
    showItem(IccidLabel, QStringLiteral("ICCID service"),
             !iccid                                      ? QStringLiteral("…")
             : iccid->state == CheckItem::State::Skipped ? QStringLiteral("not used")
             : iccid->state == CheckItem::State::Ok      ? QStringLiteral("reached")
                                                         : QStringLiteral("not reached"),
             r, {Id::IccidService});
}

} // namespace ct
