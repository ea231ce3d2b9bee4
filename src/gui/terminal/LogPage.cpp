#include "terminal/LogPage.h"

#include "terminal/LogParser.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QFile>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace ct {

LogPage::LogPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("LogtabPage"));
    LoglistBox = new QListWidget(this);
    LoglistBox->setAccessibleName(QStringLiteral("Log"));
    LoglistBox->setObjectName(QStringLiteral("LoglistBox"));
    LoglistBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows are measured once instead of one by one: a log can give hundreds
    // of thousands of them.
    LoglistBox->setUniformItemSizes(true);
    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(LoglistBox);
}

void LogPage::AddLog(const QString &text)
{
    addEntries({text});
    LoglistBox->setCurrentRow(LoglistBox->count() - 1);
    LoglistBox->repaint();
}

void LogPage::addEntries(const QStringList &entries)
{
    if (entries.isEmpty())
        return;
    if (LoglistBox->count() > 0)
        LoglistBox->item(LoglistBox->count() - 1)->setSizeHint(QSize());
    const int first = LoglistBox->count();
    LoglistBox->addItems(entries);
    // Only the longest text is measured; in one font, the most characters
    // is as good as the widest.
    for (qsizetype k = 0; k < entries.size(); ++k) {
        if (entries[k].size() > widestLength_) {
            widestLength_ = entries[k].size();
            widestRow_ = first + static_cast<int>(k);
        }
    }
    const QModelIndex widest = LoglistBox->model()->index(widestRow_, 0);
    const int width = LoglistBox->sizeHintForIndex(widest).width();
    QListWidgetItem *last = LoglistBox->item(LoglistBox->count() - 1);
    const QSize natural = LoglistBox->sizeHintForIndex(LoglistBox->indexFromItem(last));
    last->setSizeHint(QSize(std::max(width, natural.width()), natural.height()));
}

void LogPage::clear()
{
    LoglistBox->clear();
    widestLength_ = -1;
    widestRow_ = 0;
}

int LogPage::count() const { return LoglistBox->count(); }

void LogPage::ParseLog(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    // Entries are kept to a few KiB each by the parser; a batch bounds what
    // waits outside the list.
    constexpr qsizetype Batch = 4096;
    QStringList batch;
    const int before = LoglistBox->count();
    LogParseResult r = parseLogFile(local.toStdString(), [this, &batch](std::string_view entry) {
        batch << QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
        if (batch.size() == Batch) {
            addEntries(batch);
            batch.clear();
        }
    });
    addEntries(batch);
    if (LoglistBox->count() > before) {
        LoglistBox->setCurrentRow(LoglistBox->count() - 1);
        LoglistBox->repaint();
    }
    if (!r.ok) {
        std::printf("%s file could not be read.\n%s\n", local.constData(), r.error.c_str());
        std::fflush(stdout);
    }
}

} // namespace ct
