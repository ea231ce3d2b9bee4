#include "app/Form1.h"

#include "app/ConfigurationActions.h"
#include "app/ConnectDevicePage.h"
#include "app/PagesView.h"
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
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"
#include "terminal/LogPage.h"
#include "terminal/LongOperation.h"
#include "terminal/Ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ct {

namespace {
const QString DefaultTitle = QStringLiteral("Configuration Tool");

// Tabs on the left side with their captions written across, like a list of
// pages: rotated captions would be hard to read, and a caption written
// across takes one line of height rather than its whole length.
class AcrossCaptionsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_TabBarTab && isSide(option))
            s.transpose();
        return s;
    }
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_TabBarTabLabel && isSide(option)) {
            QStyleOptionTab across(*qstyleoption_cast<const QStyleOptionTab *>(option));
            across.shape = QTabBar::RoundedNorth;
            QProxyStyle::drawControl(element, &across, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    static bool isSide(const QStyleOption *option)
    {
        const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
        return tab && (tab->shape == QTabBar::RoundedWest || tab->shape == QTabBar::TriangularWest);
    }
};

// The page strip. When the captions do not fit in one row it moves to the
// left side, so that no caption hides behind scroll arrows.
class PageStrip : public QTabWidget {
public:
    explicit PageStrip(QWidget *parent) : QTabWidget(parent)
    {
        tabBar()->setElideMode(Qt::ElideNone);
        auto *across = new AcrossCaptionsStyle(QStyleFactory::create(QApplication::style()->name()));
        across->setParent(tabBar());
        tabBar()->setStyle(across);
    }

    // The length of the captions in one row at the top.
    int rowLength() const
    {
        QStringList captions;
        for (int k = 0; k < count(); ++k)
            captions << tabText(k);
        const QFont font = tabBar()->font();
        if (captions != measuredCaptions_ || font != measuredFont_) {
            QTabBar probe;
            probe.setFont(font);
            for (const QString &caption : captions)
                probe.addTab(caption);
            measuredLength_ = probe.sizeHint().width();
            measuredCaptions_ = captions;
            measuredFont_ = font;
        }
        return measuredLength_;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTabWidget::resizeEvent(event);
        fit();
    }
    void tabInserted(int index) override
    {
        QTabWidget::tabInserted(index);
        fit();
    }
    void tabRemoved(int index) override
    {
        QTabWidget::tabRemoved(index);
        fit();
    }
    void changeEvent(QEvent *event) override
    {
        QTabWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit();
    }

private:
    void fit()
    {
        const TabPosition side = rowLength() > width() - 8 ? West : North;
        if (side != tabPosition())
            setTabPosition(side);
        // On the left, every caption stays in view: the strip is never
        // shorter than the list of captions.
        setMinimumHeight(side == West ? tabBar()->sizeHint().height() + 2 * frameWidth() : 0);
    }

    int frameWidth() const { return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this); }

    mutable QStringList measuredCaptions_;
    mutable QFont measuredFont_;
    mutable int measuredLength_ = 0;
};

// The status list keeps its newest line in view when it gets shorter (the
// progress bar appears under it) as well as when a line is added.
class StatusList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        const QScrollBar *bar = verticalScrollBar();
        const bool atEnd = bar->value() >= bar->maximum();
        QListWidget::resizeEvent(event);
        if (atEnd)
            scrollToBottom();
    }
};

// A check box whose caption runs over two lines keeps its box level with
// the first line rather than between the two.
class FirstLineCheckStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override
    {
        QRect r = QProxyStyle::subElementRect(element, option, widget);
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element == SE_CheckBoxIndicator && button) {
            // The caption is drawn centred in its rectangle, the box level
            // with the middle of its first line.
            const QRect contents = QProxyStyle::subElementRect(SE_CheckBoxContents, option, widget);
            const int lines = static_cast<int>(button->text.count(QLatin1Char('\n'))) + 1;
            const int line = button->fontMetrics.lineSpacing();
            const int firstLineMiddle = contents.center().y() - (lines * line) / 2 + line / 2;
            r.moveTop(std::max(option->rect.top(), firstLineMiddle - r.height() / 2));
        }
        return r;
    }
    // The base styles place the box themselves: drawn here from the pieces.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element != CE_CheckBox || !button) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionButton part = *button;
        part.rect = subElementRect(SE_CheckBoxIndicator, button, widget);
        drawPrimitive(PE_IndicatorCheckBox, &part, painter, widget);
        part.rect = subElementRect(SE_CheckBoxContents, button, widget);
        drawControl(CE_CheckBoxLabel, &part, painter, widget);
        if (button->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*button);
            focus.rect = subElementRect(SE_CheckBoxFocusRect, button, widget);
            drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
        }
    }
};
}

Form1::Form1(TerminalContext &ctx_, HotplugMonitor *hotplug, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(DefaultTitle);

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
    for (QWidget *page : {static_cast<QWidget *>(p.settings), static_cast<QWidget *>(p.veyraSettings),
                          static_cast<QWidget *>(p.validStart), static_cast<QWidget *>(p.messages),
                          static_cast<QWidget *>(p.server), static_cast<QWidget *>(p.gprs),
                          static_cast<QWidget *>(p.errors), static_cast<QWidget *>(p.debug),
                          static_cast<QWidget *>(p.commands), static_cast<QWidget *>(p.connect),
                          static_cast<QWidget *>(p.production), static_cast<QWidget *>(p.bootloader),
                          static_cast<QWidget *>(p.log)})
        SettingstabControl->addTab(page, caption(page));

    groupBox6 = ui::groupBox(this, "groupBox6", QStringLiteral("Status Window"));
    ReadSettingscheckBox = ui::checkBox(groupBox6, "ReadSettingscheckBox",
                                        QStringLiteral("Read settings w&hen device connected\n"), true);
    auto *firstLine = new FirstLineCheckStyle(QStyleFactory::create(QApplication::style()->name()));
    firstLine->setParent(ReadSettingscheckBox);
    ReadSettingscheckBox->setStyle(firstLine);
    ClearStatus = ui::button(groupBox6, "ClearStatus", QStringLiteral("Clear Status Wind&ow"));
    StatusWindow = new StatusList(groupBox6);
    StatusWindow->setObjectName(QStringLiteral("StatusWindow"));
    StatusWindow->setAccessibleName(QStringLiteral("Status Window"));
    auto *statusLayout = new QVBoxLayout(groupBox6);
    auto *statusTop = new QHBoxLayout;
    statusTop->addWidget(ReadSettingscheckBox, 1, Qt::AlignTop);
    statusTop->addWidget(ClearStatus, 0, Qt::AlignTop);
    statusLayout->addLayout(statusTop);
    statusLayout->addWidget(StatusWindow, 1);
    UnplugNoticelabel = new QLabel(LongOperation::Notice, groupBox6);
    UnplugNoticelabel->setObjectName(QStringLiteral("UnplugNoticelabel"));
    QFont noticeFont = UnplugNoticelabel->font();
    noticeFont.setBold(true);
    UnplugNoticelabel->setFont(noticeFont);
    UnplugNoticelabel->setVisible(false);
    statusLayout->addWidget(UnplugNoticelabel);
    WaitProgressBar = new QProgressBar(groupBox6);
    WaitProgressBar->setObjectName(QStringLiteral("WaitProgressBar"));
    WaitProgressBar->setAccessibleName(QStringLiteral("Progress"));
    WaitProgressBar->setVisible(false);
    StopWaitingbutton = ui::button(groupBox6, "StopWaitingbutton", QStringLiteral("&Stop waiting"));
    StopWaitingbutton->setVisible(false);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(WaitProgressBar, 1);
    progressRow->addWidget(StopWaitingbutton);
    statusLayout->addLayout(progressRow);
    ctx.setStatusWindow(StatusWindow);
    ctx.setProgressBar(WaitProgressBar);

    ConnectWriteSettings_btn = ui::button(this, "ConnectWriteSettings_btn", QStringLiteral("Write all settings"), false);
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

    // The pages get most of the height; the status list keeps a few lines.
    StatusWindow->setMinimumHeight(4 * StatusWindow->fontMetrics().lineSpacing() + 2 * StatusWindow->frameWidth());
    auto *layout = new QVBoxLayout(this);
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    configurationActions = new ConfigurationActions(ctx, *this);
    configurationActions->addMenu(menuBar);
    layout->setMenuBar(menuBar);
    layout->addWidget(SettingstabControl, 3);
    layout->addWidget(groupBox6, 1);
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

    // Resizable, with the pages scrolling when the window is small; it
    // opens at the size it was designed with, or the size it had last time.
    updateMinimumSize();
    resize(designedSize());
    restoreWindowState();
    fitToScreen();

    // The pages show the model and give it what the operator edits.
    view_ = std::make_unique<PagesView>(ctx.pages);
    ctx.model.setView(view_.get());

    // Start-up.
    p.commands->RestoreDefaultSettings_Click();
    showPages({p.connect});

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

QString Form1::caption(QWidget *page) const
{
    // The Alt keys differ from every other page's and from the status
    // area's; pages never shown together may share one.
    const Pages &p = ctx.pages;
    if (page == p.settings || page == p.veyraSettings)
        return QStringLiteral("&Settings");
    if (page == p.validStart)
        return QStringLiteral("V&alid Start");
    if (page == p.messages)
        return QStringLiteral("Mess&ages");
    if (page == p.server)
        return QStringLiteral("Server | Ser&ial");
    if (page == p.gprs)
        return QStringLiteral("&GPRS");
    if (page == p.errors)
        return QStringLiteral("&Errors");
    if (page == p.debug)
        return QStringLiteral("De&bug");
    if (page == p.commands)
        return QStringLiteral("Co&mmands");
    if (page == p.connect)
        return QStringLiteral("Co&nnect Device");
    if (page == p.production)
        return QStringLiteral("&Production");
    if (page == p.bootloader)
        return QStringLiteral("&Update Bootloader");
    if (page == p.log)
        return QStringLiteral("&Log");
    return QString();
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
}

void Form1::saveWindowState() const
{
    QSettings state(stateFileName(), QSettings::IniFormat);
    state.setValue(QStringLiteral("Window/Geometry"), saveGeometry());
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
    line(QStringLiteral("writeall"), onScreen(ConnectWriteSettings_btn));
    const QWidget *lines = StatusWindow->viewport();
    line(QStringLiteral("list"), onScreen(lines));
    if (StatusWindow->count() > 0) {
        const QRect last = StatusWindow->visualItemRect(StatusWindow->item(StatusWindow->count() - 1));
        line(QStringLiteral("lastline"), QRect(lines->mapToGlobal(last.topLeft()), last.size()));
    }
    return report;
}

void Form1::showPages(std::initializer_list<QWidget *> list)
{
    SettingstabControl->clear();
    for (QWidget *page : list)
        appendPage(page);
}

void Form1::appendPage(QWidget *page) { SettingstabControl->addTab(page, caption(page)); }

std::vector<QWidget *> Form1::visiblePages() const
{
    std::vector<QWidget *> v;
    for (int k = 0; k < SettingstabControl->count(); ++k)
        v.push_back(SettingstabControl->widget(k));
    return v;
}

std::vector<QWidget *> Form1::commonControls() const
{
    const Pages &p = ctx.pages;
    return {p.commands->GetTime_btn,
            p.commands->WriteTime_btn,
            p.settings->GetSettings_btn,
            p.settings->WriteSettings_btn,
            p.server->GetSerial_btn,
            p.server->WriteSerial_btn,
            p.commands->ReadVersion_btn,
            p.settings->CAN1Baudrate,
            p.settings->CAN2Baudrate,
            p.settings->FrontDownloadcheckBox,
            p.settings->DownloadButtoncheckBox,
            p.settings->DisplayStartupTextcheckBox,
            p.commands->RestoreDefaultSettings,
            p.settings->UartBaudrate,
            p.settings->UartDataBits,
            p.settings->UartParity,
            p.settings->UartStopBits,
            p.settings->D8TypecomboBox,
            p.settings->D8SendDatacomboBox,
            p.gprs->ConnectionKeepAlivecheckBox,
            p.gprs->ConnectionKeepAlivenumericUpDown,
            p.settings->FrontDownloadOption,
            p.settings->FrontDownloadDays,
            p.commands->RestartTerminalbutton,
            p.commands->Format_FS_button,
            p.server->ReadServerSettingsbutton,
            p.server->WriteServerSettingsbutton,
            p.server->SerialNumber,
            p.server->CopyToClipboardbutton,
            p.server->ServerAddresstextBox,
            p.server->ServerPorttextBox,
            ConnectWriteSettings_btn,
            p.errors->ErrorFlashcheckBox,
            p.errors->ErrorCANcheckBox,
            p.errors->ErrorRemotecheckBox,
            p.errors->ErrorNotInDatabasecheckBox,
            p.errors->ErrorWrongServercheckBox,
            p.errors->ErrorTimecheckBox,
            p.errors->ErrorBTDonglecheckBox,
            p.errors->ReadErrorsbutton,
            p.errors->WriteErrorsbutton,
            p.debug->ReadDebugbutton,
            p.debug->WriteDebugbutton};
}

void Form1::DeviceAttached()
{
    Pages &p = ctx.pages;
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

    switch (ctx.type) {
    case TypeBootloader:
        Bootloader();
        break;
    case TypeGPRS:
        GPRS();
        break;
    case TypePelmo:
        Pelmo();
        break;
    case TypeVeyraDisplay:
        VeyraDisplay();
        break;
    case TypeLTE:
        LTE();
        break;
    case TypeRuvTemp:
        RuvTemp();
        break;
    case TypeRuvtechGPRS:
        ConnectWriteSettings_btn->setEnabled(false);
        RuvtechGPRS();
        break;
    case TypeSornv2:
        Sornv2();
        break;
    default:
        break; // no profile: the strip keeps "Connect Device"
    }

    if (ctx.Production) {
        appendPage(p.production);
        SettingstabControl->setCurrentWidget(p.production);
        const bool red = p.production->serialIsRed();
        if (ctx.type == TypeGPRS)
            p.production->ProductiontabControl->setCurrentWidget(p.production->GPRSProductiontabPage);
        else if (ctx.type == TypePelmo)
            p.production->ProductiontabControl->setCurrentWidget(red ? p.production->TarvoProductionStep2tabPage
                                                                     : p.production->TarvoProductionStep1tabPage);
        // A unit whose serial could not be read is left to the operator,
        // like one without a serial: the step would list or number it blind.
        if (p.production->ProductionDoItAutomaticallycheckBox->isChecked() && ctx.terminalSerial
            && (!red || ctx.type == TypePelmo))
            p.production->ProductionDoItbutton_Click(nullptr);
    }

    if ((ctx.EnableBootloader && ctx.type > 0) || ctx.Production) {
        appendPage(p.bootloader);
    } else {
        // Models without the Errors page keep the page they show.
        if (wantsErrorsPage(ctx.type, p.settings->FrontDownloadcheckBox->isChecked(), p.errors->Errors)
            && SettingstabControl->indexOf(p.errors) >= 0)
            SettingstabControl->setCurrentWidget(p.errors);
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
    for (QWidget *w : commonControls())
        w->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{
             p.settings->CANAddressnumericUpDown, p.settings->RemoteDownloadOverFrontConnector, p.gprs->PINtextBox,
             p.gprs->APNtextBox, p.gprs->UsernametextBox, p.gprs->PasswordtextBox, p.gprs->EnableRoamingcheckBox,
             p.gprs->LoadVodafoneAPNbutton, p.gprs->LoadOrangeAPNbutton, p.gprs->LoadNetAPNbutton,
             p.gprs->Load1NCEAPNbutton, p.gprs->ReadGPRSSettingsbutton, p.gprs->WriteGPRSSettingsbutton})
        w->setEnabled(false);
    p.server->SerialNumber->setReadOnly(true);
    for (QCheckBox *box : p.errors->boxes) {
        box->setEnabled(false);
        box->setChecked(false);
        box->setVisible(true);
    }
    p.errors->LastCMEErrorlabel->setVisible(false);
    p.errors->LastCMEErrortextBox->setVisible(false);
    p.debug->DebugcheckedListBox->item(7)->setText(debugCaption(7, TypeBootloader));
    p.errors->ErrorBTMissingFromFWcheckBox->setText(errorCaption(16, false));
    // A firmware wait that lost the terminal has said so already.
    if (ctx.statusLines().value(ctx.statusLines().size() - 1) != QLatin1String("Device disconnected."))
        ctx.AddStatus("Device disconnected.");
    ctx.link.Close();
    showPages({p.connect});
    setWindowTitle(DefaultTitle);
    if (ctx.Production)
        p.production->detached();
    else if (ctx.type != TypePelmo)
        p.production->ProductionSerialNumbertextBox->clear();
}

void Form1::ReadSettings()
{
    LongOperation op(ctx);
    ctx.model.readAll();
}

void Form1::ConnectWriteSettings_btn_Click()
{
    LongOperation op(ctx);
    ctx.model.writeAll();
}

void Form1::ClearStatus_Click() { ctx.ClearStatus(); }

void Form1::enableMobileData()
{
    GprsSettingsPage *g = ctx.pages.gprs;
    for (QWidget *w : std::initializer_list<QWidget *>{g->PINtextBox, g->APNtextBox, g->UsernametextBox, g->PasswordtextBox,
                                                       g->EnableRoamingcheckBox, g->LoadVodafoneAPNbutton,
                                                       g->LoadOrangeAPNbutton, g->LoadNetAPNbutton, g->Load1NCEAPNbutton,
                                                       g->ReadGPRSSettingsbutton, g->WriteGPRSSettingsbutton})
        w->setEnabled(true);
}

void Form1::showLastCmeError()
{
    ctx.pages.errors->LastCMEErrorlabel->setVisible(true);
    ctx.pages.errors->LastCMEErrortextBox->setVisible(true);
}

void Form1::hideErrorBox(int bit)
{
    QCheckBox *box = ctx.pages.errors->boxes[static_cast<std::size_t>(bit)];
    box->setEnabled(false);
    box->setChecked(false);
    box->setVisible(false);
}

void Form1::fitListsToTerminal()
{
    // Entries the terminal lacks go for the rest of the run: nothing puts
    // them back.
    ctx.model.fitListsToTerminal();
    QComboBox *d8 = ctx.pages.settings->D8TypecomboBox;
    const bool selectedGoes = d8->currentIndex() >= ctx.model.offered.d8Types;
    while (d8->count() > ctx.model.offered.d8Types)
        d8->removeItem(d8->count() - 1);
    // Qt would move the selection to "Stoneridge", which the next write
    // would then send as if the operator had chosen it.
    if (selectedGoes)
        d8->setCurrentIndex(-1);
}

void Form1::Bootloader()
{
    showPages({ctx.pages.commands});
    ctx.pages.commands->RestoreDefaultSettings->setEnabled(false);
    setWindowTitle(QStringLiteral("Bootloader Configuration Tool"));
}

void Form1::RuvtechGPRS()
{
    showPages({ctx.pages.commands});
    ctx.pages.commands->RestoreDefaultSettings->setEnabled(false);
    setWindowTitle(QStringLiteral("RuvtechGPRS Configuration Tool"));
}

void Form1::setErrorCaptions5And17(bool newer, bool box17Enabled)
{
    ErrorsPage &e = *ctx.pages.errors;
    e.ErrorBTDonglecheckBox->setText(errorCaption(5, newer));
    e.ErrorLowOrNoMobileSignal->setText(errorCaption(17, newer));
    e.ErrorLowOrNoMobileSignal->setEnabled(box17Enabled);
}

void Form1::remoteDownloadUnitProfile(bool newErrorCaptions)
{
    Pages &p = ctx.pages;
    enableMobileData();
    showLastCmeError();
    for (int bit : {0, 1, 2, 3, 4, 11, 12, 13, 14, 15})
        p.errors->boxes[static_cast<std::size_t>(bit)]->setEnabled(true);
    setErrorCaptions5And17(newErrorCaptions, newErrorCaptions);
    for (QWidget *w : std::initializer_list<QWidget *>{p.settings->CAN1Baudrate, p.settings->UartBaudrate,
                                                       p.settings->UartDataBits, p.settings->UartStopBits,
                                                       p.settings->UartParity, p.settings->DisplayStartupTextcheckBox})
        w->setEnabled(false);
    p.server->SerialNumber->setReadOnly(true);
    p.server->WriteSerial_btn->setEnabled(false);
}

void Form1::GPRS()
{
    Pages &p = ctx.pages;
    showPages({p.settings, p.server, p.gprs, p.errors, p.debug, p.commands});
    fitListsToTerminal();
    remoteDownloadUnitProfile(newerErrorCaptions(ctx.type, ctx.version));
    setWindowTitle(QStringLiteral("Norvane RDU GPRS 2 Configuration Tool"));
}

void Form1::RuvTemp()
{
    Pages &p = ctx.pages;
    showPages({p.settings, p.server, p.gprs, p.errors, p.debug, p.commands});
    enableMobileData();
    showLastCmeError();
    for (int bit : {0, 1, 2, 3})
        p.errors->boxes[static_cast<std::size_t>(bit)]->setEnabled(true);
    p.errors->ErrorCANcheckBox->setEnabled(false);
    p.errors->ErrorRemotecheckBox->setEnabled(false);
    p.errors->ErrorBTDonglecheckBox->setEnabled(true);
    for (int bit : {11, 12, 13, 14, 15})
        p.errors->boxes[static_cast<std::size_t>(bit)]->setEnabled(true);
    setErrorCaptions5And17(newerErrorCaptions(ctx.type, ctx.version), false);
    p.server->SerialNumber->setReadOnly(true);
    p.server->WriteSerial_btn->setEnabled(false);
    p.debug->DebugcheckedListBox->item(7)->setText(debugCaption(7, ctx.type));
    setWindowTitle(QStringLiteral("RuvTemp Configuration Tool"));
}

void Form1::LTE()
{
    Pages &p = ctx.pages;
    showPages({p.settings, p.server, p.gprs, p.errors, p.debug, p.commands});
    remoteDownloadUnitProfile(newerErrorCaptions(ctx.type, ctx.version));
    setWindowTitle(QStringLiteral("Norvane RDU 4G Configuration Tool"));
}

void Form1::Pelmo()
{
    Pages &p = ctx.pages;
    showPages({p.settings, p.validStart, p.server, p.errors, p.debug, p.commands});
    for (int bit : {0, 1, 2, 3, 4, 15, 16})
        p.errors->boxes[static_cast<std::size_t>(bit)]->setEnabled(false);
    fitListsToTerminal();
    p.server->SerialNumber->setReadOnly(false);
    setWindowTitle(QStringLiteral("Tarvo Valid Start Configuration Tool"));
}

void Form1::Sornv2()
{
    Pages &p = ctx.pages;
    showPages({p.settings, p.server, p.errors, p.debug, p.commands});
    for (int bit : {0, 1, 2, 3, 4, 15, 16})
        p.errors->boxes[static_cast<std::size_t>(bit)]->setEnabled(false);
    p.server->SerialNumber->setReadOnly(false);
    setWindowTitle(QStringLiteral("Sarn v2 Configuration Tool"));
}

void Form1::VeyraDisplay()
{
    Pages &p = ctx.pages;
    showPages({p.veyraSettings, p.messages, p.server, p.gprs, p.errors, p.debug, p.commands});
    for (int number = 1; number <= 10; ++number)
        p.messages->MessageEnablecheckBox_CheckedChanged(number);
    p.messages->MessageEnablecheckBox_CheckedChanged(PriorityMessageSlot);
    enableMobileData();
    showLastCmeError();
    for (int bit : {0, 1, 2, 3, 14})
        p.errors->boxes[static_cast<std::size_t>(bit)]->setEnabled(true);
    for (int bit : {6, 7, 8, 9, 4, 15, 16})
        hideErrorBox(bit);
    SettingstabControl->setCurrentWidget(p.veyraSettings);
    setWindowTitle(QStringLiteral("Veyra Display Configuration Tool"));
}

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
    if (p.log->count() > 0 && SettingstabControl->indexOf(p.log) < 0)
        appendPage(p.log);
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
