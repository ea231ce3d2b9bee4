#include "terminal/TerminalContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QEventLoop>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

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

QString TerminalContext::TerminalDrive() const { return QFile::decodeName(QByteArray::fromStdString(link.TerminalDrive)); }

void TerminalContext::setTerminalDrive(const QString &path)
{
    link.setTerminalDrive(QFile::encodeName(path).toStdString());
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

namespace {

// Drops operator input while a wait runs; everything else (painting,
// timers, device notifications) goes on.
class InputBlocker : public QObject {
public:
    InputBlocker()
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~InputBlocker() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::Close: // closing the window mid-operation, too
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void TerminalContext::wait(int ms)
{
    Operation op(*this);
    if (waitHook) {
        waitHook(ms);
        return;
    }
    if (ms <= 0)
        return;
    InputBlocker blocker;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace ct
