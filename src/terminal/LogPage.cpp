/*
 * A list page that collects chosen log lines. ParseLog hands a file to parseLogFile and adds each
 * picked entry through AddLog; when reading fails, it prints the reason to stdout.
 */
#include "terminal/LogPage.h"

#include "terminal/LogParser.h"
#include "terminal/TerminalContext.h"

#include <QFile>
#include <QListWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace ct {

LogPage::LogPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("LogtabPage"));
    LoglistBox = new QListWidget(this);
    LoglistBox->setObjectName(QStringLiteral("LoglistBox"));
    LoglistBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LoglistBox);
}

void LogPage::AddLog(const QString &text)
{
    LoglistBox->addItem(text);
    // Selecting the new last row scrolls it into view. repaint draws at once, so lines appear
    // while a long file is still being parsed.
    LoglistBox->setCurrentRow(LoglistBox->count() - 1);
    LoglistBox->repaint();
}

void LogPage::clear() { LoglistBox->clear(); }

int LogPage::count() const { return LoglistBox->count(); }

void LogPage::ParseLog(const QString &path)
{
    // The path goes to the POSIX reader in the local file-name encoding, and entries come back as
    // UTF-8.
    const QByteArray local = QFile::encodeName(path);
    LogParseResult r = parseLogFile(local.toStdString(), [this](std::string_view entry) {
        AddLog(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
    });
    if (!r.ok) {
        std::printf("%s file could not be read.\n%s\n", local.constData(), r.error.c_str());
        std::fflush(stdout);
    }
}

} // namespace ct
