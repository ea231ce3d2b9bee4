#include "ImageFiles.h"
#include "SimFixture.h"

#include "app/ConnectDevicePage.h"
#include "app/FieldMarks.h"
#include "app/HelpMenu.h"
#include "app/PageStrip.h"
#include "app/ResultBanner.h"
#include "app/StatusArea.h"
#include "app/StatusGuide.h"
#include "config/ServerSettingsPage.h"
#include "config/DebugPage.h"
#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/SettingsPage.h"
#include "config/VeyraSettingsPage.h"
#include "firmware/BootloaderUpdatePage.h"
#include "firmware/Maintenance.h"
#include "production/ProductionPage.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"
#include "terminal/LongOperation.h"
#include "terminal/StateColours.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <functional>
#include <map>

using namespace ct;

namespace {

QString withoutAltKey(QString caption) { return caption.remove(QLatin1Char('&')); }

// The Alt key a caption gives its control; empty when it has none.
QString altKey(const QString &caption) { return QKeySequence::mnemonic(caption).toString(); }

void showWindow(QWidget &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// Each tab's rectangle lies inside the strip, none behind scroll arrows.
bool captionsInView(const QTabWidget *strip)
{
    const QTabBar *bar = strip->tabBar();
    for (int k = 0; k < bar->count(); ++k)
        if (!bar->rect().contains(bar->tabRect(k)))
            return false;
    return true;
}

// Calls `sample` whenever the event loop runs until it is destroyed: what
// the window shows while an operation blocks it.
struct Sampler {
    explicit Sampler(std::function<void()> sample)
    {
        QObject::connect(&timer, &QTimer::timeout, std::move(sample));
        timer.start(0);
    }
    QTimer timer;
};

// What the window looked like during an operation.
struct Looks {
    bool pagesEnabled = true;
    bool notice = false;
    bool busyCursor = false;
    int maximum = -1;
    QString text;
};

Looks looksOf(Form1 &w)
{
    Looks l;
    l.pagesEnabled = w.SettingstabControl->isEnabled();
    l.notice = !w.UnplugNoticelabel->isHidden();
    l.busyCursor = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
    if (!w.WaitProgressBar->isHidden()) {
        l.maximum = w.WaitProgressBar->maximum();
        l.text = w.WaitProgressBar->format();
    }
    return l;
}

// What the result banner shows: its line, its kind by the icon's colour
// pair, and the advice under it; empty when it is hidden.
struct Shown {
    QString line;
    QString advice;
    QColor background;
};
Shown bannerOf(Form1 &w)
{
    if (w.resultBanner->isHidden())
        return {};
    return {w.resultBanner->line(), w.resultBanner->adviceLabel->isHidden() ? QString() : w.resultBanner->adviceLabel->text(),
            w.resultBanner->palette().color(QPalette::Window)};
}
QColor background(Form1 &w, StateColour role) { return stateColours(role, w.palette()).background; }

// A firmware image with its companion in `folder`; `good`: the companion
// matches it.
QString firmwareImage(const QTemporaryDir &folder, bool good = true)
{
    const QByteArray image = images::randomBytes(5000, 7);
    return images::writeImage(folder, QStringLiteral("fw.bin"), image,
                              good ? images::crcText(image) : QByteArray("00000000\r\n"));
}

// Whether each control in the strip is enabled in itself.
std::map<QWidget *, bool> ownStates(Form1 &w)
{
    std::map<QWidget *, bool> states;
    for (QWidget *c : w.SettingstabControl->findChildren<QWidget *>())
        states[c] = c->isEnabledTo(w.SettingstabControl);
    return states;
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each page keeps being the strip's page; its controls sit in a scroll
    // area that fills it.
    void pagesScroll()
    {
        SimFixture f(TypeGPRS, 31, true);
        Form1 &w = f.window();
        const Pages &p = f.ctx.pages;
        QVERIFY(w.SettingstabControl->indexOf(p.errors) >= 0);
        for (QWidget *page : w.visiblePages()) {
            auto *scroll = page->findChild<QScrollArea *>(page->objectName() + QStringLiteral("Scroll"),
                                                          Qt::FindDirectChildrenOnly);
            QVERIFY2(scroll, qPrintable(page->objectName()));
            QCOMPARE(page->layout()->count(), 1);
            for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
                QVERIFY2(scroll->widget()->isAncestorOf(b), qPrintable(b->objectName()));
        }
    }

    // The window opens within the screen's free area, at least at the
    // designed size where the screen allows, and can be resized; the strip
    // goes to the left when the captions do not fit in a row and comes back
    // when they do.
    void sizeAndStrip()
    {
        SimFixture f(TypeGPRS, 31, true); // ten pages
        Form1 &w = f.window();
        showWindow(w);
        const QRect screen = w.screen()->availableGeometry();
        QVERIFY(screen.contains(w.frameGeometry()));
        QCOMPARE(w.minimumSize(), w.designedSize().expandedTo(w.layout()->totalMinimumSize()).boundedTo(screen.size()));
        QVERIFY(captionsInView(w.SettingstabControl));

        w.resize(w.minimumSize());
        QTRY_COMPARE(w.SettingstabControl->tabPosition(), QTabWidget::West);
        QVERIFY(captionsInView(w.SettingstabControl));
        w.resize(screen.width(), w.height());
        QTRY_COMPARE(w.SettingstabControl->tabPosition(), QTabWidget::North);
        QVERIFY(captionsInView(w.SettingstabControl));
        // Fewer pages fit in a row again.
        w.resize(w.minimumSize());
        QTRY_COMPARE(w.SettingstabControl->tabPosition(), QTabWidget::West);
        f.terminal.unplug();
        SimFixture::settle();
        QCOMPARE(SimFixture::pageNames(w), QStringList{"ConnectDevicetabPage"});
        QCOMPARE(w.SettingstabControl->tabPosition(), QTabWidget::North);
    }

    // Size and position live in a state file of their own: the settings
    // file, comments and all, is left alone. A size the screen cannot hold
    // is brought within it.
    void stateRemembered()
    {
        SimFixture f(TypeGPRS, 31);
        const QByteArray ini("; my own comment\n[Timeouts]\nReadMs=3000\n");
        QFile settingsFile(f.settings.fileName());
        QVERIFY(settingsFile.open(QIODevice::WriteOnly));
        settingsFile.write(ini);
        settingsFile.close();
        Form1 &w = f.window();
        showWindow(w);
        const QSize chosen = w.minimumSize() + QSize(40, 30);
        w.resize(chosen);
        QVERIFY(w.close());
        QVERIFY(QFile::exists(w.stateFileName()));
        QVERIFY(w.stateFileName() != f.settings.fileName());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        QCOMPARE(settingsFile.readAll(), ini);
        settingsFile.close();

        {
            Form1 again(f.ctx, nullptr);
            showWindow(again);
            QCOMPARE(again.size(), chosen);
        }

        QWidget huge;
        huge.setGeometry(0, 0, 5000, 4000);
        QSettings(w.stateFileName(), QSettings::IniFormat).setValue(QStringLiteral("Window/Geometry"), huge.saveGeometry());
        Form1 bounded(f.ctx, nullptr);
        showWindow(bounded);
        QVERIFY(bounded.screen()->availableGeometry().contains(bounded.frameGeometry()));
    }

    // Alt keys: every page caption, the status area's controls and each
    // button whose caption is unique on its page have one, none of them
    // shared with another control in view; the repeated "Read" and
    // "Write" have none.
    void altKeys_data()
    {
        QTest::addColumn<int>("type");
        for (const auto &[name, type] : {std::pair{"GPRS", TypeGPRS}, std::pair{"Pelmo", TypePelmo},
                                         std::pair{"Veyra Display", TypeVeyraDisplay}, std::pair{"LTE", TypeLTE},
                                         std::pair{"RuvTemp", TypeRuvTemp}, std::pair{"RuvtechGPRS", TypeRuvtechGPRS},
                                         std::pair{"Sarn v2", TypeSornv2}, std::pair{"bootloader", TypeBootloader}})
            QTest::newRow(name) << int(type);
        QTest::newRow("no terminal") << -1;
    }
    void altKeys()
    {
        QFETCH(int, type);
        SimFixture f(static_cast<std::uint8_t>(type < 0 ? int(TypeGPRS) : type), 33, /*production*/ true, false, type >= 0);
        Form1 &w = f.window();
        QStringList shared;
        const QTabBar *bar = w.SettingstabControl->tabBar();
        for (int k = 0; k < bar->count(); ++k) {
            QVERIFY2(!altKey(bar->tabText(k)).isEmpty(), qPrintable(bar->tabText(k)));
            shared << altKey(bar->tabText(k));
        }
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(w.ReadSettingscheckBox),
                                   static_cast<QAbstractButton *>(w.ClearStatus)}) {
            QVERIFY2(!altKey(b->text()).isEmpty(), qPrintable(b->objectName()));
            shared << altKey(b->text());
        }
        for (const QAction *menu : w.menuBar->actions())
            if (!altKey(menu->text()).isEmpty())
                shared << altKey(menu->text());
        QCOMPARE(QSet<QString>(shared.begin(), shared.end()).size(), shared.size());

        for (QWidget *page : w.visiblePages()) {
            QMap<QString, QList<QPushButton *>> byCaption;
            for (QPushButton *b : page->findChildren<QPushButton *>())
                byCaption[withoutAltKey(b->text())] << b;
            QStringList keys = shared;
            for (const QList<QPushButton *> &same : byCaption) {
                for (QPushButton *b : same) {
                    // Two letters short on the Commands page: every letter of
                    // these captions has a use already.
                    const bool without = same.size() > 1 || b == f.ctx.pages.commands->RestoreDefaultSettings
                                         || b == f.ctx.pages.commands->ReadVersion_btn;
                    QVERIFY2(altKey(b->text()).isEmpty() == without, qPrintable(b->objectName()));
                    if (same.size() == 1 && !without)
                        keys << altKey(b->text());
                }
            }
            QVERIFY2(QSet<QString>(keys.begin(), keys.end()).size() == keys.size(),
                     qPrintable(page->objectName() + QStringLiteral(": ") + keys.join(QLatin1Char(' '))));
        }
    }

    // An Alt key switches the page; with the pages out of use during the
    // firmware watch, the same key reaches "Stop waiting".
    void altKeysWork()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        f.ctx.waitHook = nullptr;
        showWindow(w);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_B, Qt::AltModifier);
        QCOMPARE(w.SettingstabControl->currentWidget(), static_cast<QWidget *>(f.ctx.pages.debug));
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(w.SettingstabControl->currentWidget(), static_cast<QWidget *>(f.ctx.pages.settings));
        QTest::keyClick(&w, Qt::Key_B, Qt::AltModifier);

        bool stopped = false;
        {
            LongOperation op(f.ctx);
            op.offerStop([&] {
                stopped = true;
                f.ctx.endWait();
            });
            QTimer::singleShot(0, &w, [&w] { QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier); });
            f.ctx.wait(10000);
        }
        QVERIFY(stopped);
        QCOMPARE(w.SettingstabControl->currentWidget(), static_cast<QWidget *>(f.ctx.pages.debug));
    }

    // During a wait a click is refused and the status bar says why; the
    // window cannot be closed; "Stop waiting" takes its click.
    void waitRefusesInputButStop()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        f.ctx.waitHook = nullptr;
        showWindow(w);
        QVERIFY(w.StatusBar->currentMessage().isEmpty());
        bool stopped = false;
        bool closedDuringWait = true;
        {
            LongOperation op(f.ctx);
            op.offerStop([&] {
                stopped = true;
                f.ctx.endWait();
            });
            QTimer::singleShot(0, &w, [&] {
                QTest::mouseClick(w.StatusWindow->viewport(), Qt::LeftButton);
                w.close();
                closedDuringWait = !w.isVisible();
                QTest::mouseClick(w.StopWaitingbutton, Qt::LeftButton);
            });
            f.ctx.wait(10000);
        }
        QVERIFY(stopped);
        QVERIFY(!closedDuringWait);
        QCOMPARE(w.StatusBar->currentMessage(), TerminalContext::InputRefusedText);
        QVERIFY(!w.StatusBar->isHidden());
        QVERIFY(w.StopWaitingbutton->isHidden());
    }

    // A key press that came during the last step of an operation does not
    // press a button once the operation is over.
    void inputDuringTheLastStepIsRefused()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        QPushButton *button = w.ConnectWriteSettings_btn;
        QVERIFY(button->isEnabled());
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        {
            LongOperation op(f.ctx);
            QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
            QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
        }
        QVERIFY(button->isEnabled());
        SimFixture::settle();
        QCOMPARE(clicks.count(), 0);
    }

    // The read-all on attach and "Write all settings" show their steps and
    // an estimate of the time left, with the pages out of use; afterwards
    // every control is as it was.
    void readAllAndWriteAllShowProgress()
    {
        SimFixture f(TypeVeyraDisplay, 31);
        QList<Looks> seen;
        Form1 *w = nullptr;
        {
            // The window is still being built: found among the top-level
            // widgets.
            Sampler sampler([&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *form = qobject_cast<Form1 *>(top))
                        seen << looksOf(*form);
            });
            w = &f.window();
        }
        auto check = [&seen](int steps) {
            QVERIFY(!seen.isEmpty());
            for (const Looks &l : seen) {
                QVERIFY(!l.pagesEnabled);
                QVERIFY(l.notice);
                QVERIFY(l.busyCursor);
                QVERIFY(l.maximum >= 0);
            }
            QCOMPARE(seen.constLast().maximum, steps);
            QVERIFY2(seen.constLast().text.startsWith(QStringLiteral("About ")), qPrintable(seen.constLast().text));
        };
        // The version, then the clock, the serial, the server, mobile data,
        // the password, two phone lists, two parameter sets, eleven
        // messages, errors and debug.
        check(23);
        QCOMPARE(looksOf(*w).maximum, -1);
        QVERIFY(looksOf(*w).pagesEnabled);
        QVERIFY(!QGuiApplication::overrideCursor());

        f.ctx.pages.commands->RestoreDefaultSettings->setEnabled(false);
        const std::map<QWidget *, bool> before = ownStates(*w);
        seen.clear();
        {
            Sampler sampler([&] { seen << looksOf(*w); });
            w->ConnectWriteSettings_btn->click();
        }
        // The clock, the server, mobile data, the password, two phone
        // lists, two parameter sets, eleven messages, errors and debug.
        check(21);
        QVERIFY(ownStates(*w) == before);
        QVERIFY(w->SettingstabControl->isEnabled());
        QVERIFY(w->ConnectWriteSettings_btn->isEnabled());
        QVERIFY(w->UnplugNoticelabel->isHidden());
    }

    // A format counts down to the limit it has: an upper bound.
    void formatShowsItsLimit()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        f.terminal.maintenanceState.formatMs = 20000;
        f.ctx.ClearStatus();
        QList<Looks> seen;
        {
            Sampler sampler([&] { seen << looksOf(w); });
            QObject other;
            f.ctx.pages.maintenance->Format_FS_button_Click(&other);
        }
        QVERIFY(seen.size() > 1);
        QCOMPARE(seen.constFirst().text, timeLeftText(61000, true));
        for (const Looks &l : seen) {
            QVERIFY(!l.pagesEnabled);
            QCOMPARE(l.maximum, 1000);
            QVERIFY2(l.text.startsWith(QStringLiteral("At most ")), qPrintable(l.text));
        }
        QCOMPARE(f.status().constFirst(), QStringLiteral("Format successfull."));
        QVERIFY(w.StatusWindow->item(0)->font().bold());
        QVERIFY(!w.StatusWindow->item(1)->font().bold());
    }

    // The guide quotes where the bar starts for a firmware update and a
    // format with the shipped time-outs: the same texts as the bar.
    void guideTimeFiguresMatchTheBar()
    {
        QFile file(QStringLiteral(":/configtool/user-guide.md"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString guide = QString::fromUtf8(file.readAll()).simplified();
        QTemporaryDir work;
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        Maintenance &m = *f.ctx.pages.maintenance;
        m.confirmFormat = [] { return true; };
        m.chooseImageFile = [&work] { return firmwareImage(work); };
        auto firstLimit = [&w](QPushButton *button) {
            QString first;
            {
                Sampler sampler([&] {
                    if (const QString text = looksOf(w).text; first.isEmpty() && text.startsWith(QLatin1String("At")))
                        first = text;
                });
                button->click();
            }
            return first;
        };
        const QString firmware = firstLimit(f.ctx.pages.commands->Write_FW_button);
        SimFixture::settle();
        const QString format = firstLimit(f.ctx.pages.commands->Format_FS_button);
        QVERIFY2(guide.contains(QStringLiteral("a firmware update starts at \"%1\"").arg(firmware)), qPrintable(firmware));
        QVERIFY2(guide.contains(QStringLiteral("a format at \"%1\"").arg(format)), qPrintable(format));
    }

    void timeLeft_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << true << "At most 0 s left";
        QTest::newRow("part of a second") << qint64(1) << true << "At most 1 s left";
        QTest::newRow("seconds") << qint64(59000) << false << "About 59 s left";
        QTest::newRow("a minute") << qint64(60000) << true << "At most 1 min 0 s left";
        QTest::newRow("minutes") << qint64(407500) << true << "At most 6 min 48 s left";
        QTest::newRow("past the limit") << qint64(-5000) << true << "At most 0 s left";
    }
    void timeLeft()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, bound);
        QTEST(timeLeftText(ms, bound), "text");
    }

    // The newest line stays in view, also when the progress bar takes
    // room from the list; a verdict is bold.
    void newestLineInView()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        showWindow(w);
        w.resize(w.minimumSize());
        QListWidget *list = w.StatusWindow;
        auto lastInView = [list] {
            QCoreApplication::processEvents();
            const QRect last = list->visualItemRect(list->item(list->count() - 1));
            return list->viewport()->rect().contains(last);
        };
        for (int k = 0; k < 40; ++k)
            f.ctx.AddStatus(QStringLiteral("line %1").arg(k));
        QVERIFY(lastInView());
        {
            LongOperation op(f.ctx);
            op.setSteps(1, 3);
            QVERIFY(lastInView());
            f.ctx.AddVerdict("FW Changed.");
            QVERIFY(lastInView());
        }
        QVERIFY(lastInView());
        QVERIFY(list->item(list->count() - 1)->font().bold());
        QVERIFY(!list->item(list->count() - 2)->font().bold());
    }

    // Tab stops at the Show/Hide toggles, right after their fields.
    void tabReachesToggles()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        GprsSettingsPage &g = *f.ctx.pages.gprs;
        w.SettingstabControl->setCurrentWidget(&g);
        showWindow(w);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (const auto &[field, toggle] : {std::pair{g.PINtextBox, g.PINRevealbutton},
                                            std::pair{g.PasswordtextBox, g.PasswordRevealbutton}}) {
            field->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
            QTest::keyClick(field, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(toggle));
            QTest::keyClick(toggle, Qt::Key_Space);
            QCOMPARE(field->echoMode(), QLineEdit::Normal);
        }
    }

    // Every field, list and box has a name for a screen reader: its label,
    // or a name of its own where nothing on screen names it.
    void accessibleNames()
    {
        SimFixture f(TypeVeyraDisplay, 31, true);
        Form1 &w = f.window();
        QSet<QWidget *> labelled;
        for (QLabel *l : w.findChildren<QLabel *>())
            if (l->buddy())
                labelled << l->buddy();
        QStringList unnamed;
        for (QWidget *c : w.findChildren<QWidget *>()) {
            const bool input = qobject_cast<QLineEdit *>(c) || qobject_cast<QTextEdit *>(c)
                               || qobject_cast<QPlainTextEdit *>(c) || qobject_cast<QComboBox *>(c)
                               || qobject_cast<QAbstractSpinBox *>(c) || qobject_cast<QListWidget *>(c)
                               || qobject_cast<QProgressBar *>(c);
            if (!input || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_"))
                || qobject_cast<QComboBox *>(c->parentWidget()) || qobject_cast<QAbstractSpinBox *>(c->parentWidget()))
                continue;
            if (c->accessibleName().isEmpty() && !labelled.contains(c))
                unnamed << c->objectName();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(' '))));
        QCOMPARE(f.ctx.pages.production->SIMSerialNumbertextBox->accessibleName(),
                 QStringLiteral("SIM card number (ICCID)"));
    }

    // The first screen's instruction is read-only, not disabled, so that it
    // is drawn in the palette's text colour; the check box of the two-line
    // caption sits level with its first line.
    void firstScreen()
    {
        SimFixture f(TypeGPRS, 31, false, false, /*plugged*/ false);
        Form1 &w = f.window();
        QPlainTextEdit *text = f.ctx.pages.connect->textBox1;
        QVERIFY(text->isEnabled());
        QVERIFY(text->isReadOnly());
        for (const QPalette &p : {lightPalette(), darkPalette()})
            QVERIFY(contrastRatio(p.color(QPalette::Active, QPalette::Text), p.color(QPalette::Active, QPalette::Base))
                    >= 4.5);

        QCheckBox *box = w.ReadSettingscheckBox;
        QCOMPARE(withoutAltKey(box->text()), QStringLiteral("Read settings when device connected\n"));
        showWindow(w);
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QRect caption = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const int line = box->fontMetrics().lineSpacing();
        const int firstLineTop = caption.center().y() - line; // two lines, centred
        QVERIFY2(indicator.center().y() >= firstLineTop && indicator.center().y() < firstLineTop + line,
                 qPrintable(QStringLiteral("box middle %1, first line %2 to %3")
                                .arg(indicator.center().y())
                                .arg(firstLineTop)
                                .arg(firstLineTop + line)));
    }

    // "[Window] Palette": the colours that carry meaning follow the palette
    // and stay readable on it; the state behind them does not change.
    void paletteChoice()
    {
        QVERIFY(!applyPaletteChoice(QStringLiteral("blue")));
        QVERIFY(applyPaletteChoice(QStringLiteral("system")));
        SimFixture f(TypeGPRS, 31, true);
        f.window();
        ErrorsPage &e = *f.ctx.pages.errors;
        ProductionPage &p = *f.ctx.pages.production;
        e.ErrorAPNcheckBox->setChecked(true);
        p.setSerialRed(true);
        p.setSimVerdict(SimVerdict::Factory);
        for (const QString &choice : {QStringLiteral("dark"), QStringLiteral("light")}) {
            QVERIFY(applyPaletteChoice(choice));
            QCOMPARE(isDarkPalette(QApplication::palette()), choice == QLatin1String("dark"));
            const ColourPair error = stateColours(StateColour::ErrorCaption, e.palette());
            QCOMPARE(e.ErrorAPNcheckBox->palette().color(QPalette::WindowText), error.foreground);
            QVERIFY(contrastRatio(error.foreground, e.palette().color(QPalette::Window)) >= 4.5);
            const ColourPair factory = stateColours(StateColour::SimFactory, p.palette());
            QCOMPARE(p.simBackground(), factory.background);
            QCOMPARE(p.simForeground(), factory.foreground);
            QCOMPARE(p.serialForeground(), stateColours(StateColour::SerialAlert, p.palette()).foreground);
            QVERIFY(p.serialIsRed());
            QCOMPARE(p.simVerdict(), SimVerdict::Factory);
        }
        p.setSerialRed(false);
        QCOMPARE(p.serialForeground(), p.palette().color(QPalette::Text));
    }

    // Every long operation ends with its verdict in the banner: the line
    // itself in the colours of its kind, and for a failure the guide's
    // first words on what to do next.
    void bannerAfterEachOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind"); // Verdict::Kind
        const int ok = int(Verdict::Kind::Success);
        const int failed = int(Verdict::Kind::Failure);
        QTest::newRow("read on attach") << "attach" << "All settings read." << ok;
        QTest::newRow("read on attach, no answer") << "attach mute"
                                                    << "Version Read ERROR. Probably in bootloader mode." << failed;
        QTest::newRow("write all") << "write all" << "All settings written." << ok;
        QTest::newRow("write all, no answer") << "write all mute" << "Time Write error." << failed;
        QTest::newRow("firmware") << "firmware" << "FW Changed." << ok;
        QTest::newRow("firmware refused") << "firmware bad crc" << images::Mismatch << failed;
        QTest::newRow("bootloader") << "bootloader" << "BOOTLOADER UPDATED." << ok;
        QTest::newRow("bootloader refused") << "bootloader v32" << "ERROR: Bootloader update not supported."
                                            << failed;
        QTest::newRow("format") << "format" << "Format successfull." << ok;
        QTest::newRow("format error") << "format error" << "Format Error : 3" << failed;
        QTest::newRow("factory step") << "factory step" << "Step \"GPRS\" done for TM000000000000123." << ok;
        QTest::newRow("factory step, not listed")
            << "factory step no serial" << "Serial NOT saved to file: the production field is empty." << failed;
    }
    void bannerAfterEachOperation()
    {
        QFETCH(QString, operation);
        QFETCH(QString, line);
        QFETCH(int, kind);
        QTemporaryDir work;
        const QString original = QDir::currentPath();
        QDir::setCurrent(work.path()); // the factory's list files
        const bool production = operation.startsWith(QLatin1String("factory"));
        SimFixture f(TypeGPRS, operation == QLatin1String("bootloader v32") ? 32 : 33, production);
        f.terminal.serial = "TM000000000000123";
        f.terminal.faults.noAnswer = operation == QLatin1String("attach mute");
        Form1 &w = f.window();
        Maintenance &m = *f.ctx.pages.maintenance;
        m.chooseImageFile = [&work, operation] { return firmwareImage(work, operation != QLatin1String("firmware bad crc")); };
        m.confirmFormat = [] { return true; };
        if (operation == QLatin1String("write all") || operation == QLatin1String("write all mute")) {
            f.terminal.faults.noAnswer = operation.endsWith(QLatin1String("mute"));
            w.ConnectWriteSettings_btn->click();
        } else if (operation.startsWith(QLatin1String("firmware"))) {
            f.ctx.pages.commands->Write_FW_button->click();
        } else if (operation == QLatin1String("bootloader") || operation == QLatin1String("bootloader v32")) {
            m.chooseImageFile = [&work] {
                const QByteArray image = images::randomBytes(3000, 4);
                return images::writeImage(work, QStringLiteral("NewBootloader.bin"), image, images::crcText(image));
            };
            f.ctx.pages.bootloader->UpdateBootloaderbutton->click();
        } else if (operation.startsWith(QLatin1String("format"))) {
            f.terminal.maintenanceState.formatResult = operation.endsWith(QLatin1String("error")) ? 3 : 0;
            f.ctx.pages.commands->Format_FS_button->click();
        } else if (production) {
            ProductionPage &p = *f.ctx.pages.production;
            p.CheckICCIDonlinecheckBox->setChecked(false);
            p.GPRSPrintSerialNumbercheckBox->setChecked(false);
            if (operation.endsWith(QLatin1String("no serial")))
                p.ProductionSerialNumbertextBox->clear();
            p.ProductionDoItbutton->click();
        }
        QDir::setCurrent(original);
        const Shown shown = bannerOf(w);
        QCOMPARE(shown.line, line);
        const StateColour role = kind == int(Verdict::Kind::Success) ? StateColour::VerdictSuccess : StateColour::VerdictFailure;
        QCOMPARE(shown.background, background(w, role));
        QCOMPARE(w.resultBanner->verdictLabel->font().bold(), true);
        QCOMPARE(shown.advice.isEmpty(), kind == int(Verdict::Kind::Success));
        if (!shown.advice.isEmpty())
            QCOMPARE(shown.advice, guideAdvice(line));
        // In view, between the pages and the status area.
        showWindow(w);
        auto place = [&w](QWidget *c) { return QRect(c->mapTo(&w, QPoint()), c->size()); };
        const QRect banner = place(w.resultBanner);
        QVERIFY(place(w.SettingstabControl).bottom() < banner.top());
        QVERIFY(banner.bottom() < place(w.groupBox6).top());
        QVERIFY(w.rect().contains(banner));
    }

    // The verdict of a firmware update stays through the fresh attach that
    // follows it, whose choice of front page still holds; the operator's
    // next operation takes it away.
    void bannerThroughTheFreshAttach()
    {
        QTemporaryDir work;
        SimFixture f(TypeGPRS, 31);
        f.terminal.settingsState.errorWord = 1u << 13; // "14 - APN Error": the Errors page comes to the front
        Form1 &w = f.window();
        QCOMPARE(w.SettingstabControl->currentWidget(), static_cast<QWidget *>(f.ctx.pages.errors));
        w.SettingstabControl->setCurrentWidget(f.ctx.pages.commands);
        f.ctx.pages.maintenance->chooseImageFile = [&work] { return firmwareImage(work); };
        f.ctx.pages.commands->Write_FW_button->click();
        QCOMPARE(bannerOf(w).line, QStringLiteral("FW Changed."));
        SimFixture::settle();
        QVERIFY(f.status().contains(QStringLiteral("Connected to device.")));
        QCOMPARE(f.ctx.version, 32u);
        QCOMPARE(bannerOf(w).line, QStringLiteral("FW Changed."));
        QCOMPARE(w.SettingstabControl->currentWidget(), static_cast<QWidget *>(f.ctx.pages.errors));
        // Plugged in again: still there.
        f.terminal.unplug();
        SimFixture::settle();
        f.terminal.plug();
        SimFixture::settle();
        QCOMPARE(bannerOf(w).line, QStringLiteral("FW Changed."));
        f.ctx.pages.settings->GetSettings_btn->click();
        QVERIFY(w.resultBanner->isHidden());
    }

    // Esc or the close button take the banner away; the next long operation
    // takes it away while it runs and puts its own verdict there.
    void bannerClosedAndReplaced()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        showWindow(w);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(bannerOf(w).line, QStringLiteral("All settings read."));
        QTest::keyClick(w.SettingstabControl->currentWidget(), Qt::Key_Escape);
        QVERIFY(w.resultBanner->isHidden());
        // Esc is the focused control's again.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.resultBanner->isHidden());

        f.ctx.pages.maintenance->confirmFormat = [] { return true; };
        f.terminal.maintenanceState.formatResult = 2;
        f.ctx.pages.commands->Format_FS_button->click();
        QCOMPARE(bannerOf(w).line, QStringLiteral("Format Error : 2"));
        QVERIFY(!w.resultBanner->isHidden());
        QTest::mouseClick(w.resultBanner->closeButton, Qt::LeftButton);
        QVERIFY(w.resultBanner->isHidden());

        f.ctx.pages.commands->Format_FS_button->click();
        QStringList duringWrite;
        {
            Sampler sampler([&] { duringWrite << bannerOf(w).line; });
            w.ConnectWriteSettings_btn->click();
        }
        QVERIFY(duringWrite.contains(QString()));
        QVERIFY(!duringWrite.contains(QStringLiteral("Format Error : 2")));
        QCOMPARE(bannerOf(w).line, QStringLiteral("All settings written."));
    }

    // Screen readers hear each verdict: the banner is named by it and says
    // so as an alert.
    void bannerSpoken()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        QStringList alerts;
        w.resultBanner->announce = [&alerts](QAccessibleEvent &event) {
            if (event.type() == QAccessible::Alert)
                alerts << static_cast<QWidget *>(event.object())->accessibleName();
        };
        f.terminal.faults.noAnswer = true;
        w.ConnectWriteSettings_btn->click();
        QCOMPARE(alerts.size(), 1);
        const QString line = QStringLiteral("Time Write error.");
        QVERIFY2(alerts.constFirst().startsWith(line + QStringLiteral(" (and ")), qPrintable(alerts.constFirst()));
        QVERIFY2(alerts.constFirst().endsWith(guideAdvice(line)), qPrintable(alerts.constFirst()));
        QCOMPARE(w.resultBanner->accessibleName(), alerts.constFirst());
    }

    // The status area takes the room the operator gives it with the
    // splitter, and gets it again at the next start.
    void splitterRemembered()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        showWindow(w);
        const int listBefore = w.StatusWindow->height();
        QList<int> sizes = w.statusSplitter->sizes();
        QCOMPARE(sizes.size(), 2);
        const int total = sizes[0] + sizes[1];
        w.statusSplitter->setSizes({total / 2, total - total / 2});
        QCoreApplication::processEvents();
        QVERIFY2(w.StatusWindow->height() > listBefore + 50,
                 qPrintable(QStringLiteral("%1 -> %2").arg(listBefore).arg(w.StatusWindow->height())));
        sizes = w.statusSplitter->sizes();
        const QSize size = w.size();
        QVERIFY(w.close());
        Form1 again(f.ctx, nullptr);
        showWindow(again);
        QCOMPARE(again.size(), size);
        QCOMPARE(again.statusSplitter->sizes(), sizes);
    }

    // A line the list is too narrow for shows whole in its tooltip; lines
    // are copied selected or all, and saved to a file.
    void statusLinesToolTipsAndCopy()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        showWindow(w);
        StatusList *list = w.StatusWindow;
        f.ctx.ClearStatus();
        const QString longLine = QStringLiteral("Configuration loaded from %1 (25 fields); nothing is written before "
                                                "\"Write all settings\".")
                                     .arg(QString(200, QLatin1Char('x')));
        f.ctx.AddStatus("Connected to device.");
        f.ctx.AddStatus(longLine);
        f.ctx.AddStatus("Settings Read.");
        // Each new line is the one selection, not one more.
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(2)});
        QCOMPARE(list->toolTipFor(list->item(1)), longLine);
        QCOMPARE(list->toolTipFor(list->item(0)), QString());
        QHelpEvent help(QEvent::ToolTip, list->visualItemRect(list->item(1)).center(),
                        list->viewport()->mapToGlobal(list->visualItemRect(list->item(1)).center()));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), longLine);

        list->clearSelection();
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        list->setFocus();
        QTest::keySequence(list, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Connected to device.\nSettings Read.\n"));
        list->copyAllAction->trigger();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Connected to device.\n%1\nSettings Read.\n").arg(longLine));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("status.txt"));
        list->chooseSaveFile = [path] { return path; };
        list->saveAction->trigger();
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), QStringLiteral("Connected to device.\n%1\nSettings Read.\n").arg(longLine));
        QCOMPARE(f.status().constLast(), QStringLiteral("Status saved to %1.").arg(QDir::toNativeSeparators(path)));
        list->chooseSaveFile = [&folder] { return folder.path(); }; // a folder, not a file
        list->saveAction->trigger();
        QVERIFY2(f.status().constLast().startsWith(QStringLiteral("Status NOT saved to %1: ").arg(folder.path())),
                 qPrintable(f.status().constLast()));
    }

    // Alt with a page's key takes the keyboard to the page's first control.
    void altKeyFocusesThePage()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        showWindow(w);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const std::pair<Qt::Key, QWidget *> pages[] = {{Qt::Key_B, f.ctx.pages.debug},
                                                       {Qt::Key_I, f.ctx.pages.server},
                                                       {Qt::Key_M, f.ctx.pages.commands}};
        for (const auto &[key, page] : pages) {
            QTest::keyClick(&w, key, Qt::AltModifier);
            QCOMPARE(w.SettingstabControl->currentWidget(), page);
            QWidget *first = PageStrip::firstControl(page);
            QVERIFY(first);
            QTRY_COMPARE(QApplication::focusWidget(), first);
        }
        QCOMPARE(PageStrip::firstControl(f.ctx.pages.debug), static_cast<QWidget *>(f.ctx.pages.debug->DebugcheckedListBox));
        QCOMPARE(PageStrip::firstControl(f.ctx.pages.server),
                 static_cast<QWidget *>(f.ctx.pages.server->ServerAddresstextBox));
    }

    // One rule per kind of field: a text that breaks it is outlined in the
    // error colour with the reason as it is typed, and a write that includes
    // it says why and sends nothing of itself.
    void fieldRulesBeforeWriting_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("field");  // the text box
        QTest::addColumn<QString>("button"); // the write that includes it
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refused"); // the status line; empty: written
        const int gprs = TypeGPRS;
        const int display = TypeVeyraDisplay;
        const QString port = "ServerPorttextBox";
        const QString address = "ServerAddresstextBox";
        const QString server = "WriteServerSettingsbutton";
        const QString all = "ConnectWriteSettings_btn";
        const QString apn = "APNtextBox";
        const QString mobile = "WriteGPRSSettingsbutton";
        const QString phone = "User2textBox";
        const QString phones = "WriteUserbutton";
        QTest::newRow("port") << gprs << port << server << "4041" << "";
        QTest::newRow("port with letters")
            << gprs << port << server << "abc" << "Port not written: a port is a number from 1 to 65535, not \"abc\".";
        QTest::newRow("port 0") << gprs << port << server << "0"
                                << "Port not written: a port is a number from 1 to 65535, not \"0\".";
        QTest::newRow("port too high") << gprs << port << server << "65536"
                                       << "Port not written: a port is a number from 1 to 65535, not \"65536\".";
        QTest::newRow("port with letters, write all")
            << gprs << port << all << "40a" << "Port not written: a port is a number from 1 to 65535, not \"40a\".";
        QTest::newRow("host name") << gprs << address << server << "rdu.example.net" << "";
        QTest::newRow("international host name") << gprs << address << server << "b\u00fccher.example" << "";
        QTest::newRow("IPv4") << gprs << address << server << "192.168.1.20" << "";
        QTest::newRow("IPv6") << gprs << address << server << "2001:db8::1" << "";
        const QString notAnAddress = "Address not written: \"%1\" is neither a host name, an IPv4 address like "
                                     "10.0.0.1 nor an IPv6 address.";
        QTest::newRow("address all digits") << gprs << address << server << "4041" << notAnAddress.arg("4041");
        QTest::newRow("address with a blank")
            << gprs << address << server << "rdu example" << notAnAddress.arg("rdu example");
        QTest::newRow("address all digits, write all") << gprs << address << all << "4041" << notAnAddress.arg("4041");
        QTest::newRow("no address") << gprs << address << server << ""
                                    << "Address not written: the server address is empty.";
        QTest::newRow("APN") << gprs << apn << mobile << "internet.vodafone.ro" << "";
        QTest::newRow("network's APN") << gprs << apn << mobile << "" << "";
        QTest::newRow("APN with a blank")
            << gprs << apn << mobile << "my apn"
            << "APN not written: an APN is letters, digits, \"-\" and \"_\" in labels joined by dots, not \"my apn\".";
        QTest::newRow("phone") << display << phone << phones << "+40700111222" << "";
        QTest::newRow("unused phone slot") << display << phone << phones << "" << "";
        QTest::newRow("phone with a blank")
            << display << phone << phones << "0700 111"
            << "User2 not written: a phone number is digits with an optional + in front, not \"0700 111\".";
    }
    void fieldRulesBeforeWriting()
    {
        QFETCH(int, type);
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QString, value);
        QFETCH(QString, refused);
        SimFixture f(static_cast<std::uint8_t>(type), type == TypeVeyraDisplay ? 25 : 31);
        Form1 &w = f.window();
        auto *edit = w.findChild<QLineEdit *>(field);
        auto *write = w.findChild<QPushButton *>(button);
        QVERIFY(edit && write);
        QVERIFY(write->isEnabled());
        QVERIFY(w.fieldMarks->refusalShown(edit).isEmpty()); // as read
        edit->setText(value);
        const QString why = w.fieldMarks->refusalShown(edit);
        QCOMPARE(why.isEmpty(), refused.isEmpty());
        const QString error = stateColours(StateColour::FieldRefused, edit->palette()).foreground.name();
        QCOMPARE(edit->styleSheet().contains(error), !refused.isEmpty());
        if (!refused.isEmpty()) {
            QVERIFY2(refused.contains(edit->toolTip().mid(1)), qPrintable(edit->toolTip()));
            QCOMPARE(edit->toolTip().at(0), edit->toolTip().at(0).toUpper());
        }
        const std::size_t before = f.terminal.requests.size();
        write->click();
        if (refused.isEmpty()) {
            QVERIFY(f.terminal.requests.size() > before);
            for (const QString &line : f.status())
                QVERIFY2(!line.contains(QLatin1String(" not written: ")), qPrintable(line));
        } else {
            QCOMPARE(f.terminal.requests.size(), before);
            QVERIFY2(f.status().contains(refused), qPrintable(f.status().join('\n')));
        }
        // Put right, the outline goes.
        edit->setText(field == QLatin1String("ServerPorttextBox") ? QStringLiteral("4040") : QStringLiteral("1"));
        if (field != QLatin1String("ServerAddresstextBox") && field != QLatin1String("APNtextBox"))
            QVERIFY(w.fieldMarks->refusalShown(edit).isEmpty());
    }

    // What a terminal sent is shown and written back as it came, even when
    // a person could not type it.
    void readValuesShownAsRead()
    {
        SimFixture f(TypeGPRS, 31);
        f.terminal.parameterState.serverAddress = "4041";
        f.terminal.parameterState.serverPort = "abc";
        Form1 &w = f.window();
        QLineEdit *address = f.ctx.pages.server->ServerAddresstextBox;
        QLineEdit *port = f.ctx.pages.server->ServerPorttextBox;
        QCOMPARE(address->text(), QStringLiteral("4041"));
        QCOMPARE(port->text(), QStringLiteral("abc"));
        QVERIFY(w.fieldMarks->refusalShown(address).isEmpty());
        QVERIFY(w.fieldMarks->refusalShown(port).isEmpty());
        f.terminal.parameterState.serverAddress.clear();
        f.ctx.pages.server->WriteServerSettingsbutton->click();
        QCOMPARE(f.status().constLast(), QStringLiteral("Server Settings Written."));
        QCOMPARE(f.terminal.parameterState.serverAddress, std::string("4041"));
        // Changed by hand, the rule holds again.
        port->setText(QStringLiteral("abd"));
        QVERIFY(!w.fieldMarks->refusalShown(port).isEmpty());
        port->setText(QStringLiteral("abc"));
        QVERIFY(w.fieldMarks->refusalShown(port).isEmpty());
    }

    // "Help": the guide as built beside the program, opened by the desktop;
    // "About" names the versions.
    void helpMenu()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        QStringList menus;
        for (const QAction *a : w.menuBar->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"&Configuration", "&Help"}));
        QList<QUrl> opened;
        QStringList told;
        w.helpMenu->openUrl = [&opened](const QUrl &url) {
            opened << url;
            return true;
        };
        w.helpMenu->inform = [&told](const QString &, const QString &text) { told << text; };
        w.helpMenu->guideAction->trigger();
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened[0].isLocalFile());
        QVERIFY2(opened[0].toLocalFile().endsWith(QLatin1String("/user-guide.html")), qPrintable(opened[0].toString()));
        QFile page(opened[0].toLocalFile());
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(page.readAll().contains("<h2 id=\"status-lines\">Status lines</h2>"));
        QVERIFY(told.isEmpty());
        w.helpMenu->openUrl = [](const QUrl &) { return false; };
        w.helpMenu->guideAction->trigger();
        QCOMPARE(told.size(), 1);
        QVERIFY(told[0].contains(QDir::toNativeSeparators(opened[0].toLocalFile())));

        w.helpMenu->aboutAction->trigger();
        const QString about = told.constLast();
        for (const QString &part : {QStringLiteral("configtool " CONFIGTOOL_VERSION), QStringLiteral("Expat"),
                                    QStringLiteral("Qt ") + QString::fromLatin1(qVersion()), QStringLiteral("hidapi 0."),
                                    QStringLiteral("libpq 1")})
            QVERIFY2(about.contains(part), qPrintable(part + QStringLiteral(" not in: ") + about));
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
