/*
 * Checks the settings and errors code of the terminal tool with Qt Test, first through the plain
 * codec functions (UART frame word, settings word, settings payload, decimal parsing) and then
 * through the settings and errors pages driven against a simulated terminal. Each page test builds
 * a SimFixture for a model type and firmware version, opens the window, sets the simulated
 * terminal's stored state or its faults, and clicks the page's buttons. It then compares the
 * status line, the word the page keeps, the controls and what the terminal received. The helpers
 * list control values in the order a read applies them, so a read that stops part-way can be
 * checked by list prefix.
 */
#include "SimFixture.h"

#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/SettingsPage.h"
#include "protocol/Commands.h"
#include "protocol/ErrorsRecord.h"
#include "protocol/SettingsRecord.h"
#include "protocol/Version.h"
#include "terminal/StateColours.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

using namespace ct;

// Lets SettingsFields serve as a QTest column type, so addColumn<SettingsFields> and QFETCH can
// carry whole field sets.
Q_DECLARE_METATYPE(ct::SettingsFields)

namespace {
// Every field of the settings word, with a value that is not its default.
SettingsFields allSet()
{
    SettingsFields f;
    f.frontDownload = true;
    f.downloadButton = true;
    // D8 type 2 and send data 2 stay below the value 3 that a read refuses, so a read of this word
    // shows every field.
    f.d8Type = 2;
    f.d8SendData = 2;
    f.displayStartupText = true;
    f.downloadDetailedSpeed = true;
    f.frontDownloadOption = 2;
    // 300 fits the nine-bit days field, whose largest value is 511 as the "days 511" row shows.
    f.frontDownloadDays = 300;
    f.roaming = true;
    f.keepAlive = true;
    f.keepAliveMinutes = 9;
    f.remoteDownloadOverFront = true;
    return f;
}

// A second field set in which every field differs from allSet(), used as the state shown before a
// refused read so that untouched controls can be told apart from ones the read changed.
SettingsFields someOther()
{
    SettingsFields f;
    f.d8Type = 1;
    f.d8SendData = 1;
    f.frontDownloadOption = 1;
    f.frontDownloadDays = 90;
    f.keepAliveMinutes = 5;
    return f;
}

// The values the settings page and the keep-alive controls show, in the
// order a read sets them.
QList<int> shownInReadOrder(SimFixture &f)
{
    // Booleans become 0 or 1 in the int list; the order must match inReadOrder() entry for entry,
    // with the CAN address last at position 12.
    const SettingsPage &s = *f.ctx.pages.settings;
    const GprsSettingsPage &g = *f.ctx.pages.gprs;
    return {s.DownloadButtoncheckBox->isChecked(),
            s.FrontDownloadcheckBox->isChecked(),
            s.RemoteDownloadOverFrontConnector->isChecked(),
            s.DisplayStartupTextcheckBox->isChecked(),
            s.DownloadDetailedSpeedcheckBox->isChecked(),
            s.FrontDownloadOption->currentIndex(),
            s.FrontDownloadDays->value(),
            s.D8TypecomboBox->currentIndex(),
            s.D8SendDatacomboBox->currentIndex(),
            g.EnableRoamingcheckBox->isChecked(),
            g.ConnectionKeepAlivecheckBox->isChecked(),
            g.ConnectionKeepAlivenumericUpDown->value(),
            s.CANAddressnumericUpDown->value()};
}

// Builds the expected list in the same order as shownInReadOrder(), so the two can be compared
// whole or by prefix with mid().
QList<int> inReadOrder(const SettingsFields &f, int canAddress)
{
    return {f.downloadButton, f.frontDownload, f.remoteDownloadOverFront, f.displayStartupText,
            f.downloadDetailedSpeed, f.frontDownloadOption, f.frontDownloadDays, f.d8Type,
            f.d8SendData, f.roaming, f.keepAlive, f.keepAliveMinutes, canAddress};
}

void setListText(QComboBox *list, const QString &text)
{
    if (text == QLatin1String("<none>"))
        list->setCurrentIndex(-1);
    else
        list->setEditText(text);
}

// Report{} value-initialises every byte to zero; index 1 is the command and index 2 the payload
// length, as later tests read them.
Report request(std::uint8_t command)
{
    Report r{};
    r[1] = command;
    return r;
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Keeps anything the application stores through QStandardPaths in Qt's test locations rather
    // than the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- codecs ---------------------------------------------------------

    void uartFrameWord_data()
    {
        QTest::addColumn<uint>("word");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<bool>("twoStopBits");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<uint>("written"); // what the decoded frame encodes to
        // Each row's "written" column is what encodeUartFrame gives back for the decoded frame; it
        // equals the word only when no bits are lost on decoding.
        QTest::newRow("8 1 odd") << 0x0Bu << 8 << false << "Odd" << 0x0Bu;
        // Parity kind bits without the enable bit decode as "None", and encoding then drops them,
        // so 0x30 is written back as 0x00.
        QTest::newRow("kind without enable is none") << 0x30u << 5 << false << "None" << 0x00u;
        QTest::newRow("7 2 space") << 0x3Eu << 7 << true << "Space" << 0x3Eu;
        QTest::newRow("6 1 even") << 0x19u << 6 << false << "Even" << 0x19u;
        QTest::newRow("8 2 mark") << 0x2Fu << 8 << true << "Mark" << 0x2Fu;
        // Only the low six bits matter: 0xFFFFFFC3 decodes like 0x03 and is written back as 0x03.
        QTest::newRow("high bits ignored") << 0xFFFFFFC3u << 8 << false << "None" << 0x03u;
    }

    void uartFrameWord()
    {
        QFETCH(uint, word);
        const UartFrame frame = decodeUartFrame(word);
        // QTEST compares against the named column of the current row.
        QTEST(frame.dataBits, "dataBits");
        QTEST(frame.twoStopBits, "twoStopBits");
        QTEST(QString::fromLatin1(uartParityName(frame.parity).data()), "parity");
        QTEST(uint(encodeUartFrame(frame)), "written");
    }

    void settingsWordFields_data()
    {
        // Besides one full word, each row sets a single field to its largest value to pin down
        // exactly which bits it owns, for example D8 type 7 at 0x1C (bits 2 to 4) and days 511 at
        // 0x3FE000 (bits 13 to 21).
        QTest::addColumn<uint>("word");
        QTest::addColumn<SettingsFields>("fields");
        SettingsFields f;
        f.frontDownload = true;
        f.remoteDownloadOverFront = true;
        f.keepAliveMinutes = 5;
        // 0x45000001 splits into front download (bit 0), keep-alive minutes 5 (0x05000000) and
        // remote download over front (0x40000000).
        QTest::newRow("0x45000001") << 0x45000001u << f;
        // A pointer to member lets one lambda build a field set with only that member changed; the
        // casts make the value type match the member's type.
        const auto only = [](auto member, auto value) {
            SettingsFields s;
            s.*member = value;
            return s;
        };
        QTest::newRow("front download") << 0x1u << only(&SettingsFields::frontDownload, true);
        QTest::newRow("download button") << 0x2u << only(&SettingsFields::downloadButton, true);
        QTest::newRow("D8 type") << 0x1Cu << only(&SettingsFields::d8Type, std::uint8_t(7));
        QTest::newRow("D8 send data") << 0xE0u << only(&SettingsFields::d8SendData, std::uint8_t(7));
        QTest::newRow("startup text") << 0x100u << only(&SettingsFields::displayStartupText, true);
        QTest::newRow("detailed speed") << 0x200u << only(&SettingsFields::downloadDetailedSpeed, true);
        QTest::newRow("option") << 0x1C00u << only(&SettingsFields::frontDownloadOption, std::uint8_t(7));
        QTest::newRow("days 511") << 0x3FE000u << only(&SettingsFields::frontDownloadDays, std::uint16_t(511));
        QTest::newRow("roaming") << 0x400000u << only(&SettingsFields::roaming, true);
        QTest::newRow("keep-alive") << 0x800000u << only(&SettingsFields::keepAlive, true);
        QTest::newRow("minutes") << 0x3F000000u << only(&SettingsFields::keepAliveMinutes, std::uint8_t(63));
        QTest::newRow("remote download") << 0x40000000u << only(&SettingsFields::remoteDownloadOverFront, true);
        // Bit 31 belongs to no field, so it decodes to the default field set.
        QTest::newRow("reserved bit 31") << 0x80000000u << SettingsFields{};
    }

    void settingsWordFields()
    {
        QFETCH(uint, word);
        QFETCH(SettingsFields, fields);
        QCOMPARE(decodeSettingsWord(word), fields);
        // Each field replaces its bits, whatever they held; bit 31 is never sent.
        QCOMPARE(uint(applySettingsFields(0, fields)), word & 0x7FFFFFFFu);
        // Starting from all ones shows that each field overwrites its bits rather than OR-ing into
        // them: the "front download" row yields 0x00000001, not 0x7FFFFFFF.
        QCOMPARE(uint(applySettingsFields(0xFFFFFFFFu, fields)), word & 0x7FFFFFFFu);
    }

    void settingsPayloadCanAddressByLength_data()
    {
        // The length byte decides whether the CAN address byte is decoded: 20 means absent, 21 or
        // more means present.
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("hasAddress");
        QTest::newRow("20") << 20 << false;
        QTest::newRow("21") << 21 << true;
        QTest::newRow("22") << 22 << true;
    }

    void settingsPayloadCanAddressByLength()
    {
        QFETCH(int, length);
        QFETCH(bool, hasAddress);
        Report r = request(CmdGetSettings);
        // The five 32-bit values go big-endian from index 3, so 9600 appears as 00002580; the CAN
        // address follows at index 23 and raises the length to 21.
        encodeSettingsPayload(r, {9600, 0x0B, 250000, 500000, 0x45000001, std::uint8_t(77)});
        QCOMPARE(r[2], 21);
        QCOMPARE(r[23], 77);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&r[3]), 20).toHex(),
                 QByteArray("00002580" "0000000b" "0003d090" "0007a120" "45000001"));
        // Overwriting only the length lets the same bytes be decoded under each length in turn.
        r[2] = static_cast<std::uint8_t>(length);
        const SettingsPayload p = decodeSettingsPayload(r);
        QCOMPARE(p.canAddress.has_value(), hasAddress);
        QCOMPARE(p.settings, 0x45000001u);
        QCOMPARE(p.can2Baudrate, 500000u);

        // Byte 23 is preset to 0xEE so that any write to it by a payload without an address would
        // show.
        Report shorter = request(CmdWriteSettings);
        shorter[23] = 0xEE;
        encodeSettingsPayload(shorter, {9600, 0x0B, 250000, 500000, 1, std::nullopt});
        QCOMPARE(shorter[2], 20);
        QCOMPARE(shorter[23], 0xEE); // not part of a 20-byte request
    }

    void parseDecimalU32_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<uint>("value");
        QTest::newRow("zero") << "0" << true << 0u;
        // 4294967295 is the largest value a uint32_t holds.
        QTest::newRow("largest") << "4294967295" << true << 4294967295u;
        QTest::newRow("blanks around") << " 115200 " << true << 115200u;
        // One past the largest value must fail rather than wrap around to 0.
        QTest::newRow("too large") << "4294967296" << false << 0u;
        // A digit string far longer than any uint32_t must also fail, not only one just past the
        // limit.
        QTest::newRow("far too large") << "99999999999999999999999" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
        QTest::newRow("blank") << "  " << false << 0u;
        QTest::newRow("negative") << "-1" << false << 0u;
        QTest::newRow("sign") << "+5" << false << 0u;
        QTest::newRow("letters") << "12a" << false << 0u;
        // Blanks are allowed only around the digits, never between them.
        QTest::newRow("inner blank") << "1 2" << false << 0u;
    }

    void parseDecimalU32()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        // The ct:: qualifier is needed because this slot's own name would otherwise hide the free
        // function inside the class.
        const std::optional<std::uint32_t> v = ct::parseDecimalU32(text.toStdString());
        QCOMPARE(v.has_value(), ok);
        if (ok)
            QTEST(uint(*v), "value");
    }

    // --- settings page --------------------------------------------------

    void readShowsWordAndWritesItBack()
    {
        // A GPRS terminal at version 31, which is high enough to carry the CAN address and enable
        // remote download on read.
        SimFixture f(TypeGPRS, 31);
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        f.terminal.settingsState.uartFrame = 0x0B;
        f.terminal.settingsState.uartBaudrate = 14400;
        f.terminal.settingsState.can2Baudrate = 123456; // not in the list
        f.terminal.settingsState.settingsWord = 0x45000001;
        s.GetSettings_btn->click();
        // The status log's last line holds the outcome of the most recent action.
        QCOMPARE(f.status().last(), QStringLiteral("Settings Read."));
        QCOMPARE(s.Settings, 0x45000001u);
        QCOMPARE(s.UartBaudrate->currentText(), QStringLiteral("14400"));
        QCOMPARE(s.UartDataBits->currentText(), QStringLiteral("8"));
        QCOMPARE(s.UartStopBits->currentText(), QStringLiteral("1"));
        QCOMPARE(s.UartParity->currentText(), QStringLiteral("Odd"));
        // The read puts the value into the box's edit text even though the list has no such entry.
        QCOMPARE(s.CAN2Baudrate->currentText(), QStringLiteral("123456"));
        SettingsFields expected;
        expected.frontDownload = true;
        expected.remoteDownloadOverFront = true;
        expected.keepAliveMinutes = 5;
        expected.frontDownloadDays = 1; // 0 is shown as 1
        // 251 is the CAN address the simulated terminal holds when the test sets none.
        QCOMPARE(shownInReadOrder(f), inReadOrder(expected, 251));
        QVERIFY(s.RemoteDownloadOverFrontConnector->isEnabled());
        QVERIFY(!s.D8SendDatacomboBox->isEnabled()); // D8 "None"
        QVERIFY(s.FrontDownloadDays->isEnabled());   // option 0

        // Written back unchanged, but for the days the box brought into range.
        s.WriteSettings_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Settings Written."));
        // The days box raised 0 to 1, so the written word gains bit 13: 0x45000001 becomes
        // 0x45002001.
        QCOMPARE(f.terminal.settingsState.settingsWord, 0x45000001u | (1u << 13));
        QCOMPARE(f.terminal.settingsState.uartFrame, 0x0Bu);
        QCOMPARE(f.terminal.settingsState.uartBaudrate, 14400u);
        QCOMPARE(f.terminal.settingsState.can2Baudrate, 123456u);
        // After a write the page's record equals the word the terminal now holds.
        QCOMPARE(s.Settings, f.terminal.settingsState.settingsWord);
    }

    void writeFromControls()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        GprsSettingsPage &g = *f.ctx.pages.gprs;
        // 7 data bits, two stop bits and Space parity encode to 0x3E, as the uartFrameWord "7 2
        // space" row shows.
        s.UartDataBits->setCurrentText(QStringLiteral("7"));
        s.UartStopBits->setCurrentText(QStringLiteral("2"));
        s.UartParity->setCurrentText(QStringLiteral("Space"));
        s.FrontDownloadDays->setValue(511);
        s.FrontDownloadOption->setCurrentIndex(2);
        s.D8TypecomboBox->setCurrentIndex(0);
        // Send data 2 is still sent although D8 type 0 is "None", which the read test shows
        // disables this box.
        s.D8SendDatacomboBox->setCurrentIndex(2);
        // Keep-alive off does not stop the minutes value from being sent; the two fields are
        // independent.
        g.ConnectionKeepAlivecheckBox->setChecked(false);
        g.ConnectionKeepAlivenumericUpDown->setValue(63);
        g.EnableRoamingcheckBox->setChecked(true);
        s.WriteSettings_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Settings Written."));
        QCOMPARE(f.terminal.settingsState.uartFrame, 0x3Eu);
        const SettingsFields sent = decodeSettingsWord(f.terminal.settingsState.settingsWord);
        // 511 days fills all nine bits of the days field, 0x3FE000.
        QCOMPARE(f.terminal.settingsState.settingsWord & 0x3FE000u, 0x3FE000u);
        QCOMPARE(sent.frontDownloadOption, 2);
        QCOMPARE(sent.d8Type, 0);
        QCOMPARE(sent.d8SendData, 2);
        QCOMPARE(sent.keepAlive, false);
        QCOMPARE(sent.keepAliveMinutes, 63);
        QCOMPARE(sent.roaming, true);
    }

    void readStopsAtFieldThatDoesNotFit_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<uint>("word");
        QTest::addColumn<int>("canAddress");
        // Read-order positions: 5 is the download option, 7 the D8 type, 8 the D8 send data, 11
        // the keep-alive minutes and 12 the CAN address.
        QTest::addColumn<int>("stop"); // position of the refused field in read order
        // The word of allSet() from a zero base, which a version 31 read accepts in full.
        const std::uint32_t good = applySettingsFields(0, allSet());
        // Clears one field's mask and puts the value at that field's lowest bit; the shift must
        // match the mask, as the settingsWordFields rows give them (10, 2, 5 and 24).
        auto with = [&](std::uint32_t mask, int shift, std::uint32_t value) {
            return (good & ~mask) | (value << shift);
        };
        QTest::newRow("option index 3") << 31 << uint(with(settingsbits::FrontDownloadOption, 10, 3)) << 100 << 5;
        // At version 7 the D8 type list lacks the entry for 3, so that value cannot be shown.
        QTest::newRow("D8 type 3 without Intellic EFAS")
            << 7 << uint(with(settingsbits::D8Type, 2, 3)) << 100 << 7;
        QTest::newRow("D8 send data 3") << 31 << uint(with(settingsbits::D8SendData, 5, 3)) << 100 << 8;
        QTest::newRow("keep-alive 0 minutes") << 31 << uint(with(settingsbits::KeepAliveMinutes, 24, 0)) << 100 << 11;
        // Address 0 and address 255 are both refused; 100 here and 251 in the read test are
        // accepted.
        QTest::newRow("CAN address 0") << 31 << uint(good) << 0 << 12;
        QTest::newRow("CAN address 255") << 31 << uint(good) << 255 << 12;
    }

    void readStopsAtFieldThatDoesNotFit()
    {
        QFETCH(int, version);
        QFETCH(uint, word);
        QFETCH(int, canAddress);
        QFETCH(int, stop);
        SimFixture f(TypeGPRS, static_cast<std::uint32_t>(version));
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        // A first, accepted read of someOther() with address 200 sets a known state in every
        // control before the refused read.
        f.terminal.settingsState.settingsWord = applySettingsFields(0, someOther());
        f.terminal.settingsState.canAddress = 200;
        s.GetSettings_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Settings Read."));
        const QList<int> before = shownInReadOrder(f);

        f.terminal.settingsState.settingsWord = word;
        f.terminal.settingsState.canAddress = static_cast<std::uint8_t>(canAddress);
        s.GetSettings_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("CAN NOT read settings."));
        QCOMPARE(s.Settings, word); // kept whole although not all of it is shown
        const QList<int> now = shownInReadOrder(f);
        // Controls before the refused field show the new word's values; with stop at most 12 the
        // CAN address entry is never part of this prefix.
        QCOMPARE(now.mid(0, stop), inReadOrder(allSet(), canAddress).mid(0, stop));
        // The refused field and every later one keep their earlier values, so nothing after the
        // refused field is applied.
        QCOMPARE(now.mid(stop), before.mid(stop));
    }

    void readErrorLeavesEverything()
    {
        SimFixture f(TypeGPRS, 31);
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        s.GetSettings_btn->click();
        // The first read of the terminal's own state gives the values that must survive the failed
        // read.
        const QList<int> before = shownInReadOrder(f);
        const std::uint32_t word = s.Settings;
        f.terminal.settingsState.settingsWord = applySettingsFields(0, allSet());
        f.terminal.faults.length = 19; // what a bootloader might send
        s.GetSettings_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Settings Read ERROR. Probably in bootloader mode."));
        // A reply shorter than the 20-byte payload changes no control and leaves the record as it
        // was, though the terminal's word now differs.
        QCOMPARE(shownInReadOrder(f), before);
        QCOMPARE(s.Settings, word);
    }

    void canAddressByVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("29") << 29;
        QTest::newRow("30") << 30;
    }

    void canAddressByVersion()
    {
        QFETCH(int, version);
        // Version 30 is the first to carry the CAN address both ways.
        const bool carried = version >= 30;
        SimFixture f(TypeGPRS, static_cast<std::uint32_t>(version));
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        // A preset value of 200 shows whether the read replaced the address.
        s.CANAddressnumericUpDown->setValue(200);
        f.terminal.settingsState.canAddress = 77;
        s.GetSettings_btn->click();
        QCOMPARE(s.CANAddressnumericUpDown->value(), carried ? 77 : 200);

        s.CANAddressnumericUpDown->setValue(123);
        s.WriteSettings_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Settings Written."));
        const Report &sent = f.terminal.requests.back();
        QCOMPARE(sent[1], CmdWriteSettings);
        // The write request is 21 bytes when it carries the address and 20 when it does not.
        QCOMPARE(sent[2], carried ? 21 : 20);
        // Without the address byte the terminal keeps its earlier 77.
        QCOMPARE(f.terminal.settingsState.canAddress, carried ? 123 : 77);
    }

    void remoteDownloadEnabledByReadFromVersion20_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("19") << 19;
        QTest::newRow("20") << 20;
    }

    void remoteDownloadEnabledByReadFromVersion20()
    {
        QFETCH(int, version);
        SimFixture f(TypePelmo, static_cast<std::uint32_t>(version));
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        // Already ticked before the read, so no change handler runs.
        s.FrontDownloadcheckBox->setChecked(true);
        // Disabling the box by hand means only the read itself can enable it again.
        s.RemoteDownloadOverFrontConnector->setEnabled(false);
        // A word with only the front download bit set.
        f.terminal.settingsState.settingsWord = settingsbits::FrontDownload;
        s.GetSettings_btn->click();
        QCOMPARE(s.RemoteDownloadOverFrontConnector->isEnabled(), version >= 20);
    }

    void frontDownloadEnableRules()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        // Option 0 is the one under which the days box is enabled, as the read test shows.
        s.FrontDownloadOption->setCurrentIndex(0);
        s.FrontDownloadcheckBox->setChecked(true);
        QVERIFY(s.FrontDownloadOption->isEnabled());
        QVERIFY(s.RemoteDownloadOverFrontConnector->isEnabled());
        s.FrontDownloadcheckBox->setChecked(false);
        QVERIFY(!s.FrontDownloadOption->isEnabled());
        QVERIFY(!s.RemoteDownloadOverFrontConnector->isEnabled());
        // The days box follows the option alone, not the front download tick.
        QVERIFY(s.FrontDownloadDays->isEnabled());
        // Any option other than 0 disables the days box, even with front download unticked.
        s.FrontDownloadOption->setCurrentIndex(1);
        QVERIFY(!s.FrontDownloadDays->isEnabled());
    }

    void writeRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        const QString notWritten = QStringLiteral("Settings not written: ");
        QTest::newRow("UART baud letters")
            << "UartBaudrate" << "96OO" << notWritten + "UART baud rate \"96OO\" is not a whole number from 0 to 4294967295.";
        QTest::newRow("UART baud too large")
            << "UartBaudrate" << "4294967296"
            << notWritten + "UART baud rate \"4294967296\" is not a whole number from 0 to 4294967295.";
        // Empty text is refused like any other text that does not parse.
        QTest::newRow("UART baud empty") << "UartBaudrate" << ""
                                         << notWritten + "UART baud rate \"\" is not a whole number from 0 to 4294967295.";
        QTest::newRow("CAN A baud negative")
            << "CAN1Baudrate" << "-250000"
            << notWritten + "CAN A baud rate \"-250000\" is not a whole number from 0 to 4294967295.";
        QTest::newRow("CAN C baud")
            << "CAN2Baudrate" << "500k" << notWritten + "CAN C remote baud rate \"500k\" is not a whole number from 0 to 4294967295.";
        QTest::newRow("no data bits") << "UartDataBits" << "<none>" << notWritten + "no UART data bits selected.";
        QTest::newRow("no stop bits") << "UartStopBits" << "<none>" << notWritten + "no UART stop bits selected.";
        QTest::newRow("no parity") << "UartParity" << "<none>" << notWritten + "no UART parity selected.";
        QTest::newRow("no D8 type") << "D8TypecomboBox" << "<none>" << notWritten + "no D8 type selected.";
    }

    void writeRefusedBeforeSending()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        SimFixture f(TypePelmo, 31);
        Form1 &w = f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        s.GetSettings_btn->click(); // every control holds a value that can be sent
        const std::uint32_t word = s.Settings;
        // Breaks one control after a good read so that only that control can cause the refusal.
        setListText(w.findChild<QComboBox *>(control), text);
        const std::size_t sent = f.terminal.requests.size();
        s.WriteSettings_btn->click();
        QTEST(f.status().last(), "line");
        // The request count shows that a refused write sends nothing.
        QCOMPARE(f.terminal.requests.size(), sent);
        // The page's record keeps the word of the last read.
        QCOMPARE(s.Settings, word);
    }

    void writeNotAcknowledged()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        // Toggling the box makes the word to be sent differ from the one last read.
        s.DisplayStartupTextcheckBox->setChecked(!s.DisplayStartupTextcheckBox->isChecked());
        // Makes the simulated terminal reply with CmdGetSettings instead of the write command,
        // which the page treats as a failed write.
        f.terminal.faults.echo = CmdGetSettings;
        s.WriteSettings_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Settings Write error."));
        // The record holds what was sent all the same.
        QCOMPARE(s.Settings, readLong(f.terminal.requests.back(), 19));
    }

    // --- errors page ----------------------------------------------------

    void simErrorsReplyByModel_data()
    {
        // Length 6 replies carry two more bytes than length 4 replies; readErrors shows these as
        // the last modem error.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("length");
        QTest::addColumn<uint>("word");
        QTest::newRow("GPRS") << 4 << 6 << 0x400u;
        QTest::newRow("Pelmo") << 5 << 4 << 0u;
        QTest::newRow("VeyraDisplay") << 6 << 6 << 0u;
        QTest::newRow("LTE") << 7 << 6 << 0x400u;
        QTest::newRow("RuvTemp") << 8 << 6 << 0x400u;
        QTest::newRow("Sornv2") << 10 << 4 << 0u;
    }

    void simErrorsReplyByModel()
    {
        QFETCH(int, type);
        // A terminal built on its own, without the window, to check its raw reply to a read-errors
        // request.
        SimTerminal t(static_cast<std::uint8_t>(type), 31, std::string());
        const std::optional<Report> r = t.answer(request(CmdReadErrors));
        QVERIFY(r);
        QTEST(int((*r)[2]), "length");
        QTEST(uint(decodeErrorsReply(*r).word), "word");
    }

    void demoErrorWordKeepsSettingsPageInFront()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        // Opening the window already reads the errors, and the demo error word ticks the time
        // error box.
        QVERIFY(f.status().contains(QStringLiteral("Errors Read.")));
        QVERIFY(f.ctx.pages.errors->ErrorTimecheckBox->isChecked());
        // The automatic errors read must not bring the errors tab to the front.
        QCOMPARE(w.SettingstabControl->currentWidget(), static_cast<QWidget *>(f.ctx.pages.settings));
    }

    void readErrors_data()
    {
        QTest::addColumn<int>("type");
        // A non-zero forced length replaces the length byte the terminal would send.
        QTest::addColumn<int>("forcedLength"); // 0: as the terminal sends it
        QTest::addColumn<QString>("line");
        QTest::addColumn<uint>("errors");
        QTest::addColumn<QString>("lastError");
        QTest::newRow("length 4") << int(TypePelmo) << 0 << "Errors Read." << 0x00010000u << "earlier";
        QTest::newRow("length 6") << int(TypeGPRS) << 0 << "Errors Read." << 0x00010000u << "266";
        // A length-5 reply is refused, so both the earlier word 0x400 and the earlier text remain.
        QTest::newRow("length 5") << int(TypeGPRS) << 5 << "Errors Read ERROR. Probably in bootloader mode."
                                  << 0x00000400u << "earlier";
    }

    void readErrors()
    {
        QFETCH(int, type);
        QFETCH(int, forcedLength);
        QFETCH(uint, errors);
        SimFixture f(static_cast<std::uint8_t>(type), 31);
        f.window();
        ErrorsPage &e = *f.ctx.pages.errors;
        // The preset word, box 10 and "earlier" text make any field a read leaves untouched
        // detectable.
        e.Errors = 0x400;
        for (std::size_t bit = 0; bit < e.boxes.size(); ++bit)
            e.boxes[bit]->setChecked(bit == 10);
        e.LastCMEErrortextBox->setText(QStringLiteral("earlier"));
        f.terminal.settingsState.errorWord = 0x00010000;
        f.terminal.settingsState.lastModemError = 266; // 0x01 0x0A
        if (forcedLength)
            f.terminal.faults.length = static_cast<std::uint8_t>(forcedLength);
        e.ReadErrorsbutton->click();
        QTEST(f.status().last(), "line");
        QCOMPARE(uint(e.Errors), errors);
        for (std::size_t bit = 0; bit < e.boxes.size(); ++bit) {
            // Each box must match its bit of the expected word and carry the red caption colour
            // only when ticked.
            const bool ticked = (errors >> bit) & 1u;
            QVERIFY2(e.boxes[bit]->isChecked() == ticked, qPrintable(e.boxes[bit]->objectName()));
            // A ticked box is drawn red, an unticked one in the normal colour.
            QCOMPARE(e.boxes[bit]->palette().color(QPalette::WindowText)
                         == stateColours(StateColour::ErrorCaption, e.palette()).foreground,
                     ticked);
        }
        QTEST(e.LastCMEErrortextBox->text(), "lastError");
    }

    void writeErrorsKeepsBitsWithoutBox()
    {
        SimFixture f(TypeGPRS, 31);
        f.window();
        ErrorsPage &e = *f.ctx.pages.errors;
        // Bits 17 to 31 have no box; they must survive a write unchanged.
        f.terminal.settingsState.errorWord = 0xFFFE0001u;
        e.ReadErrorsbutton->click();
        e.ErrorSimcomcheckBox->setChecked(false);
        e.ErrorFlashcheckBox->setChecked(true);
        e.ErrorLowOrNoMobileSignal->setVisible(false); // hidden boxes still count
        e.ErrorLowOrNoMobileSignal->setChecked(true);
        e.WriteErrorsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Error settings Written."));
        // The result traced: the Simcom box clears bit 0, the Flash box sets 0x20 and the hidden
        // signal box sets bit 16, giving 0xFFFF0020.
        QCOMPARE(f.terminal.settingsState.errorWord, 0xFFFF0020u);
        QCOMPARE(e.Errors, 0xFFFF0020u);

        e.ErrorFlashcheckBox->setChecked(false);
        // A reply echoing the read command marks the write as failed.
        f.terminal.faults.echo = CmdReadErrors;
        e.WriteErrorsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Error settings Write error."));
        // Even on failure the page records the word it sent, with the Flash bit now cleared.
        QCOMPARE(e.Errors, 0xFFFF0000u); // the word that was sent
    }

    void untickedBoxLosesItsColour()
    {
        SimFixture f(TypeGPRS, 31);
        f.window();
        ErrorsPage &e = *f.ctx.pages.errors;
        // The page palette's text colour is the normal colour an unticked box returns to.
        const QColor normal = e.palette().color(QPalette::WindowText);
        e.ErrorAPNcheckBox->setChecked(true);
        QCOMPARE(e.ErrorAPNcheckBox->palette().color(QPalette::WindowText),
                 stateColours(StateColour::ErrorCaption, e.palette()).foreground);
        e.ErrorAPNcheckBox->setChecked(false);
        QCOMPARE(e.ErrorAPNcheckBox->palette().color(QPalette::WindowText), normal);
        // Disabled again, it is greyed like a box that was never ticked.
        e.ErrorAPNcheckBox->setEnabled(false);
        // The disabled colour equals that of a box never ticked, so unticking restores the whole
        // palette and not only the active text colour.
        QCOMPARE(e.ErrorAPNcheckBox->palette().color(QPalette::Disabled, QPalette::WindowText),
                 e.ErrorRoamingConnectioncheckBox->palette().color(QPalette::Disabled, QPalette::WindowText));
    }

    // A terminal below version 8 reporting "Intellic EFAS" is read before the
    // profile removes the entry; the write then refuses rather than send the
    // entry Qt would select in its place.
    void intellicEfasRemovedWhileSelected()
    {
        // Built unplugged so the terminal's word can be given D8 type 3 before plug() and window()
        // read it.
        SimFixture f(TypeGPRS, 7, false, false, /*plugged*/ false);
        f.terminal.settingsState.settingsWord = (f.terminal.settingsState.settingsWord & ~settingsbits::D8Type) | (3u << 2);
        f.terminal.plug();
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        // At version 7 the list has three entries and none selected once the type 3 entry is gone.
        QCOMPARE(s.D8TypecomboBox->count(), 3);
        QCOMPARE(s.D8TypecomboBox->currentIndex(), -1);
        const std::size_t before = f.terminal.requests.size();
        s.WriteSettings_btn->click();
        // The write is refused before any request goes out.
        QCOMPARE(f.terminal.requests.size(), before);
        QVERIFY(f.status().last().startsWith(QStringLiteral("Settings not written")));
    }
};

// Generates main(), which creates the application and runs every private slot of TestSettings; the
// moc include follows because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
