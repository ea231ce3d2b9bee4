#include "terminal/TerminalContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QProgressBar>
#include <QThread>

namespace ct {

TerminalContext::TerminalContext(DeviceLink &link_, AppSettings &settings_, QObject *parent)
    : QObject(parent), link(link_), settings(settings_)
{
    link.exchange.setTimeouts(settings.timeouts());
}

void TerminalContext::AddStatus(const QString &item)
{
    if (!statusWindow_)
        return;
    statusWindow_->addItem(item);
    statusWindow_->setCurrentRow(statusWindow_->count() - 1);
    statusWindow_->scrollToBottom();
    statusWindow_->repaint();
}

void TerminalContext::ClearStatus()
{
    if (!statusWindow_)
        return;
    statusWindow_->clear();
    statusWindow_->repaint();
}

QStringList TerminalContext::statusLines() const
{
    QStringList lines;
    if (statusWindow_)
        for (int k = 0; k < statusWindow_->count(); ++k)
            lines << statusWindow_->item(k)->text();
    return lines;
}

void TerminalContext::showProgress(int value, int maximum)
{
    if (!progressBar_)
        return;
    progressBar_->setRange(0, maximum);
    progressBar_->setValue(value);
    progressBar_->setVisible(true);
    progressBar_->repaint();
}

void TerminalContext::hideProgress()
{
    if (progressBar_)
        progressBar_->setVisible(false);
}

void TerminalContext::setTerminalDrive(const QString &path)
{
    link.setTerminalDrive(toWire(path).toStdString());
}

QByteArray TerminalContext::toWire(const QString &text) { return text.toLatin1(); }

QString TerminalContext::fromWire(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

TerminalContext::Operation::Operation(TerminalContext &ctx) : ctx_(ctx) { ++ctx_.busy_; }

TerminalContext::Operation::~Operation()
{
    if (--ctx_.busy_ == 0)
        emit ctx_.operationsFinished();
}

void TerminalContext::run(const std::function<void()> &action)
{
    Operation op(*this);
    action();
}

void TerminalContext::wait(int ms)
{
    if (waitHook) {
        waitHook(ms);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
}

} // namespace ct
