#include "SimFixture.h"

#include "app/ConnectDevicePage.h"
#include "config/DebugPage.h"
#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/SettingsPage.h"
#include "firmware/Maintenance.h"
#include "production/ProductionPage.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"
#include "terminal/LongOperation.h"
#include "terminal/StateColours.h"

#include <QAbstractSpinBox>
#include <QAction>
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
#include <QStatusBar>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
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
                    // One letter short on the Commands page: every letter of
                    // this caption has a use already.
                    const bool without = same.size() > 1 || b == f.ctx.pages.commands->RestoreDefaultSettings;
                    QVERIFY2(altKey(b->text()).isEmpty() == without, qPrintable(b->objectName()));
                    if (same.size() == 1)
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
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
