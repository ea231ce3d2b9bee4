// A production station for the serial tests, run as a child process so that
// several can share one folder and one can be killed at a chosen point.
//
//   production_station allocate DIR COUNT [--ledger CONNINFO] [--kill-at POINT] [--typed SERIAL]
//       takes COUNT serials from the folder's store (or the ledger), printing
//       each; with --typed, asks COUNT times for SERIAL for a blank unit and
//       prints "kept SERIAL", "advanced SERIAL" or "refused: <lines>"
//   production_station units DIR COUNT [--kill-at POINT] [--no-read-settings] [--ledger CONNINFO]
//                                      [--typed SERIAL]
//       numbers COUNT blank valid-start terminals through the window's
//       automatic production step; every serial a terminal receives is
//       appended to DIR/"terminal serials.txt" as the terminal takes it.
//       With --kill-at the process kills itself with SIGKILL when the step
//       reaches POINT. With --typed the operator types SERIAL into the
//       serial field of each unit and presses "Do it!"; the status lines
//       are printed.
//
// Numbering in an empty folder starts at TM000000000000001.

#include "SimFixture.h"

#include "production/FileSerialStore.h"
#include "production/PgSerialStore.h"
#include "production/ProductionPage.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace ct;

namespace {

// The terminal's side of the cable: whatever serial it is sent is its own
// from that moment, whatever happens to the station afterwards.
class SerialRecordingLink : public ReportLink {
public:
    SerialRecordingLink(std::unique_ptr<ReportLink> inner, std::string file)
        : inner_(std::move(inner)), file_(std::move(file))
    {
    }
    int write(const Report &report) override
    {
        if (report[1] == CmdWriteSerial) {
            std::string line(reinterpret_cast<const char *>(&report[3]), 17);
            line += '\n';
            appendAtomically(line);
        }
        return inner_->write(report);
    }
    ReadResult read(Report &report, std::chrono::milliseconds timeout) override { return inner_->read(report, timeout); }
    void discardPending() override { inner_->discardPending(); }

private:
    // One write at the end of the file, whatever the other stations append
    // meanwhile.
    void appendAtomically(const std::string &line)
    {
#ifdef Q_OS_WIN
        HANDLE f = CreateFileA(file_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD put = 0;
        if (f == INVALID_HANDLE_VALUE || !WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &put, nullptr)
            || put != line.size())
            std::abort();
        CloseHandle(f);
#else
        const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::abort();
        ::close(fd);
#endif
    }

    std::unique_ptr<ReportLink> inner_;
    std::string file_;
};

class RecordingEnumerator : public HidEnumerator {
public:
    RecordingEnumerator(HidEnumerator &inner, std::string file) : inner_(inner), file_(std::move(file)) {}
    Result enumerate() override { return inner_.enumerate(); }
    std::unique_ptr<ReportLink> open(const std::string &path, std::string &error) override
    {
        std::unique_ptr<ReportLink> link = inner_.open(path, error);
        return link ? std::make_unique<SerialRecordingLink>(std::move(link), file_) : nullptr;
    }

private:
    HidEnumerator &inner_;
    std::string file_;
};

void killAt(const QByteArray &wanted, const char *point)
{
    if (wanted != point)
        return;
#ifdef Q_OS_WIN
    // The code QProcess::kill() leaves, which QProcess reports as a crash.
    TerminateProcess(GetCurrentProcess(), 0xf291);
#else
    ::kill(::getpid(), SIGKILL);
#endif
}

const QString FirstSerial = QStringLiteral("TM000000000000001");

std::unique_ptr<SerialAllocator> makeStore(const QString &dir, const QString &ledger)
{
    if (ledger.isEmpty()) {
        FileSerialStore::Options o;
        o.folder = dir;
        o.lockTimeout = std::chrono::seconds(30);
        o.station = QDir(dir).dirName();
        o.firstSerial = FirstSerial;
        return std::make_unique<FileSerialStore>(o);
    }
    PgSerialStore::Options o;
    o.conninfo = ledger;
    o.folder = dir;
    o.station = QDir(dir).dirName();
    o.statementTimeoutS = 60;
    o.firstSerial = FirstSerial;
    o.lockTimeout = std::chrono::seconds(30);
    return std::make_unique<PgSerialStore>(o);
}

int allocate(const QString &dir, int count, const QString &ledger, const QByteArray &killPoint, const QString &typed)
{
    std::unique_ptr<SerialAllocator> store = makeStore(dir, ledger);
    store->checkpoint = [&killPoint](const char *point) { killAt(killPoint, point); };
    for (int k = 0; k < count; ++k) {
        if (!typed.isEmpty()) {
            const SerialAllocator::Reservation r = store->reserve(typed, QString(), UnitAtHand{});
            if (r.outcome == SerialAllocator::Outcome::Refused)
                std::printf("refused: %s\n", qPrintable(r.before.join(QLatin1Char(' '))));
            else
                std::printf("%s %s\n", r.outcome == SerialAllocator::Outcome::Kept ? "kept" : "advanced",
                            qPrintable(r.serial));
            continue;
        }
        const SerialAllocator::Preview next = store->preview();
        const SerialAllocator::Reservation r = store->reserve(next.serial, next.serial, UnitAtHand{});
        if (r.outcome != SerialAllocator::Outcome::Advanced) {
            // UTF-8 whatever the console's code page, so no error text is lost.
            std::fprintf(stderr, "not reserved: %s\n", r.before.join(QLatin1Char(' ')).toUtf8().constData());
            return 1;
        }
        std::printf("%s\n", qPrintable(r.serial));
    }
    return 0;
}

int units(const QString &dir, int count, const QByteArray &killPoint, bool readSettings, const QString &ledger,
          const QString &typed)
{
    if (!QDir::setCurrent(dir))
        return 1;
    SimFixture f(TypePelmo, 26, /*production*/ true, false, /*plugged*/ false);
    f.settings.setValue(QStringLiteral("Production/FirstSerial"), FirstSerial);
    f.settings.setValue(QStringLiteral("Production/StationName"), QDir(dir).dirName());
    RecordingEnumerator hid(f.hid, QDir(dir).filePath(QStringLiteral("terminal serials.txt")).toStdString());
    f.link.setEnumerators(hid, f.volumes);
    Form1 &w = f.window();
    w.ReadSettingscheckBox->setChecked(readSettings);
    ProductionPage &page = *f.ctx.pages.production;
    page.ProductionDoItAutomaticallycheckBox->setChecked(typed.isEmpty());
    page.station().checkpoint = [&killPoint](const char *point) { killAt(killPoint, point); };
    if (!ledger.isEmpty())
        page.station().setAllocator(makeStore(dir, ledger));
    for (int k = 0; k < count; ++k) {
        f.terminal.serial = "TM000000000000000";
        f.terminal.plug();
        SimFixture::settle();
        if (!typed.isEmpty()) {
            page.ProductionSerialNumbertextBox->setText(typed);
            page.ProductionDoItbutton->click();
            std::printf("%s\n", qPrintable(f.status().join(QLatin1Char('|'))));
        } else if (f.terminal.serial == "TM000000000000000") {
            std::fprintf(stderr, "unit %d got no serial: %s\n", k, qPrintable(f.status().join(QLatin1Char('|'))));
            return 1;
        }
        f.terminal.unplug();
        SimFixture::settle();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QByteArray killPoint;
    QString ledger, typed;
    bool readSettings = true;
    for (int k = 4; k < args.size(); ++k) {
        if (args[k] == QLatin1String("--kill-at") && k + 1 < args.size())
            killPoint = args[++k].toUtf8();
        else if (args[k] == QLatin1String("--ledger") && k + 1 < args.size())
            ledger = args[++k];
        else if (args[k] == QLatin1String("--typed") && k + 1 < args.size())
            typed = args[++k];
        else if (args[k] == QLatin1String("--no-read-settings"))
            readSettings = false;
    }
    if (args.size() >= 4 && args[1] == QLatin1String("allocate"))
        return allocate(args[2], args[3].toInt(), ledger, killPoint, typed);
    if (args.size() >= 4 && args[1] == QLatin1String("units"))
        return units(args[2], args[3].toInt(), killPoint, readSettings, ledger, typed);
    std::fprintf(stderr, "usage: %s allocate|units DIR COUNT [--kill-at POINT] [--no-read-settings] [--ledger CONNINFO] "
                 "[--typed SERIAL]\n",
                 argv[0]);
    return 2;
}
