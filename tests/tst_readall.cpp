/*
 * Drives the main window against the simulated terminal from SimFixture and checks the requests it
 * sends. readAllOrder builds the window for each terminal type and firmware version, then compares
 * the command byte of every request made during the attach with an expected list. writeAllOrder
 * presses the write-settings button and compares only the requests made after that point.
 * writeAllThenReadAllRoundTrips fills every control the model shows, writes them, resets the
 * screen, replugs the terminal and checks that each value comes back. The helpers set and read
 * controls by object name and list the values each type carries.
 */
#include "SimFixture.h"

#include "config/DebugPage.h"
#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/MessagesPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "config/UInt32SpinBox.h"
#include "config/ValidStartPage.h"
#include "config/VeyraSettingsPage.h"
#include "production/ProductionPage.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace ct;

namespace {
// Collects byte 1, the command byte, of each recorded request from index `from` on; byte 0 is
// never compared. Passing the request count taken before an action keeps only that action's own
// requests.
QList<int> commandBytes(const std::vector<Report> &requests, std::size_t from = 0)
{
    QList<int> bytes;
    for (std::size_t k = from; k < requests.size(); ++k)
        bytes << requests[k][1];
    return bytes;
}

// Gives `times` copies of `byte`, for rows where one command is sent many times in a row. A zero
// or negative `times` gives an empty list.
QList<int> repeat(int byte, int times)
{
    QList<int> l;
    for (int k = 0; k < times; ++k)
        l << byte;
    return l;
}

// Puts a value into the control of that name, whatever its kind.
void setControl(QWidget *root, const QString &name, const QVariant &value)
{
    // Searches all descendants by object name, so a name must be unique under root for the lookup
    // to be unambiguous.
    QObject *o = root->findChild<QObject *>(name);
    // A missing name fails the test and returns from this helper only. The caller's loop goes on,
    // but the test is already marked failed.
    QVERIFY2(o, qPrintable(name));
    // The casts are tried in order. UInt32SpinBox comes before QSpinBox, so a control that matches
    // both takes the unsigned value; 4000000000 would not fit an int, whose largest value is
    // 2147483647.
    if (auto *c = qobject_cast<QCheckBox *>(o))
        c->setChecked(value.toBool());
    else if (auto *c = qobject_cast<QComboBox *>(o))
        c->setCurrentText(value.toString());
    else if (auto *c = qobject_cast<UInt32SpinBox *>(o))
        c->setValue(value.toUInt());
    else if (auto *c = qobject_cast<QSpinBox *>(o))
        c->setValue(value.toInt());
    else if (auto *c = qobject_cast<QLineEdit *>(o))
        c->setText(value.toString());
    else if (auto *c = qobject_cast<QDateTimeEdit *>(o))
        c->setDateTime(value.toDateTime());
    else if (auto *c = qobject_cast<QPlainTextEdit *>(o))
        c->setPlainText(value.toString());
    else
        QFAIL(qPrintable(QStringLiteral("no setter for ") + name));
}

// Reads a control back by name, using the same cast order as setControl. A missing name gives a
// null object, every cast fails, and the result is an invalid QVariant whose toString() is empty,
// so the comparison fails on the value rather than crashing.
QVariant controlValue(QWidget *root, const QString &name)
{
    QObject *o = root->findChild<QObject *>(name);
    if (auto *c = qobject_cast<QCheckBox *>(o))
        return c->isChecked();
    if (auto *c = qobject_cast<QComboBox *>(o))
        return c->currentText();
    if (auto *c = qobject_cast<UInt32SpinBox *>(o))
        return c->value();
    if (auto *c = qobject_cast<QSpinBox *>(o))
        return c->value();
    if (auto *c = qobject_cast<QLineEdit *>(o))
        return c->text();
    if (auto *c = qobject_cast<QDateTimeEdit *>(o))
        return c->dateTime();
    if (auto *c = qobject_cast<QPlainTextEdit *>(o))
        return c->toPlainText();
    return QVariant();
}

using Values = QList<QPair<QString, QVariant>>;

// Values for the general settings page. canAddress adds the CAN address control; the round trip
// passes it only for version 30 or later, so the row at version 29 leaves it out. Each combo text
// must match an existing item, because setCurrentText on a non-editable combo only selects a
// matching item and otherwise leaves the old text.
Values settingsPageValues(bool canAddress)
{
    Values v = {{"UartBaudrate", "57600"},
                {"UartDataBits", "7"},
                {"UartStopBits", "2"},
                {"UartParity", "Mark"},
                {"CAN1Baudrate", "1000000"},
                {"CAN2Baudrate", "500000"},
                {"FrontDownloadcheckBox", true},
                {"FrontDownloadOption", "From last download or at least :"},
                {"FrontDownloadDays", 123},
                {"DownloadDetailedSpeedcheckBox", true},
                {"RemoteDownloadOverFrontConnector", true},
                {"DownloadButtoncheckBox", false},
                {"DisplayStartupTextcheckBox", true},
                {"D8TypecomboBox", "Stoneridge"},
                {"D8SendDatacomboBox", "Send all event change"}};
    if (canAddress)
        v << QPair<QString, QVariant>{"CANAddressnumericUpDown", 17};
    return v;
}

// The server page values, used by every round-trip row.
const Values ServerValues = {{"ServerAddresstextBox", "10.1.2.3"}, {"ServerPorttextBox", "5050"}};
// Added for TypeGPRS, TypeVeyraDisplay, TypeLTE and TypeRuvTemp. The password holds an inner
// space, which has to survive the write and the read.
const Values MobileValues = {{"PINtextBox", "0000"},
                             {"APNtextBox", "apn.test"},
                             {"UsernametextBox", "user"},
                             {"PasswordtextBox", "pass word"},
                             {"EnableRoamingcheckBox", false},
                             {"ConnectionKeepAlivecheckBox", false},
                             {"ConnectionKeepAlivenumericUpDown", 42}};
// Used only for TypePelmo. The numbers are unsigned literals. 4000000000 is above the int range,
// so the value has to pass through the unsigned spin box path all the way to the terminal and
// back.
const Values ValidStartValues = {{"ValidStartEnablecheckBox", true},  {"RefreshRatenumericUpDown", 250u},
                                 {"SoundAlertEnablecheckBox", false}, {"SoundAlertnumericUpDown", 7u},
                                 {"LightAlertcheckBox", true},        {"LightAlertnumericUpDown", 4000000000u},
                                 {"XOUTcomboBox", "Connected"},       {"XINcomboBox", "Alarm"},
                                 {"EnableRelayBeforeStartInputcheckBox", false}};

// Values for the display model's pages. Some user and server numbers are left empty, the P fields
// take 11, 255 and 0, message 1 holds 150 characters, and the tenth message slot is used as well.
// Times are in UTC and are compared as text.
Values displayValues()
{
    const QDateTime from(QDate(2027, 3, 1), QTime(8, 30), Qt::UTC);
    const QDateTime to(QDate(2027, 3, 31), QTime(18, 0), Qt::UTC);
    return {{"VeyraPasswordtextBox", "secret1"},
            {"User1textBox", "+40700000001"},
            {"User2textBox", ""},
            {"User3textBox", "112"},
            {"Server1textBox", "+43"},
            {"Server2textBox", "+44"},
            {"Server3textBox", ""},
            {"P1numericUpDown", 11},
            {"P2numericUpDown", 255},
            {"P3numericUpDown", 0},
            {"MeasurementtextBox", "+40700333000"},
            {"Message1EnablecheckBox", true},
            {"Message1FromdateTimePicker", from},
            {"Message1TodateTimePicker", to},
            {"Message1textBox", QString(150, QLatin1Char('m'))},
            {"Message10EnablecheckBox", true},
            {"Message10textBox", "last slot"},
            {"PriorityMessageEnablecheckBox", true},
            {"PriorityMessageFromdateTimePicker", from},
            {"PriorityMessagetextBox", "urgent"}};
}
} // namespace

class TestReadAll : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test locations, so the user's real settings and data are
    // not touched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Expected attach requests for each type and version. Every row starts with 7 then 1, and the
    // tail depends on the version. For type 4, version 31 ends with 20 and 55, version 24 ends
    // with 20 only, and version 1 has neither.
    void readAllOrder_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<QList<int>>("commands");
        // The five-command block shared by the rows with mobile settings.
        const QList<int> mobile = {12, 14, 16, 18, 3};
        QTest::newRow("0 bootloader") << 0 << 8 << QList<int>{7, 1};
        QTest::newRow("4 GPRS v31") << 4 << 31 << (QList<int>{7, 1, 5, 10} + mobile + QList<int>{20, 55});
        QTest::newRow("4 GPRS v24") << 4 << 24 << (QList<int>{7, 1, 5, 10} + mobile + QList<int>{20});
        QTest::newRow("4 GPRS v1") << 4 << 1 << (QList<int>{7, 1, 5, 10} + mobile);
        QTest::newRow("5 Pelmo v26") << 5 << 26 << QList<int>{7, 1, 5, 10, 3, 53, 20, 55};
        QTest::newRow("6 Veyra v20") << 6 << 20
                                     << (QList<int>{7, 1, 5, 10} + mobile + QList<int>{23, 25, 27, 29, 31, 33, 47}
                                         + repeat(49, 11) + QList<int>{20});
        QTest::newRow("7 LTE v1") << 7 << 1 << (QList<int>{7, 1, 5, 10} + mobile + QList<int>{20, 55});
        QTest::newRow("8 RuvTemp v31") << 8 << 31 << (QList<int>{7, 1, 5, 10} + mobile + QList<int>{20, 55});
        // Type 9 stops after three requests even at version 31, where types 4 and 8 go on.
        QTest::newRow("9 RuvtechGPRS") << 9 << 31 << QList<int>{7, 1, 5};
        // Type 10 already sends 20 and 55 at version 1, unlike type 4 at the same version.
        QTest::newRow("10 Sornv2 v1") << 10 << 1 << QList<int>{7, 1, 5, 10, 20, 55};
        QTest::newRow("3 no profile v1") << 3 << 1 << QList<int>{7, 1, 5, 10};
    }

    void readAllOrder()
    {
        QFETCH(int, type);
        QFETCH(int, version);
        SimFixture f(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        // Building the window performs the attach, so every request recorded up to this point is
        // compared, starting from index 0.
        f.window();
        QTEST(commandBytes(f.terminal.requests), "commands");
    }

    // Expected requests from the write-settings button alone. The write's mobile block 13, 15, 17,
    // 19, 4 sits where the read's 12, 14, 16, 18, 3 does.
    void writeAllOrder_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<QList<int>>("commands");
        const QList<int> mobile = {13, 15, 17, 19, 4};
        // Type 0 still writes 21 at the end, although its read stops after two requests.
        QTest::newRow("0 bootloader") << 0 << 8 << QList<int>{2, 11, 21};
        QTest::newRow("4 GPRS v31") << 4 << 31 << (QList<int>{2, 11} + mobile + QList<int>{21, 56});
        QTest::newRow("4 GPRS v1") << 4 << 1 << (QList<int>{2, 11} + mobile);
        QTest::newRow("5 Pelmo v26") << 5 << 26 << QList<int>{2, 11, 6, 4, 54, 21, 56};
        QTest::newRow("6 Veyra v25") << 6 << 25
                                     << (QList<int>{2, 11} + mobile + QList<int>{24, 26, 28, 30, 32, 34, 48}
                                         + repeat(50, 11) + QList<int>{21, 56});
        QTest::newRow("7 LTE v1") << 7 << 1 << (QList<int>{2, 11} + mobile + QList<int>{21, 56});
        QTest::newRow("8 RuvTemp v1") << 8 << 1 << (QList<int>{2, 11} + mobile + QList<int>{21, 56});
        QTest::newRow("9 RuvtechGPRS v10") << 9 << 10 << QList<int>{2, 11, 21};
        // Unlike the read, the write leaves type 10 to the version rule.
        QTest::newRow("10 Sornv2 v1") << 10 << 1 << QList<int>{2, 11};
        // At version 30, type 10 adds 21 and 56 that version 1 lacks, so its threshold lies above
        // 1 and at most at 30.
        QTest::newRow("10 Sornv2 v30") << 10 << 30 << QList<int>{2, 11, 21, 56};
    }

    void writeAllOrder()
    {
        QFETCH(int, type);
        QFETCH(int, version);
        QTemporaryDir cwd; // type 5 writes the production serial, which reads the base file
        const QString old = QDir::currentPath();
        // Moves into the temporary folder so that files the write reads or creates stay out of the
        // real working folder. The old path is restored at the end.
        QDir::setCurrent(cwd.path());
        SimFixture f(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        Form1 &w = f.window();
        // A serial is filled in before the write so that type 5 has one to send.
        f.ctx.pages.production->ProductionSerialNumbertextBox->setText(QStringLiteral("TM000000000000009"));
        // Requests from the attach are counted first, so only the write's own requests are
        // compared.
        const std::size_t before = f.terminal.requests.size();
        w.ConnectWriteSettings_btn_Click();
        QTEST(commandBytes(f.terminal.requests, before), "commands");
        // The run's own lines only.
        QVERIFY(!f.status().contains(QStringLiteral("Connected to device.")));
        QDir::setCurrent(old);
    }

    // What "Write all settings" sends comes back unchanged in a fresh
    // read-all, for every value on the model's pages.
    void writeAllThenReadAllRoundTrips_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        QTest::newRow("GPRS") << 4 << 31;
        QTest::newRow("GPRS before CAN address") << 4 << 29;
        QTest::newRow("Pelmo") << 5 << 26;
        QTest::newRow("VeyraDisplay") << 6 << 25;
        QTest::newRow("LTE") << 7 << 31;
        QTest::newRow("RuvTemp") << 8 << 31;
        QTest::newRow("Sornv2") << 10 << 30;
    }

    void writeAllThenReadAllRoundTrips()
    {
        QFETCH(int, type);
        QFETCH(int, version);
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path());

        SimFixture f(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        Form1 &w = f.window();
        // Every row carries the server values; the rest depend on the type.
        Values values = ServerValues;
        // The Sarn v2 shows its settings page but neither sequence carries it.
        if (type != TypeVeyraDisplay && type != TypeSornv2)
            values += settingsPageValues(version >= 30);
        if (type == TypeGPRS || type == TypeVeyraDisplay || type == TypeLTE || type == TypeRuvTemp)
            values += MobileValues;
        if (type == TypePelmo) {
            values += ValidStartValues;
            // TypePelmo also round-trips the production serial. It is read back into a control
            // named SerialNumber, as the lookup below expects.
            values << QPair<QString, QVariant>{"ProductionSerialNumbertextBox", "TM000000000000077"};
        }
        if (type == TypeVeyraDisplay)
            values += displayValues();
        for (const auto &[name, value] : values)
            setControl(&w, name, value);
        // The error and debug options are set directly on their pages. Debug items 0 and 4 are
        // checked, so the read has to restore single list items and not just the whole list.
        ErrorsPage &errors = *f.ctx.pages.errors;
        errors.ErrorTimecheckBox->setChecked(true);
        errors.ErrorFlashcheckBox->setChecked(true);
        QListWidget *debug = f.ctx.pages.debug->DebugcheckedListBox;
        debug->item(0)->setCheckState(Qt::Checked);
        debug->item(4)->setCheckState(Qt::Checked);

        w.ConnectWriteSettings_btn_Click();
        // Any line with these texts means a command in the write sequence failed. The offending
        // line is printed with the failure.
        for (const QString &line : f.status())
            QVERIFY2(!line.contains(QStringLiteral("Write error")) && !line.contains(QStringLiteral("ERROR"))
                         && !line.contains(QStringLiteral("not written")),
                     qPrintable(line));

        // Forget everything on screen, then read the terminal afresh.
        f.ctx.pages.commands->RestoreDefaultSettings_Click();
        // The debug items are also unchecked by hand, so a Checked state seen later can only come
        // from the fresh read.
        debug->item(0)->setCheckState(Qt::Unchecked);
        debug->item(4)->setCheckState(Qt::Unchecked);
        // Unplugging and plugging back in makes the window attach again, as in readAllOrder, which
        // reads every setting afresh.
        f.terminal.unplug();
        SimFixture::settle();
        f.terminal.plug();
        SimFixture::settle();

        for (const auto &[name, value] : values) {
            // The serial written from the production page is shown in the control named
            // SerialNumber after a read, so it is looked up under that name.
            const QString shownName = name == QLatin1String("ProductionSerialNumbertextBox") ? QStringLiteral("SerialNumber")
                                                                                            : name;
            // Values are compared as text. 250u and the spin box's 250 match, and a QDateTime
            // matches its read-back copy when their texts agree; the 150-character message has to
            // come back whole.
            QCOMPARE(controlValue(&w, shownName).toString(), value.toString());
        }
        QVERIFY(errors.ErrorTimecheckBox->isChecked());
        QVERIFY(errors.ErrorFlashcheckBox->isChecked());
        QCOMPARE(debug->item(0)->checkState(), Qt::Checked);
        QCOMPARE(debug->item(4)->checkState(), Qt::Checked);
        QDir::setCurrent(old);
    }
};

// QTEST_MAIN supplies main() with an application object, which the widgets built here need.
QTEST_MAIN(TestReadAll)
#include "tst_readall.moc"
