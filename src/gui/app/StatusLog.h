#pragma once

#include <QFile>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace ct {

// What a person watching the window sees change, appended to a text file
// one line at a time, so that a script can follow the installed program:
//   status TEXT   a line added to the status list
//   page NAME     the page now in front (its object name)
//   log N         the number of entries the Log page now lists
//   banner TEXT   a verdict the result banner now shows
// It only watches the window's lists and page strip; nothing in the
// program behaves differently because it is there.
class StatusLog : public QObject {
    Q_OBJECT
public:
    // Null with `error` set when the file cannot be opened for appending.
    // What the window shows already is written at once.
    static std::unique_ptr<StatusLog> attach(QWidget &window, const QString &path, QString &error);

private:
    StatusLog() = default;
    void write(const QString &kind, const QString &text);

    QFile file_;
};

} // namespace ct
