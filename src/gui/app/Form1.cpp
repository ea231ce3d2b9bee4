#include "app/Form1.h"

#include "app/ConfigurationActions.h"
#include "app/ConnectDevicePage.h"
#include "app/PageStrip.h"
#include "app/PagesView.h"
#include "app/FieldMarks.h"
#include "app/HelpMenu.h"
#include "app/ResultBanner.h"
#include "app/StatusArea.h"
#include "app/WindowProfile.h"
#include "config/DebugPage.h"
#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/MessagesPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "config/ValidStartPage.h"
#include "config/VeyraSettingsPage.h"
#include "device/Hotplug.h"
#include "firmware/BootloaderUpdatePage.h"
#include "firmware/Maintenance.h"
#include "production/ProductionPage.h"
#include "production/StationStrip.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"
#include "terminal/LogPage.h"
#include "terminal/LongOperation.h"
#include "terminal/Ui.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ct {

Form1::Form1(TerminalContext &ctx_, HotplugMonitor *hotplug, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(WindowProfile::DefaultTitle);

    SettingstabControl = new PageStrip(this);
    SettingstabControl->setObjectName(QStringLiteral("SettingstabControl"));
    Pages &p = ctx.pages;
    p.settings = new SettingsPage(ctx, SettingstabControl);
    p.veyraSettings = new VeyraSettingsPage(ctx, SettingstabControl);
    p.validStart = new ValidStartPage(ctx, SettingstabControl);
    p.messages = new MessagesPage(ctx, SettingstabControl);
    p.server = new ServerSettingsPage(ctx, SettingstabControl);
    p.gprs = new GprsSettingsPage(ctx, SettingstabControl);
    p.errors = new ErrorsPage(ctx, SettingstabControl);
    p.debug = new DebugPage(ctx, SettingstabControl);
    p.commands = new CommandsPage(ctx, SettingstabControl);
    p.connect = new ConnectDevicePage(SettingstabControl);
    p.production = new ProductionPage(ctx, SettingstabControl);
    p.bootloader = new BootloaderUpdatePage(ctx, SettingstabControl);
    p.log = new LogPage(ctx, SettingstabControl);
    p.maintenance = new Maintenance(ctx, this);
    profile_ = std::make_unique<WindowProfile>(ctx, *this, *SettingstabControl);
    profile_->showAllPages();

    auto *status = new StatusArea(ctx, this);
    groupBox6 = status;
    ReadSettingscheckBox = status->ReadSettingscheckBox;
    ClearStatus = status->ClearStatus;
    StatusWindow = status->StatusWindow;
    UnplugNoticelabel = status->UnplugNoticelabel;
    WaitProgressBar = status->WaitProgressBar;
    StopWaitingbutton = status->StopWaitingbutton;
    resultBanner = new ResultBanner(ctx, this);

    ConnectWriteSettings_btn = ui::button(this, "ConnectWriteSettings_btn", QStringLiteral("Write all settings"), false);
    profile_->setWriteAllButton(ConnectWriteSettings_btn);
    QFont bold = ConnectWriteSettings_btn->font();
    bold.setBold(true);
    bold.setPointSizeF(12);
    ConnectWriteSettings_btn->setFont(bold);
    ConnectWriteSettings_btn->setCursor(Qt::PointingHandCursor);

    // Shown while it has something to say: the room goes to the pages
    // otherwise.
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setVisible(false);
    connect(StatusBar, &QStatusBar::messageChanged, StatusBar,
            [bar = StatusBar](const QString &message) { bar->setVisible(!message.isEmpty()); });

    // The pages get most of the height, the status area a few lines; the
    // operator moves the line between them. The verdict of the last long
    // operation stays in view above the status area.
    statusSplitter = new QSplitter(Qt::Vertical, this);
    statusSplitter->setObjectName(QStringLiteral("StatusSplitter"));
    statusSplitter->setChildrenCollapsible(false);
    auto *below = new QWidget(statusSplitter);
    auto *belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->addWidget(resultBanner);
    belowLayout->addWidget(groupBox6, 1);
    statusSplitter->addWidget(SettingstabControl);
    statusSplitter->addWidget(below);
    statusSplitter->setStretchFactor(0, 3);
    statusSplitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    configurationActions = new ConfigurationActions(ctx, *this);
    configurationActions->addMenu(menuBar);
    helpMenu = new HelpMenu(this);
    helpMenu->addMenu(menuBar);
    layout->setMenuBar(menuBar);
    if (ctx.Production) {
        stationStrip = new StationStrip(ctx, p.production->station(), this);
        layout->addWidget(stationStrip);
    }
    layout->addWidget(statusSplitter, 1);
    layout->addWidget(ConnectWriteSettings_btn);
    layout->addWidget(StatusBar);

    ctx.onClick(ClearStatus, [this] { ClearStatus_Click(); });
    ctx.onClick(ConnectWriteSettings_btn, [this] { ConnectWriteSettings_btn_Click(); });

    TerminalContext::BusyParts busy;
    busy.controls = [this] {
        std::vector<QWidget *> controls{SettingstabControl, ReadSettingscheckBox, ClearStatus,
                                        ConnectWriteSettings_btn};
        if (QWidget *menu = this->layout()->menuBar())
            controls.push_back(menu);
        return controls;
    };
    busy.notice = UnplugNoticelabel;
    busy.stopButton = StopWaitingbutton;
    busy.statusBar = StatusBar;
    ctx.setBusyParts(std::move(busy));

    // Dense forms. The pages' own frames around their scroll areas stay
    // without margins.
    for (QLayout *l : findChildren<QLayout *>()) {
        if (l->objectName() == QLatin1String(ui::PageFrameName))
            continue;
        l->setContentsMargins(6, 4, 6, 4);
        l->setSpacing(4);
    }
    layout->setContentsMargins(6, 6, 6, 6);
    // The banner and the status area line up with the pages above them.
    belowLayout->setContentsMargins(0, 0, 0, 0);

    // Resizable, with the pages scrolling when the window is small; it
    // opens at the size it was designed with, or the size it had last time.
    updateMinimumSize();
    resize(designedSize());
    restoreWindowState();
    fitToScreen();

    // The pages show the model and give it what the operator edits.
    view_ = std::make_unique<PagesView>(ctx.pages);
    ctx.model.setView(view_.get());
    fieldMarks = new FieldMarks(ctx, *SettingstabControl);

    // Start-up.
    p.commands->RestoreDefaultSettings_Click();
    profile_->showPages({PageId::ConnectDevice});

    DeviceLink::Hooks hooks;
    hooks.attached = [this] { DeviceAttached(); };
    hooks.removed = [this] { DeviceRemoved(); };
    hooks.addStatus = [this](const std::string &line) { ctx.AddStatus(line); };
    hooks.clearStatus = [this] { ctx.ClearStatus(TerminalContext::Clear::OnItsOwn); };
    hooks.driveFound = [this](const std::string &path) {
        const QString text = QString::fromStdString(path); // a path: UTF-8, not the wire's 8-bit text
        ctx.pages.commands->Terminal_Drive_richTextBox->setPlainText(text);
        ctx.pages.bootloader->Terminal_Drive_richTextBox2->setPlainText(text);
    };
    ctx.link.setHooks(std::move(hooks));

    if (hotplug) {
        connect(hotplug, &HotplugMonitor::devicesChanged, this, &Form1::MyCallBackOnWM_DEVICECHANGE);
        connect(hotplug, &HotplugMonitor::volumesChanged, this, &Form1::VolumesChanged);
        connect(hotplug, &HotplugMonitor::interfaceRemoved, this,
                [this](const QByteArray &path) { ctx.link.interfaceRemoved(path.toStdString()); });
        connect(hotplug, &HotplugMonitor::interfaceAdded, this,
                [this](const QByteArray &path) { ctx.link.interfaceAdded(path.toStdString()); });
    }
    connect(&ctx, &TerminalContext::deviceSearchRequested, this, &Form1::MyCallBackOnWM_DEVICECHANGE);
    connect(&ctx, &TerminalContext::operationsFinished, this, [this] {
        // Device changes seen during an operation are handled once it ends.
        if (searchPending_ || rescanPending_)
            QTimer::singleShot(0, this, &Form1::runHeldBack);
    });

    runSearch();
}

Form1::~Form1()
{
    ctx.link.setHooks({});
    ctx.model.setView(nullptr);
}

QSize Form1::designedSize() const
{
    const QFontMetrics fm(font());
    return {434 * fm.averageCharWidth() / 6, 626 * fm.height() / 13};
}

QSize Form1::largestSize() const
{
    // The frame the window system adds is known once the window is shown;
    // until then the window alone must fit.
    const QRect frame = frameGeometry();
    return screen()->availableGeometry().size() - QSize(frame.width() - width(), frame.height() - height());
}

void Form1::updateMinimumSize()
{
    // What the controls need (the page strip on the left needs the height
    // of all its captions), at least the designed size, at most the screen.
    QSize least = designedSize();
    if (layout())
        least = least.expandedTo(layout()->totalMinimumSize());
    setMinimumSize(least.boundedTo(largestSize()));
}

bool Form1::event(QEvent *event)
{
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        updateMinimumSize();
    return done;
}

void Form1::fitToScreen()
{
    const QRect room = screen()->availableGeometry();
    const QSize most = largestSize();
    updateMinimumSize();
    resize(size().boundedTo(most));
    QRect placed = frameGeometry();
    placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() + 1 - placed.height())));
    move(placed.topLeft());
}

QString Form1::stateFileName() const
{
    return QFileInfo(ctx.settings.fileName()).absolutePath() + QStringLiteral("/window-state.ini");
}

void Form1::restoreWindowState()
{
    const QSettings state(stateFileName(), QSettings::IniFormat);
    const QByteArray geometry = state.value(QStringLiteral("Window/Geometry")).toByteArray();
    restored_ = !geometry.isEmpty() && restoreGeometry(geometry);
    // Put back once the window has its size: the splitter shares out the
    // height it has then.
    splitterState_ = state.value(QStringLiteral("Window/StatusSplitter")).toByteArray();
}

void Form1::saveWindowState() const
{
    QSettings state(stateFileName(), QSettings::IniFormat);
    state.setValue(QStringLiteral("Window/Geometry"), saveGeometry());
    state.setValue(QStringLiteral("Window/StatusSplitter"), statusSplitter->saveState());
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(shownBefore_, true))
        return;
    if (!restored_) {
        // Wide enough for the page captions in one row, where the screen
        // allows.
        const int margins = width() - SettingstabControl->width();
        const int wanted = static_cast<PageStrip *>(SettingstabControl)->rowLength() + margins + 16;
        if (wanted > width())
            resize(wanted, height());
    }
    fitToScreen();
    if (!splitterState_.isEmpty()) {
        layout()->activate();
        statusSplitter->restoreState(splitterState_);
    }
    // Once more with the frame the window system adds.
    QTimer::singleShot(0, this, &Form1::fitToScreen);
}

void Form1::closeEvent(QCloseEvent *event)
{
    saveWindowState();
    QWidget::closeEvent(event);
}

QString Form1::layoutReport() const
{
    QString report;
    auto line = [&report](const QString &name, const QRect &r, const QString &caption = QString()) {
        report += QStringLiteral("%1 %2 %3 %4 %5").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        if (!caption.isEmpty())
            report += QLatin1Char(' ') + caption;
        report += QLatin1Char('\n');
    };
    auto onScreen = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    line(QStringLiteral("screen"), screen()->availableGeometry());
    line(QStringLiteral("window"), frameGeometry());
    const QTabBar *bar = SettingstabControl->tabBar();
    line(QStringLiteral("strip"), onScreen(bar),
         SettingstabControl->tabPosition() == QTabWidget::North ? QStringLiteral("top") : QStringLiteral("left"));
    for (int k = 0; k < bar->count(); ++k) {
        const QRect r = bar->tabRect(k);
        line(QStringLiteral("page"), QRect(bar->mapToGlobal(r.topLeft()), r.size()),
             QString(bar->tabText(k)).remove(QLatin1Char('&')));
    }
    line(QStringLiteral("status"), onScreen(groupBox6));
    if (resultBanner->isVisible())
        line(QStringLiteral("banner"), onScreen(resultBanner), resultBanner->line());
    line(QStringLiteral("writeall"), onScreen(ConnectWriteSettings_btn));
    const QWidget *lines = StatusWindow->viewport();
    line(QStringLiteral("list"), onScreen(lines));
    if (StatusWindow->count() > 0) {
        const QRect last = StatusWindow->visualItemRect(StatusWindow->item(StatusWindow->count() - 1));
        line(QStringLiteral("lastline"), QRect(lines->mapToGlobal(last.topLeft()), last.size()));
    }
    return report;
}

std::vector<QWidget *> Form1::visiblePages() const
{
    std::vector<QWidget *> v;
    for (int k = 0; k < SettingstabControl->count(); ++k)
        v.push_back(SettingstabControl->widget(k));
    return v;
}

std::vector<QWidget *> Form1::commonControls() const { return profile_->commonControls(); }

void Form1::DeviceAttached()
{
    Pages &p = ctx.pages;
    ctx.operationStarting();
    for (QWidget *w : commonControls())
        w->setEnabled(true);
    ctx.ClearStatus(TerminalContext::Clear::OnItsOwn);
    ctx.AddStatus("Connected to device.");
    ctx.terminalSerial.reset();
    ctx.link.MyDeviceAttachedStatus = 1;
    p.errors->Errors = 0;

    if (ReadSettingscheckBox->isChecked()) {
        ReadSettings();
    } else {
        p.commands->ReadVersion_Click();
        // The factory must know which serial the unit holds before anything
        // is written into it, whatever the operator chose to read.
        if (ctx.Production && ctx.type != TypeBootloader)
            p.server->GetSerial_btn_Click();
    }

    // Without a profile the strip keeps "Connect Device".
    profile_->apply(ctx.type, ctx.version);

    if (ctx.Production) {
        profile_->appendPage(PageId::Production);
        profile_->select(PageId::Production);
        p.production->unitAttached();
    }

    if ((ctx.EnableBootloader && ctx.type > 0) || ctx.Production) {
        profile_->appendPage(PageId::BootloaderUpdate);
    } else {
        // Models without the Errors page keep the page they show.
        if (wantsErrorsPage(ctx.type, p.settings->FrontDownloadcheckBox->isChecked(), p.errors->Errors)
            && profile_->showing(PageId::Errors))
            profile_->select(PageId::Errors);
    }

    p.settings->FrontDownloadOption_SelectedIndexChanged();
    p.settings->CANAddressnumericUpDown->setEnabled(ctx.model.hasCanAddress());

    readTerminalLog();

    configurationActions->attached();
}

bool Form1::wantsErrorsPage(std::uint8_t type, bool frontDownload, std::uint32_t errors)
{
    // "Time not set" (bit 10) alone never counts; "BlueTooth FW missing"
    // (bit 15) only matters with front download; the display shows any.
    return (type == TypeVeyraDisplay && errors != 0) || (frontDownload && (errors & 0x8000u) != 0)
           || (errors & 0xFFFF7BFFu) != 0;
}

void Form1::DeviceRemoved()
{
    Pages &p = ctx.pages;
    profile_->reset();
    // A firmware wait that lost the terminal has said so already.
    if (ctx.statusLines().value(ctx.statusLines().size() - 1) != QLatin1String("Device disconnected."))
        ctx.AddStatus("Device disconnected.");
    ctx.link.Close();
    if (ctx.Production)
        p.production->detached();
    else if (ctx.type != TypePelmo)
        p.production->ProductionSerialNumbertextBox->clear();
}

void Form1::ReadSettings()
{
    LongOperation op(ctx);
    TerminalContext::Outcome outcome(ctx, [] { return QStringLiteral("All settings read."); },
                                     QStringLiteral("Not every setting was read."));
    outcome.setSucceeded(ctx.model.readAll());
}

void Form1::ConnectWriteSettings_btn_Click()
{
    LongOperation op(ctx);
    TerminalContext::Outcome outcome(ctx, [] { return QStringLiteral("All settings written."); },
                                     QStringLiteral("Not every setting was written."));
    outcome.setSucceeded(ctx.model.writeAll());
}

void Form1::ClearStatus_Click() { ctx.ClearStatus(); }

void Form1::runSearch()
{
    searchPending_ = false;
    ctx.run([this] { ctx.link.CheckConnectedDevice(); });
}

void Form1::runDriveRescan()
{
    rescanPending_ = false;
    if (ctx.link.MyDeviceAttachedStatus == 1 && !ctx.link.driveHasMarker())
        ctx.run([this] {
            ctx.link.ScanDrive();
            // The desktop mounts the drive a moment after the terminal
            // appears: its log is read once the drive is there.
            if (ctx.link.driveHasMarker())
                readTerminalLog();
        });
}

void Form1::readTerminalLog()
{
    Pages &p = ctx.pages;
    p.log->clear();
    const QString drive = ctx.TerminalDrive();
    p.log->ParseLog(drive + QStringLiteral("Logfile.bak"));
    p.log->ParseLog(drive + QStringLiteral("Logfile.log"));
    if (p.log->count() > 0 && !profile_->showing(PageId::Log))
        profile_->appendPage(PageId::Log);
}

void Form1::runHeldBack()
{
    // Another operation may have started since this was scheduled (a click
    // queued before it, or a wait that runs the event loop); it waits for
    // the end of that one too.
    if (ctx.busy())
        return;
    if (searchPending_)
        runSearch();
    if (rescanPending_)
        runDriveRescan();
}

void Form1::MyCallBackOnWM_DEVICECHANGE()
{
    if (ctx.busy()) {
        searchPending_ = true;
        return;
    }
    runSearch();
}

void Form1::VolumesChanged()
{
    if (ctx.busy()) {
        rescanPending_ = true;
        return;
    }
    runDriveRescan();
}

} // namespace ct
