/*
 * Mirrors visible window changes into an append-only text file. attach finds the status list, the
 * Log list and the page strip by object name, opens the file, writes what they show now, then
 * connects their model and tab signals to write, with the banner followed only when the window has
 * one. The returned object is the context of every connection, so destroying it stops the logging.
 */
#include "app/StatusLog.h"

#include "app/ResultBanner.h"

#include <QAbstractItemModel>
#include <QListWidget>
#include <QTabWidget>

namespace ct {

std::unique_ptr<StatusLog> StatusLog::attach(QWidget &window, const QString &path, QString &error)
{
    // All three widgets are required; the banner, looked up later, is optional.
    auto *status = window.findChild<QListWidget *>(QStringLiteral("StatusWindow"));
    auto *log = window.findChild<QListWidget *>(QStringLiteral("LoglistBox"));
    auto *pages = window.findChild<QTabWidget *>(QStringLiteral("SettingstabControl"));
    if (!status || !log || !pages) {
        error = QStringLiteral("the window has no status list, Log page or page strip to follow");
        return nullptr;
    }
    // The constructor is private, so the object is made with new rather than make_unique.
    std::unique_ptr<StatusLog> self(new StatusLog);
    self->file_.setFileName(path);
    if (!self->file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        error = QStringLiteral("cannot append to %1: %2").arg(path, self->file_.errorString());
        return nullptr;
    }
    StatusLog *s = self.get();

    auto frontPage = [s, pages] {
        if (QWidget *page = pages->currentWidget())
            s->write(QStringLiteral("page"), page->objectName());
    };
    auto logCount = [s, log] { s->write(QStringLiteral("log"), QString::number(log->count())); };

    // Existing lines go first so the file starts from what the window already shows.
    for (int k = 0; k < status->count(); ++k)
        s->write(QStringLiteral("status"), status->item(k)->text());
    frontPage();
    logCount();

    // rowsInserted gives an inclusive range; each new row becomes one status line.
    connect(status->model(), &QAbstractItemModel::rowsInserted, s,
            [s, status](const QModelIndex &, int first, int last) {
                for (int k = first; k <= last; ++k)
                    if (QListWidgetItem *line = status->item(k))
                        s->write(QStringLiteral("status"), line->text());
            });
    connect(pages, &QTabWidget::currentChanged, s, frontPage);
    if (auto *banner = window.findChild<ResultBanner *>(QStringLiteral("ResultBanner")))
        connect(banner, &ResultBanner::shown, s, [s](const QString &line) { s->write(QStringLiteral("banner"), line); });
    // The Log page is recorded as its entry count, rewritten after any insertion, removal or
    // reset.
    connect(log->model(), &QAbstractItemModel::rowsInserted, s, logCount);
    connect(log->model(), &QAbstractItemModel::rowsRemoved, s, logCount);
    connect(log->model(), &QAbstractItemModel::modelReset, s, logCount);
    return self;
}

void StatusLog::write(const QString &kind, const QString &text)
{
    // One line per change, whatever the text holds.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    file_.write((kind + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
    // Flushed after every line so a script reading the file sees each change at once.
    file_.flush();
}

} // namespace ct
