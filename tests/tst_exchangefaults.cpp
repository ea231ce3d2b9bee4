#include "SimFixture.h"

#include "firmware/Crc.h"
#include "firmware/Maintenance.h"
#include "production/ProductionFiles.h"
#include "production/ProductionPage.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

#include <map>

using namespace ct;

// Every exchange of an operation, one at a time, goes wrong: the terminal
// vanishes from USB at it, or answers it with another command's echo, a
// length its command refuses, or noise. Whatever happens, the command of
// that exchange reports its failure and not its success, the operation ends
// with the window ready for the next one, and nothing is left half-written.

namespace {

enum class Operation { ReadAll, WriteAll, Firmware, ProductionStep, ProductionOnAttach };
enum class Fault { Vanish, WrongEcho, WrongLength, Noise };

const char *faultName(Fault f)
{
    switch (f) {
    case Fault::Vanish:
        return "vanishes";
    case Fault::WrongEcho:
        return "wrong echo";
    case Fault::WrongLength:
        return "wrong length";
    case Fault::Noise:
        return "noise";
    }
    return "";
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// A text of `n` characters that shows where it was cut.
std::string longText(std::size_t n)
{
    std::string s;
    for (std::size_t k = 0; s.size() < n; ++k)
        s += "part " + std::to_string(k) + " of a long message; ";
    return s.substr(0, n);
}

const QString UnitSerial = QStringLiteral("TM000000000000123");

bool production(Operation op) { return op == Operation::ProductionStep || op == Operation::ProductionOnAttach; }
// Operations that start with an attach: the terminal is plugged in then.
bool attaches(Operation op) { return op == Operation::ReadAll || op == Operation::ProductionOnAttach; }

// One run of an operation against a simulated terminal through the window,
// with every status line added (whatever clears the list in between) and
// how many had been added when each exchange reached the terminal.
class Run {
public:
    Run(Operation op, std::uint8_t type, const QString &workDir)
        : f(type, type == TypeVeyraDisplay ? 25 : 31, production(op), false, !attaches(op)), op_(op), work_(workDir)
    {
        f.ctx.waitHook = [this](int ms) { f.clockMs += ms; };
        f.terminal.onStateChanged = [this] {
            const int n = f.terminal.exchanges - base_;
            if (counting_ && n > 0 && !linesAt.count(n))
                linesAt[n] = int(added.size());
        };
        if (type == TypeVeyraDisplay) {
            // Long enough for continuation parts both ways.
            f.terminal.parameterState.messages[0].text = longText(150);
            f.terminal.parameterState.messages[10].text = longText(60);
        }
        if (production(op))
            f.terminal.serial = UnitSerial.toStdString();
    }

    // Everything before the operation: the window, attached to the
    // terminal unless the operation is the attach.
    void prepare()
    {
        Form1 &w = f.window();
        SimFixture::settle();
        QObject::connect(w.StatusWindow->model(), &QAbstractItemModel::rowsInserted, w.StatusWindow,
                         [this, &w](const QModelIndex &, int first, int last) {
                             for (int k = first; k <= last; ++k)
                                 added << w.StatusWindow->item(k)->text();
                         });
        if (op_ == Operation::Firmware) {
            Maintenance &m = *f.ctx.pages.maintenance;
            m.chooseDriveFolder = [] { return QString(); };
            image_ = QByteArray("configtool firmware image ").repeated(40);
            imagePath_ = QDir(work_).filePath("fw.bin");
            writeFile(imagePath_, image_);
            const CrcResult crc = crc32File(QFile::encodeName(imagePath_).toStdString());
            writeFile(QDir(work_).filePath("fw.crc"), QByteArray::number(crc.value, 16) + "\r\n");
            m.chooseImageFile = [this] { return imagePath_; };
        }
        if (production(op_)) {
            ProductionPage &p = *f.ctx.pages.production;
            // Neither the lookup nor the label talks to the terminal.
            p.CheckICCIDonlinecheckBox->setChecked(false);
            p.GPRSPrintSerialNumbercheckBox->setChecked(false);
            p.ProductiontabControl->setCurrentWidget(p.GPRSProductiontabPage);
            p.ProductionDoItAutomaticallycheckBox->setChecked(op_ == Operation::ProductionOnAttach);
        }
        base_ = f.terminal.exchanges;
    }

    void inject(Fault fault, int n, std::uint8_t spoilValue)
    {
        if (fault == Fault::Vanish) {
            f.terminal.faults.unplugAtExchange = base_ + n;
            return;
        }
        f.terminal.faults.spoilAtExchange = base_ + n;
        f.terminal.faults.spoil = fault == Fault::WrongEcho     ? SimTerminal::Faults::Spoil::Echo
                                  : fault == Fault::WrongLength ? SimTerminal::Faults::Spoil::Length
                                                                : SimTerminal::Faults::Spoil::Noise;
        f.terminal.faults.spoilValue = spoilValue;
    }

    void clearFaults()
    {
        f.terminal.faults.unplugAtExchange = 0;
        f.terminal.faults.spoilAtExchange = 0;
    }

    // Runs the operation as the operator would; returns its lines.
    QStringList operate()
    {
        const qsizetype from = added.size();
        counting_ = true;
        switch (op_) {
        case Operation::ReadAll:
        case Operation::ProductionOnAttach:
            f.terminal.plug(); // the attach reads the terminal (and runs the step)
            SimFixture::settle();
            break;
        case Operation::WriteAll:
            f.form->ConnectWriteSettings_btn->click();
            break;
        case Operation::Firmware:
            f.ctx.pages.commands->Write_FW_button->click();
            break;
        case Operation::ProductionStep:
            f.ctx.pages.production->ProductionDoItbutton->click();
            break;
        }
        counting_ = false;
        ended = int(added.size());
        return added.mid(from);
    }

    // The requests of the operation, in order.
    std::vector<Report> requests() const
    {
        return std::vector<Report>(f.terminal.requests.begin() + base_, f.terminal.requests.end());
    }

    QString drive() const { return QString::fromStdString(f.terminal.driveRoot()); }
    const QByteArray &image() const { return image_; }

    SimFixture f;
    QStringList added;          // every status line added so far
    std::map<int, int> linesAt; // exchange of the operation (from 1) -> lines added before it
    int ended = 0;              // lines added when the operation ended

private:
    Operation op_;
    QString work_;
    QByteArray image_;
    QString imagePath_;
    int base_ = 0;
    bool counting_ = false;
};

// What the failure of a command says, from what its success says.
QString failureOf(const QString &success)
{
    static const QString Bootloader = QStringLiteral(" Read ERROR. Probably in bootloader mode.");
    if (success.startsWith(QLatin1String("Version : ")))
        return QStringLiteral("Version") + Bootloader;
    if (success.startsWith(QLatin1String("Device time : ")))
        return QStringLiteral("Can't read device time.");
    if (success.startsWith(QLatin1String("Serial Read:")))
        return QStringLiteral("Serial") + Bootloader;
    if (success == QLatin1String("Debug settings read."))
        return QStringLiteral("Debug settings Read ERROR.");
    if (success == QLatin1String("Debug settings written."))
        return QStringLiteral("Debug settings write error.");
    if (success == QLatin1String("Format successfull."))
        return QStringLiteral("Format NOT supported.");
    if (success == QLatin1String("Restart command sent."))
        return QStringLiteral("Restart command NOT sent.");
    if (success == QLatin1String("Priority Message Read."))
        return QStringLiteral("ERROR Reading Priority Message.");
    static const QRegularExpression message(QStringLiteral("^Message (\\d+) Read\\.$"));
    if (const QRegularExpressionMatch m = message.match(success); m.hasMatch())
        return QStringLiteral("ERROR Reading Message ") + m.captured(1);
    for (const char *ending : {" Read.", " EMPTY!"})
        if (success.endsWith(QLatin1String(ending)))
            return success.chopped(int(qstrlen(ending))) + Bootloader;
    if (success.endsWith(QLatin1String(" Written.")))
        return success.chopped(9) + QStringLiteral(" Write error.");
    return QString();
}

// Lines that differ from run to run only by the clock.
QString steady(const QString &line)
{
    return line.startsWith(QLatin1String("Device time : ")) ? QStringLiteral("Device time : ...") : line;
}

QStringList steady(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        out << steady(l);
    return out;
}

// The faults a reply check can notice at all: a part whose reply nothing
// examines accepts any reply.
bool noticeable(const Report &request, Fault fault)
{
    if (fault == Fault::Vanish)
        return true;
    const CommandInfo *info = findCommand(request[1]);
    const ReplyCheck check = info ? info->check : ReplyCheck::echo();
    if (request[1] == CmdReadMessage && request[3] != 0)
        return false; // continuation parts: only their text counts
    switch (check.kind) {
    case ReplyCheck::None:
    case ReplyCheck::Unchecked:
        return false;
    case ReplyCheck::LenEquals:
    case ReplyCheck::LenAtLeast:
    case ReplyCheck::LenNonZero:
    case ReplyCheck::LenOneOf:
        return true;
    default:
        return fault != Fault::WrongLength;
    }
}

// A length the command's check refuses, as close to a good one as can be.
std::uint8_t wrongLength(std::uint8_t command)
{
    const ReplyCheck check = findCommand(command)->check;
    switch (check.kind) {
    case ReplyCheck::LenEquals:
        return static_cast<std::uint8_t>(check.a + 1);
    case ReplyCheck::LenAtLeast:
        return static_cast<std::uint8_t>(check.a - 1);
    case ReplyCheck::LenOneOf:
        return static_cast<std::uint8_t>(check.a + 1 == check.b ? check.b + 1 : check.a + 1);
    default:
        return 0;
    }
}

std::uint8_t spoilValue(Fault fault, std::uint8_t command, int n)
{
    switch (fault) {
    case Fault::WrongEcho:
        return command == CmdReadVersion ? CmdGetTime : CmdReadVersion;
    case Fault::WrongLength:
        return wrongLength(command);
    case Fault::Noise:
        return static_cast<std::uint8_t>(n);
    case Fault::Vanish:
        break;
    }
    return 0;
}

struct OperationCase {
    const char *name;
    Operation op;
    std::uint8_t type;
};

const OperationCase Operations[] = {
    {"GPRS read-all", Operation::ReadAll, TypeGPRS},
    {"GPRS write-all", Operation::WriteAll, TypeGPRS},
    {"display read-all", Operation::ReadAll, TypeVeyraDisplay},
    {"display write-all", Operation::WriteAll, TypeVeyraDisplay},
    {"firmware update", Operation::Firmware, TypeGPRS},
    {"production step", Operation::ProductionStep, TypeGPRS},
    {"production step on attach", Operation::ProductionOnAttach, TypeGPRS},
};

// Runs with the working directory (where the production lists go) in a
// folder of their own.
class WorkDir {
public:
    WorkDir() : old_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~WorkDir() { QDir::setCurrent(old_); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString old_;
};

QStringList listLines()
{
    const QByteArray bytes = fileBytes(QString::fromLatin1(GprsListFileName));
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Fault)

class TestExchangeFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void faultAtEveryExchange_data()
    {
        QTest::addColumn<Operation>("op");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("n");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("spoil");
        QTest::addColumn<QString>("success");
        QTest::addColumn<QStringList>("clean");
        for (const OperationCase &c : Operations) {
            // A run without faults tells the exchanges and what each one's
            // command reports.
            WorkDir work;
            Run clean(c.op, c.type, work.path());
            clean.prepare();
            const QStringList cleanLines = clean.operate();
            const std::vector<Report> requests = clean.requests();
            QVERIFY2(!requests.empty(), c.name);
            for (int n = 1; n <= int(requests.size()); ++n) {
                const Report &request = requests[std::size_t(n - 1)];
                const QString success = clean.added.value(clean.linesAt[n]);
                QVERIFY2(!failureOf(success).isEmpty(), qPrintable(QStringLiteral("%1, exchange %2: no failure known for \"%3\"")
                                                                       .arg(QLatin1String(c.name)).arg(n).arg(success)));
                for (Fault fault : {Fault::Vanish, Fault::WrongEcho, Fault::WrongLength, Fault::Noise}) {
                    if (!noticeable(request, fault))
                        continue;
                    QTest::addRow("%s, exchange %d (%s), %s", c.name, n, commandName(request[1]).c_str(), faultName(fault))
                        << c.op << int(c.type) << n << fault << int(spoilValue(fault, request[1], n)) << success
                        << cleanLines;
                }
            }
        }
    }

    void faultAtEveryExchange()
    {
        QFETCH(Operation, op);
        QFETCH(int, type);
        QFETCH(int, n);
        QFETCH(Fault, fault);
        QFETCH(int, spoil);
        QFETCH(QString, success);
        QFETCH(QStringList, clean);

        WorkDir work;
        Run r(op, static_cast<std::uint8_t>(type), work.path());
        r.prepare();
        r.inject(fault, n, static_cast<std::uint8_t>(spoil));
        const QStringList lines = r.operate();
        QVERIFY(!r.f.ctx.busy());

        // The faulted command: its failure first, its success never.
        QVERIFY2(r.linesAt.count(n), "the faulted exchange never happened");
        const int from = r.linesAt[n];
        const int to = r.linesAt.count(n + 1) ? r.linesAt[n + 1] : r.ended;
        const QStringList own = r.added.mid(from, to - from);
        QVERIFY2(!own.isEmpty() && own.constFirst() == failureOf(success),
                 qPrintable(QStringLiteral("want \"%1\" first, got: %2").arg(failureOf(success), own.join(QStringLiteral(" | ")))));
        QVERIFY2(!steady(own).contains(steady(success)), qPrintable(own.join(QStringLiteral(" | "))));

        // Device changes seen during the operation are handled once it is
        // over: the window follows the terminal, and nothing is left waiting.
        SimFixture::settle();
        QVERIFY(!r.f.ctx.busy());
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, r.f.terminal.plugged ? 1 : 0);
        if (!r.f.terminal.plugged) {
            QCOMPARE(SimFixture::pageNames(*r.f.form), QStringList{QStringLiteral("ConnectDevicetabPage")});
            QVERIFY2(r.f.status().contains(QStringLiteral("Device disconnected.")),
                     qPrintable(r.f.status().join(QStringLiteral(" | "))));
        }

        // Nothing half-written.
        const QDir drive(r.drive());
        QVERIFY2(drive.entryList({QStringLiteral("*.TMP")}, QDir::Files | QDir::Hidden).isEmpty(),
                 qPrintable(drive.entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' '))));
        if (op == Operation::Firmware) {
            // Copied before the first exchange: whole, or taken by the terminal.
            const bool image = drive.exists(QStringLiteral("NewFW.bin"));
            QCOMPARE(drive.exists(QStringLiteral("NewFW.crc")), image);
            if (image)
                QCOMPARE(fileBytes(drive.filePath(QStringLiteral("NewFW.bin"))), r.image());
        }
        if (op == Operation::ProductionStep || op == Operation::ProductionOnAttach) {
            // Listed once with its serial, or, when the unit's serial never
            // came, not at all.
            const bool serialKnown =
                lines.contains(QStringLiteral("Serial Read:") + UnitSerial) || op == Operation::ProductionStep;
            QCOMPARE(listLines(), serialKnown ? QStringList{UnitSerial} : QStringList());
            if (!serialKnown) {
                // Nor formatted: the step did not run.
                for (const Report &request : r.requests())
                    QVERIFY(request[1] != CmdFormatFS);
            }
        }

        // The window takes the next operation, which goes through.
        r.clearFaults();
        if (r.f.terminal.plugged && attaches(op)) {
            r.f.terminal.unplug();
            SimFixture::settle();
        } else if (!r.f.terminal.plugged && !attaches(op)) {
            r.f.terminal.plug();
            SimFixture::settle();
        }
        // A unit the faulted step finished is the same unit when it comes
        // back: the operator says so, and its list line stands.
        const bool finished = production(op) && !listLines().isEmpty();
        if (finished)
            r.f.ctx.pages.production->askReturnedUnit = [](const QString &) { return true; };
        const QStringList next = r.operate();
        SimFixture::settle();
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 1);
        QStringList nextSteady = steady(next);
        if (finished) {
            QVERIFY2(nextSteady.removeOne(UnitSerial + QStringLiteral(" recorded as returned.")),
                     qPrintable(next.join(QStringLiteral(" | "))));
            const qsizetype listed =
                nextSteady.indexOf(UnitSerial + QStringLiteral(" is already in \"GPRS2 RDU list.txt\"; not listed again."));
            QVERIFY2(listed >= 0, qPrintable(next.join(QStringLiteral(" | "))));
            nextSteady[listed] = QStringLiteral("Serial saved to file.");
        }
        if (op == Operation::Firmware)
            QCOMPARE(next.constLast(), QStringLiteral("FW Changed."));
        else
            QCOMPARE(nextSteady, steady(clean));
        QVERIFY(!r.f.ctx.busy());
    }
};

QTEST_MAIN(TestExchangeFaults)
#include "tst_exchangefaults.moc"
