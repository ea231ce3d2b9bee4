/*
 * Builds the Help menu's two actions and carries them out: the user guide is looked up relative to
 * the program and handed to the desktop to open, and the About box reports the program's version
 * beside those of Qt, hidapi and libpq. Every outcome reaches the operator through the openUrl and
 * inform functions set in the constructor, which can be replaced. addMenu only places the actions
 * the constructor made, so it runs after construction, on a menu bar the caller owns.
 */
#include "app/HelpMenu.h"

#include "device/HidapiDevice.h"
#include "production/PgSession.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace ct {

HelpMenu::HelpMenu(QWidget *window) : QObject(window), window_(window)
{
    // Both actions are children of this object, so they are deleted with it and can be placed on
    // whichever menu bar addMenu is given.
    guideAction = new QAction(QStringLiteral("&User guide"), this);
    guideAction->setObjectName(QStringLiteral("UserGuideAction"));
    guideAction->setShortcut(QKeySequence::HelpContents);
    aboutAction = new QAction(QStringLiteral("&About configtool"), this);
    aboutAction->setObjectName(QStringLiteral("AboutAction"));
    connect(guideAction, &QAction::triggered, this, &HelpMenu::showGuide);
    connect(aboutAction, &QAction::triggered, this, &HelpMenu::showAbout);
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // inform opens a modal box over the window passed in; the guide's error messages go through it
    // as well, not only About.
    inform = [this](const QString &title, const QString &text) { QMessageBox::about(window_, title, text); };
}

void HelpMenu::addMenu(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&Help"));
    menu->setObjectName(QStringLiteral("HelpMenu"));
    menu->addAction(guideAction);
    menu->addSeparator();
    menu->addAction(aboutAction);
}

QString HelpMenu::guideFile()
{
    // Both relative to the program, so that a package installed under any
    // prefix, and a build tree wherever it is, find their own copy.
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString installed = QDir::cleanPath(programs.filePath(QStringLiteral(CONFIGTOOL_GUIDE_FROM_BINDIR)));
    const QString built = QDir::cleanPath(programs.filePath(QStringLiteral(CONFIGTOOL_GUIDE_FROM_BUILD)));
    // The build tree's copy is used only when no installed copy exists; with neither, the
    // installed path is returned so the message names where the guide belongs.
    if (!QFileInfo::exists(installed) && QFileInfo::exists(built))
        return built;
    return installed;
}

void HelpMenu::showGuide()
{
    const QString file = guideFile();
    if (!QFileInfo::exists(file)) {
        inform(QStringLiteral("User guide"),
               QStringLiteral("The user guide is not installed: there is no %1.").arg(QDir::toNativeSeparators(file)));
        return;
    }
    // openUrl gives false when the desktop cannot open the file, and the operator is then told the
    // path to open by hand.
    if (!openUrl(QUrl::fromLocalFile(file)))
        inform(QStringLiteral("User guide"), QStringLiteral("No program to show web pages is set up on this desktop. "
                                                            "The user guide is %1.")
                                                 .arg(QDir::toNativeSeparators(file)));
}

QString HelpMenu::aboutText()
{
    return QStringLiteral("configtool %1\n\n"
                          "Configures vehicle telematics terminals over USB.\n\n"
                          "Copyright 2026 configtool maintainers. Licence: Expat (MIT).\n\n"
                          "Qt %2, hidapi %3, libpq %4")
        .arg(QStringLiteral(CONFIGTOOL_VERSION), QString::fromLatin1(qVersion()), hidapiVersion(),
             PgSession::libraryVersion());
}

void HelpMenu::showAbout() { inform(QStringLiteral("About configtool"), aboutText()); }

} // namespace ct
