#pragma once

#include "app/StatusArea.h"
#include "terminal/TerminalContext.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QMenuBar;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QSplitter;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace ct {

class ConfigurationActions;
class FieldMarks;
class HelpMenu;
class HotplugMonitor;
class ResultBanner;
class PagesView;
class StationStrip;
class WindowProfile;

// The main window: the page strip, the status area and "Write all
// settings"; it fits itself to the attached terminal's model.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // Builds the window, loads the factory defaults and runs the terminal
    // search once, so an attached terminal is read before the first show.
    Form1(TerminalContext &ctx, HotplugMonitor *hotplug, QWidget *parent = nullptr);
    ~Form1() override;

    TerminalContext &ctx;

    QTabWidget *SettingstabControl;
    QGroupBox *groupBox6;
    QCheckBox *ReadSettingscheckBox;
    QPushButton *ClearStatus;
    StatusList *StatusWindow;
    QLabel *UnplugNoticelabel;       // above the bar during a long operation
    QProgressBar *WaitProgressBar;   // progress of a long operation, hidden otherwise
    QPushButton *StopWaitingbutton;  // ends the watch after a firmware update
    QPushButton *ConnectWriteSettings_btn;
    QStatusBar *StatusBar;           // says why a click did nothing
    QMenuBar *menuBar;
    // Configuration files, compare and provisioning.
    ConfigurationActions *configurationActions;
    HelpMenu *helpMenu;
    // Texts that cannot be written as they are; fields a loaded file
    // changed that wait to be written.
    FieldMarks *fieldMarks;
    // The verdict of the last long operation, between the pages and the
    // status area.
    ResultBanner *resultBanner;
    // Between the pages and the status area; its place is kept with the
    // window's size.
    QSplitter *statusSplitter;
    // Factory mode only: the station's check and state above the pages.
    StationStrip *stationStrip = nullptr;

    Pages &pages() { return ctx.pages; }

    // Attach and detach steps.
    void DeviceAttached();
    void DeviceRemoved();
    // Whole-terminal read and write.
    void ReadSettings();
    void ConnectWriteSettings_btn_Click();
    void ClearStatus_Click();

    // A device came or went: run the terminal search (after the running
    // operation, never inside it).
    void MyCallBackOnWM_DEVICECHANGE();
    // A volume was mounted or unmounted.
    void VolumesChanged();

    // Whether the attach step brings the Errors page to the front.
    static bool wantsErrorsPage(std::uint8_t type, bool frontDownload, std::uint32_t errors);

    // Pages currently in the strip, left to right.
    std::vector<QWidget *> visiblePages() const;
    // Controls the attach step enables and the detach step disables.
    std::vector<QWidget *> commonControls() const;

    // The window's size as designed (434 x 626 at a 6 x 13 font cell),
    // scaled to its font.
    QSize designedSize() const;
    // Where the window's size and position are kept between runs: beside
    // the settings file, never in it (its comments must survive).
    QString stateFileName() const;
    // The screen area, the window, the page strip and each page caption,
    // the status area, the result banner when shown (with its verdict),
    // "Write all settings", the status list and its last line, in screen
    // coordinates, one
    // per line ("NAME X Y WIDTH HEIGHT [CAPTION]"), for checking the layout
    // in a real window system.
    QString layoutReport() const;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Never larger than the screen's free area, never below the designed
    // size where the screen allows it.
    void fitToScreen();
    QSize largestSize() const;
    void updateMinimumSize();
    void restoreWindowState();
    void saveWindowState() const;
    void runSearch();
    void runDriveRescan();
    // The terminal's log files into the Log page, which is shown when they
    // hold any entry.
    void readTerminalLog();
    // Runs the search and the drive rescan held back during an operation.
    void runHeldBack();

    std::unique_ptr<PagesView> view_;
    // The pages and the controls as the attached model has them.
    std::unique_ptr<WindowProfile> profile_;
    bool shownBefore_ = false;
    bool restored_ = false; // the size and position of the last run
    QByteArray splitterState_; // and where the status area began
    bool searchPending_ = false;
    bool rescanPending_ = false;
};

} // namespace ct
