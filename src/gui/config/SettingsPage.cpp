/*
 * Builds the Settings page with CAN, UART, front download and D8 groups, plus a hidden CAN A baud
 * rate list. show copies the model's settings record into these controls and into the roaming and
 * keep-alive controls of the GPRS page, stopping after a given number of fields. commit checks
 * every list first and then writes all fields back to the model, so a refused commit changes
 * nothing. Both reach the GPRS page through ctx.pages.gprs without checking it. The change
 * handlers enable or disable dependent controls as the front download box, its option and the D8
 * type change.
 */
#include "config/SettingsPage.h"

#include "config/GprsSettingsPage.h"
#include "model/ConfigFields.h"
#include "protocol/SettingsRecord.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>
#include <iterator>

namespace ct {

// Settings is initialised from the model's settings word.
SettingsPage::SettingsPage(TerminalContext &ctx_, QWidget *parent)
    : QWidget(parent), Settings(ctx_.model.config.settings.word), ctx(ctx_)
{
    setObjectName(QStringLiteral("SettingstabPage"));
    // Both CAN lists share these three rates; a value outside them is shown as typed text by
    // showNumber.
    const QStringList canRates = {QStringLiteral("250000"), QStringLiteral("500000"), QStringLiteral("1000000")};

    groupBox4 = ui::groupBox(this, "groupBox4", QStringLiteral("CAN Settings"));
    CAN2Baudrate = ui::comboBox(groupBox4, "CAN2Baudrate", canRates, true, false);
    CANAddressnumericUpDown = ui::spinBox(groupBox4, "CANAddressnumericUpDown", 1, 254, 251, false);
    auto *canGrid = new QGridLayout(groupBox4);
    canGrid->addWidget(ui::label(groupBox4, QStringLiteral("CAN C remote baudrate :"), CAN2Baudrate), 0, 0);
    canGrid->addWidget(CAN2Baudrate, 0, 1);
    canGrid->addWidget(ui::label(groupBox4, QStringLiteral("CAN Address :"), CANAddressnumericUpDown), 1, 0);
    canGrid->addWidget(CANAddressnumericUpDown, 1, 1);

    groupBox3 = ui::groupBox(this, "groupBox3", QStringLiteral("UART"));
    UartBaudrate = ui::comboBox(groupBox3, "UartBaudrate",
                                {QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200"),
                                 QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")},
                                true, false);
    UartDataBits = ui::comboBox(groupBox3, "UartDataBits",
                                {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")},
                                false, false);
    UartStopBits = ui::comboBox(groupBox3, "UartStopBits", {QStringLiteral("1"), QStringLiteral("2")}, false, false);
    UartParity = ui::comboBox(groupBox3, "UartParity",
                              {QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd"),
                               QStringLiteral("Mark"), QStringLiteral("Space")},
                              false, false);
    auto *uartGrid = new QGridLayout(groupBox3);
    uartGrid->addWidget(ui::label(groupBox3, QStringLiteral("Baud:"), UartBaudrate), 0, 0);
    uartGrid->addWidget(UartBaudrate, 0, 1);
    uartGrid->addWidget(ui::label(groupBox3, QStringLiteral("Data:"), UartDataBits), 0, 2);
    uartGrid->addWidget(UartDataBits, 0, 3);
    uartGrid->addWidget(ui::label(groupBox3, QStringLiteral("Stop bits:"), UartStopBits), 1, 0);
    uartGrid->addWidget(UartStopBits, 1, 1);
    uartGrid->addWidget(ui::label(groupBox3, QStringLiteral("Parity:"), UartParity), 1, 2);
    uartGrid->addWidget(UartParity, 1, 3);

    groupBox1 = ui::groupBox(this, "groupBox1", QStringLiteral("Front Download"));
    FrontDownloadcheckBox = ui::checkBox(groupBox1, "FrontDownloadcheckBox", QStringLiteral("Front download:"), false, false);
    FrontDownloadOption = ui::comboBox(groupBox1, "FrontDownloadOption",
                                       {QStringLiteral("Allways :"), QStringLiteral("From last download"),
                                        QStringLiteral("From last download or at least :")},
                                       false, false);
    FrontDownloadOption->setAccessibleName(QStringLiteral("Front download option"));
    FrontDownloadDays = ui::spinBox(groupBox1, "FrontDownloadDays", 1, 511, 511);
    DownloadDetailedSpeedcheckBox = ui::checkBox(groupBox1, "DownloadDetailedSpeedcheckBox",
                                                 QStringLiteral("Download detailed speed"));
    RemoteDownloadOverFrontConnector = ui::checkBox(groupBox1, "RemoteDownloadOverFrontConnector",
                                                    QStringLiteral("Remote download over front connector"), false, false);
    auto *frontGrid = new QGridLayout(groupBox1);
    frontGrid->addWidget(FrontDownloadcheckBox, 0, 0);
    frontGrid->addWidget(FrontDownloadOption, 0, 1, 1, 2);
    frontGrid->addWidget(FrontDownloadDays, 1, 1);
    frontGrid->addWidget(ui::label(groupBox1, QStringLiteral("day(s)"), FrontDownloadDays), 1, 2);
    frontGrid->addWidget(DownloadDetailedSpeedcheckBox, 2, 0, 1, 3);
    frontGrid->addWidget(RemoteDownloadOverFrontConnector, 3, 0, 1, 3);

    groupBox5 = ui::groupBox(this, "groupBox5", QString());
    DownloadButtoncheckBox = ui::checkBox(groupBox5, "DownloadButtoncheckBox", QStringLiteral("Download button"), false, false);
    DisplayStartupTextcheckBox = ui::checkBox(groupBox5, "DisplayStartupTextcheckBox",
                                              QStringLiteral("Display startup text"), false, false);
    D8TypecomboBox = ui::comboBox(groupBox5, "D8TypecomboBox",
                                  {QStringLiteral("None"), QStringLiteral("Siemens VDO"), QStringLiteral("Stoneridge"),
                                   QStringLiteral("Intellic EFAS")},
                                  false, false);
    D8SendDatacomboBox = ui::comboBox(groupBox5, "D8SendDatacomboBox",
                                      {QStringLiteral("Don't send any data"), QStringLiteral("Send driver card changed"),
                                       QStringLiteral("Send all event change")},
                                      false, false);
    auto *d8Grid = new QGridLayout(groupBox5);
    d8Grid->addWidget(DownloadButtoncheckBox, 0, 0, 1, 2);
    d8Grid->addWidget(DisplayStartupTextcheckBox, 1, 0, 1, 2);
    d8Grid->addWidget(ui::label(groupBox5, QStringLiteral("D8:"), D8TypecomboBox), 2, 0);
    d8Grid->addWidget(D8TypecomboBox, 2, 1);
    d8Grid->addWidget(ui::label(groupBox5, QStringLiteral("D8 send data:"), D8SendDatacomboBox), 3, 0);
    d8Grid->addWidget(D8SendDatacomboBox, 3, 1);

    // The first CAN bus is configured by the terminal itself; the field is
    // kept for the settings record but never shown.
    CAN1Baudrate = ui::comboBox(this, "CAN1Baudrate", canRates, true, false);
    CAN1Baudratelabel = ui::label(this, QStringLiteral("CAN A baudrate:"), CAN1Baudrate);
    CAN1Baudratelabel->setObjectName(QStringLiteral("CAN1Baudratelabel"));
    CAN1Baudrate->hide();
    CAN1Baudratelabel->hide();

    GetSettings_btn = ui::button(this, "GetSettings_btn", QStringLiteral("&Read Settings"), false);
    WriteSettings_btn = ui::button(this, "WriteSettings_btn", QStringLiteral("&Write Settings"), false);

    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(groupBox4);
    layout->addWidget(groupBox3);
    layout->addWidget(groupBox1);
    layout->addWidget(groupBox5);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(GetSettings_btn);
    buttons->addWidget(WriteSettings_btn);
    layout->addLayout(buttons);

    // These signals fire only when a value changes, which is why show has to cover an
    // already-ticked front download box itself.
    connect(FrontDownloadcheckBox, &QCheckBox::toggled, this, [this] { FrontDownloadcheckBox_CheckedChanged(); });
    connect(FrontDownloadOption, &QComboBox::currentIndexChanged, this,
            [this] { FrontDownloadOption_SelectedIndexChanged(); });
    connect(D8TypecomboBox, &QComboBox::currentIndexChanged, this, [this] { D8TypecomboBox_SelectedIndexChanged(); });
    ctx.onClick(GetSettings_btn, [this] { GetSettings_btn_Click(); });
    ctx.onClick(WriteSettings_btn, [this] { WriteSettings_btn_Click(); });
}

namespace {
// A number in an editable list: the matching item is selected, any other
// value stays as typed text.
void showNumber(QComboBox *list, std::uint32_t value)
{
    // For example, 500000 selects item 1 of the CAN list, while 125000 leaves no item selected and
    // shows "125000" as text.
    const QString text = QString::number(value);
    list->setCurrentIndex(list->findText(text));
    list->setEditText(text);
}

// Text that matches no item leaves the list with no selection (index -1). commit then refuses that
// list.
void selectText(QComboBox *list, const QString &text) { list->setCurrentIndex(list->findText(text)); }

} // namespace

void SettingsPage::GetSettings_btn_Click() { ctx.model.readSettings(); }

void SettingsPage::WriteSettings_btn_Click() { ctx.model.writeSettings(); }

void SettingsPage::show(int applied)
{
    const SettingsConfig &s = ctx.model.config.settings;
    const SettingsFields &f = s.fields;
    // gprs is dereferenced only by the last steps, so it must be set once applied reaches them.
    GprsSettingsPage *gprs = ctx.pages.gprs;
    // In the order of the model's settings fields, so that a read that
    // stopped at a field shows the ones before it only.
    const std::function<void()> steps[] = {
        [&] { showNumber(UartBaudrate, s.uartBaudrate); },
        [&] { selectText(UartDataBits, QString::number(s.uart.dataBits)); },
        [&] { selectText(UartStopBits, s.uart.twoStopBits ? QStringLiteral("2") : QStringLiteral("1")); },
        [&] {
            // The parity name comes from the model. A name that is not among the list items leaves
            // UartParity without a selection.
            const std::string_view parity = uartParityName(s.uart.parity);
            selectText(UartParity, QString::fromLatin1(parity.data(), static_cast<qsizetype>(parity.size())));
        },
        [&] { showNumber(CAN1Baudrate, s.can1Baudrate); },
        [&] { showNumber(CAN2Baudrate, s.can2Baudrate); },
        [&] { DownloadButtoncheckBox->setChecked(f.downloadButton); },
        [&] {
            // Ticking the box here fires its change handler only if the state differs, so the
            // remote-download line below covers the unchanged case.
            FrontDownloadcheckBox->setChecked(f.frontDownload);
            // The change handler does this only when the box changes; a box
            // that was already ticked needs it too.
            if (f.frontDownload && fieldEditable("settings.remoteDownloadOverFront", ctx.type, ctx.version))
                RemoteDownloadOverFrontConnector->setEnabled(true);
        },
        [&] { RemoteDownloadOverFrontConnector->setChecked(f.remoteDownloadOverFront); },
        [&] { DisplayStartupTextcheckBox->setChecked(f.displayStartupText); },
        [&] { DownloadDetailedSpeedcheckBox->setChecked(f.downloadDetailedSpeed); },
        [&] { FrontDownloadOption->setCurrentIndex(f.frontDownloadOption); },
        [&] { FrontDownloadDays->setValue(f.frontDownloadDays); },
        [&] { D8TypecomboBox->setCurrentIndex(f.d8Type < D8TypecomboBox->count() ? f.d8Type : -1); },
        [&] { D8SendDatacomboBox->setCurrentIndex(f.d8SendData); },
        [&] { gprs->EnableRoamingcheckBox->setChecked(f.roaming); },
        [&] { gprs->ConnectionKeepAlivecheckBox->setChecked(f.keepAlive); },
        [&] { gprs->ConnectionKeepAlivenumericUpDown->setValue(f.keepAliveMinutes); },
        [&] { CANAddressnumericUpDown->setValue(s.canAddress); },
    };
    // applied is clamped to the number of steps, and 0 or less shows nothing. For example, applied
    // 4 shows only the UART baud rate, data bits, stop bits and parity. The D8 type step clears
    // the list when the stored value has no matching item.
    for (int k = 0; k < applied && k < static_cast<int>(std::size(steps)); ++k)
        steps[k]();
}

// Every check runs before any assignment. On refusal, a status line starting "Settings not
// written: " is added, false is returned, and the model is left as it was.
bool SettingsPage::commit()
{
    auto refuse = [this](const QString &why) {
        ctx.AddStatus(QStringLiteral("Settings not written: ") + why);
        return false;
    };
    // An empty result from parseDecimalU32 counts as not a number. The message then quotes the
    // text as the user sees it.
    auto number = [](const QComboBox *list) { return parseDecimalU32(list->currentText().toStdString()); };
    auto notANumber = [](const QString &field, const QComboBox *list) {
        return QStringLiteral("%1 \"%2\" is not a whole number from 0 to 4294967295.").arg(field, list->currentText());
    };

    // The UART baud rate is checked first, then the fixed lists, then CAN A and CAN C; only the
    // first failure is reported.
    const std::optional<std::uint32_t> uartBaud = number(UartBaudrate);
    if (!uartBaud)
        return refuse(notANumber(QStringLiteral("UART baud rate"), UartBaudrate));
    // These lists must have an item selected, because their index or item text is what gets
    // stored. The editable baud rate lists are checked as numbers instead.
    const std::pair<const QComboBox *, const char *> lists[] = {
        {UartDataBits, "UART data bits"},
        {UartStopBits, "UART stop bits"},
        {UartParity, "UART parity"},
        {FrontDownloadOption, "front download option"},
        {D8TypecomboBox, "D8 type"},
        {D8SendDatacomboBox, "D8 send data"},
    };
    for (const auto &[list, field] : lists)
        if (list->currentIndex() < 0)
            return refuse(QStringLiteral("no %1 selected.").arg(QLatin1String(field)));
    // CAN A is hidden but still checked. Its text is whatever show last put there.
    const std::optional<std::uint32_t> can1 = number(CAN1Baudrate);
    if (!can1)
        return refuse(notANumber(QStringLiteral("CAN A baud rate"), CAN1Baudrate));
    const std::optional<std::uint32_t> can2 = number(CAN2Baudrate);
    if (!can2)
        return refuse(notANumber(QStringLiteral("CAN C remote baud rate"), CAN2Baudrate));

    SettingsConfig &s = ctx.model.config.settings;
    s.uartBaudrate = *uartBaud;
    // Data bits are stored as the number written on the selected item.
    s.uart.dataBits = UartDataBits->currentText().toInt();
    s.uart.twoStopBits = UartStopBits->currentText() == QLatin1String("2");
    // An unrecognised parity name is stored as None.
    s.uart.parity = uartParityFromName(UartParity->currentText().toStdString()).value_or(UartParity::None);
    s.can1Baudrate = *can1;
    s.can2Baudrate = *can2;
    // The spin box values are narrowed to the field types; the casts keep only the low bits, so
    // the box ranges have to fit those types.
    s.canAddress = static_cast<std::uint8_t>(CANAddressnumericUpDown->value());
    const GprsSettingsPage *gprs = ctx.pages.gprs;
    SettingsFields &f = s.fields;
    f.frontDownload = FrontDownloadcheckBox->isChecked();
    f.remoteDownloadOverFront = RemoteDownloadOverFrontConnector->isChecked();
    f.downloadButton = DownloadButtoncheckBox->isChecked();
    f.displayStartupText = DisplayStartupTextcheckBox->isChecked();
    f.downloadDetailedSpeed = DownloadDetailedSpeedcheckBox->isChecked();
    // List positions are stored as the values, so reordering the items of these lists changes what
    // gets written.
    f.d8Type = static_cast<std::uint8_t>(D8TypecomboBox->currentIndex());
    f.d8SendData = static_cast<std::uint8_t>(D8SendDatacomboBox->currentIndex());
    f.frontDownloadOption = static_cast<std::uint8_t>(FrontDownloadOption->currentIndex());
    f.frontDownloadDays = static_cast<std::uint16_t>(FrontDownloadDays->value());
    f.keepAlive = gprs->ConnectionKeepAlivecheckBox->isChecked();
    f.keepAliveMinutes = static_cast<std::uint8_t>(gprs->ConnectionKeepAlivenumericUpDown->value());
    f.roaming = gprs->EnableRoamingcheckBox->isChecked();
    return true;
}

// Ticking the box enables the option list, and enables remote download only where fieldEditable
// allows it for this terminal type and version. Unticking disables both. The day count is then
// re-evaluated.
void SettingsPage::FrontDownloadcheckBox_CheckedChanged()
{
    if (FrontDownloadcheckBox->isChecked()) {
        FrontDownloadOption->setEnabled(true);
        if (fieldEditable("settings.remoteDownloadOverFront", ctx.type, ctx.version))
            RemoteDownloadOverFrontConnector->setEnabled(true);
    } else {
        FrontDownloadOption->setEnabled(false);
        RemoteDownloadOverFrontConnector->setEnabled(false);
    }
    // The day count follows the option index alone, so it is not disabled just because the front
    // download box is off.
    FrontDownloadOption_SelectedIndexChanged();
}

void SettingsPage::FrontDownloadOption_SelectedIndexChanged()
{
    // Index 1, "From last download", takes no day count; the other options use FrontDownloadDays.
    FrontDownloadDays->setEnabled(FrontDownloadOption->currentIndex() != 1);
}

void SettingsPage::D8TypecomboBox_SelectedIndexChanged()
{
    // Index 0, "None", has no D8 device to send to, so the send-data choice is disabled.
    D8SendDatacomboBox->setEnabled(D8TypecomboBox->currentIndex() != 0);
}

} // namespace ct
