#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QAction;
class QMenuBar;
class QWidget;

namespace ct {

// "Help": the user guide as installed with the program (HTML made from
// docs/user-guide.md when the program was built), opened in the desktop's
// browser, and "About configtool" with the versions of the program and of
// the libraries it runs with.
class HelpMenu : public QObject {
    Q_OBJECT
public:
    explicit HelpMenu(QWidget *window);

    void addMenu(QMenuBar *bar);

    QAction *guideAction; // "User guide", F1
    QAction *aboutAction; // "About configtool"

    void showGuide();
    void showAbout();

    // Where the guide is looked for: beside the program's other documents
    // as installed, then where a build tree keeps it. The first that exists,
    // or the installed place when none does.
    static QString guideFile();
    static QString aboutText();

    // The desktop's and the dialogs' parts; tests replace them.
    std::function<bool(const QUrl &)> openUrl;
    std::function<void(const QString &title, const QString &text)> inform;

private:
    QWidget *window_;
};

} // namespace ct
