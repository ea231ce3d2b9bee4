#include "SequenceCases.h"
#include "SimFixture.h"

#include "config/ErrorsPage.h"
#include "config/SettingsPage.h"
#include "model/ConfigFields.h"
#include "model/ModelProfiles.h"
#include "production/ProductionPage.h"

#include <QDir>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QCheckBox>
#include <QtTest>

using namespace ct;

// The window's read-all (on attach) and "Write all settings", request by
// request and line by line, against the recorded table that the
// configuration model's own sequences are held to as well.
class TestSequences : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        recorded_ = readSequences(QStringLiteral(CONFIGTOOL_SOURCE_DIR "/tests/sequences.txt"));
        recordTo_ = qEnvironmentVariable("CONFIGTOOL_RECORD_SEQUENCES");
        if (recordTo_.isEmpty())
            QVERIFY2(!recorded_.isEmpty(), "tests/sequences.txt is missing");
    }

    void cleanupTestCase()
    {
        if (recordTo_.isEmpty())
            return;
        QFile out(recordTo_);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        QTextStream s(&out);
        for (const auto &[section, lines] : recording_)
            s << '[' << section << "]\n" << lines.join(QLatin1Char('\n')) << "\n\n";
    }

    void windowSequences_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<SequenceCase> cases = sequenceCases();
        for (std::size_t k = 0; k < cases.size(); ++k)
            QTest::newRow(cases[k].name) << int(k);
    }

    void windowSequences()
    {
        QFETCH(int, index);
        const SequenceCase c = sequenceCases()[static_cast<std::size_t>(index)];
        QTemporaryDir cwd; // type 5 writes the production serial, which reads the base file
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path());

        SimFixture f(c.type, c.version);
        if (c.used)
            useTerminal(f.terminal);
        Form1 &w = f.window();
        QStringList readStatus = f.status();
        QCOMPARE(readStatus.value(0), QStringLiteral("Connected to device."));
        readStatus.removeFirst();
        const QStringList read = requestLines(f.terminal.requests, 0, f.terminal.requests.size()) + QStringList{"--"}
                                 + maskStatus(readStatus);

        f.ctx.pages.production->ProductionSerialNumbertextBox->setText(QStringLiteral("TM000000000000009"));
        const std::size_t before = f.terminal.requests.size();
        w.ConnectWriteSettings_btn_Click();
        const QStringList write = requestLines(f.terminal.requests, before, f.terminal.requests.size())
                                  + QStringList{"--"} + maskStatus(f.status());
        QDir::setCurrent(old);

        const QString name = QString::fromLatin1(c.name);
        if (!recordTo_.isEmpty()) {
            recording_.push_back({name + QStringLiteral(" read"), read});
            recording_.push_back({name + QStringLiteral(" write"), write});
            return;
        }
        QCOMPARE(read, recorded_.value(name + QStringLiteral(" read")));
        QCOMPARE(write, recorded_.value(name + QStringLiteral(" write")));
    }

    // The field table says which fields each model's window hides or does
    // not let the operator change; the window after attach agrees.
    void fieldTableMatchesWindow_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<SequenceCase> cases = sequenceCases();
        for (std::size_t k = 0; k < cases.size(); ++k)
            if (!cases[k].used)
                QTest::newRow(cases[k].name) << int(k);
    }

    void fieldTableMatchesWindow()
    {
        QFETCH(int, index);
        const SequenceCase c = sequenceCases()[static_cast<std::size_t>(index)];
        SimFixture f(c.type, c.version);
        f.window();
        const Pages &p = f.ctx.pages;
        std::vector<std::pair<const char *, QWidget *>> controls = {
            {"settings.uart.baud", p.settings->UartBaudrate},
            {"settings.uart.dataBits", p.settings->UartDataBits},
            {"settings.uart.stopBits", p.settings->UartStopBits},
            {"settings.uart.parity", p.settings->UartParity},
            {"settings.can1.baud", p.settings->CAN1Baudrate},
            {"settings.can2.baud", p.settings->CAN2Baudrate},
            {"settings.displayStartupText", p.settings->DisplayStartupTextcheckBox},
            {"settings.canAddress", p.settings->CANAddressnumericUpDown},
            {"errors.lastModemError", p.errors->LastCMEErrortextBox},
        };
        static std::vector<std::string> names;
        names.clear();
        names.reserve(ErrorFlagCount);
        for (int n = 1; n <= ErrorFlagCount; ++n) {
            // A model without a profile does not show the Errors page; the
            // window leaves that box as it made it.
            if (n == 12 && !modelProfile(c.type))
                continue;
            names.push_back("errors.error" + std::to_string(n));
            controls.push_back({names.back().c_str(), p.errors->boxes[static_cast<std::size_t>(n - 1)]});
        }
        for (const auto &[name, control] : controls) {
            const FieldAvailability a = fieldAvailability(*findField(name), c.type, c.version);
            // Controls of an area the model does not have are left as they
            // were; the CAN address is the one field whose absence the
            // window shows.
            if (!areaRead(findField(name)->area, c.type, c.version))
                continue;
            // Shown: on a page in the strip, and visible on it.
            const std::vector<QWidget *> pages = f.window().visiblePages();
            const bool onPage = std::any_of(pages.begin(), pages.end(), [control](QWidget *page) {
                return page->isAncestorOf(control);
            });
            // A model without a profile shows no configuration page at all:
            // then only the control itself counts.
            const bool profiled = std::any_of(pages.begin(), pages.end(), [&p](QWidget *page) {
                return page == static_cast<QWidget *>(p.errors) || page == static_cast<QWidget *>(p.settings);
            });
            const bool visible = (onPage || !profiled) && control->isVisibleTo(control->parentWidget());
            const bool hidden = a.state == FieldAvailability::Hidden;
            // The CAN address also follows the terminal's settings reply.
            const bool editable = a.state == FieldAvailability::Editable
                                  && (std::string_view(name) != "settings.canAddress" || f.ctx.model.hasCanAddress());
            const bool shown =
                std::string_view(name) == "errors.lastModemError" || name == std::string_view("settings.can1.baud")
                    ? visible == !hidden
                    : visible == !hidden && (hidden || control->isEnabled() == editable);
            QVERIFY2(shown, qPrintable(QStringLiteral("%1: %2, enabled %3, visible %4")
                                           .arg(QLatin1String(name))
                                           .arg(a.reason)
                                           .arg(control->isEnabled())
                                           .arg(control->isVisibleTo(control->parentWidget()))));
        }
    }

private:
    // The terminal's time is the computer's: its line is left out.
    static QStringList maskStatus(QStringList lines)
    {
        for (QString &l : lines)
            if (l.startsWith(QStringLiteral("Device time : ")))
                l = QStringLiteral("Device time : ...");
        return lines;
    }

    QMap<QString, QStringList> recorded_;
    QString recordTo_;
    std::vector<std::pair<QString, QStringList>> recording_;
};

QTEST_MAIN(TestSequences)
#include "tst_sequences.moc"
