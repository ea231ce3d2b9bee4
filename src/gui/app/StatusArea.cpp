/*
 * Builds the "Status Window" group and the list inside it. StatusList adds to a plain list widget
 * a Ctrl+C copy of the selected lines, "Copy all" and "Save status as…" in its context menu, a
 * tooltip only for lines too wide to read, and a scroll position that stays at the bottom across
 * resizes. StatusArea lays out the read-settings box, the clear button, the list and the hidden
 * notice, bar and stop button, hands the list and bar to the context, and reports a save's outcome
 * as a status line. keepBoxOnFirstLine wraps a check box's style in FirstLineCheckStyle.
 */
#include "app/StatusArea.h"

#include "terminal/LongOperation.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace ct {

namespace {

// A check box whose caption runs over two lines keeps its box level with
// the first line rather than between the two.
class FirstLineCheckStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only the check box indicator is moved, and only when the option is a button option; every
    // other element comes back exactly as the base style gives it.
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override
    {
        QRect r = QProxyStyle::subElementRect(element, option, widget);
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element == SE_CheckBoxIndicator && button) {
            // The caption is drawn centred in its rectangle, the box level
            // with the middle of its first line.
            const QRect contents = QProxyStyle::subElementRect(SE_CheckBoxContents, option, widget);
            // Lines are counted by newline characters, so a caption ending in "\n", as the
            // read-settings one does, counts as two lines even with an empty second line.
            const int lines = static_cast<int>(button->text.count(QLatin1Char('\n'))) + 1;
            const int line = button->fontMetrics.lineSpacing();
            // Example: contents centred at y=20, two lines of 16 px: 20 - 16 + 8 = 12, the middle
            // of the first line; a 13 px box then gets its top at 12 - 6 = 6.
            const int firstLineMiddle = contents.center().y() - (lines * line) / 2 + line / 2;
            // The max keeps the box from rising above the top of the widget when the caption is
            // taller than the widget's own rectangle.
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
        // A copy, so each piece gets its own rectangle while the state, text and palette carry
        // over from the original option.
        QStyleOptionButton part = *button;
        // This calls the override above, so the indicator lands level with the first line rather
        // than where the base style would put it.
        part.rect = subElementRect(SE_CheckBoxIndicator, button, widget);
        drawPrimitive(PE_IndicatorCheckBox, &part, painter, widget);
        part.rect = subElementRect(SE_CheckBoxContents, button, widget);
        // CE_CheckBoxLabel is not CE_CheckBox, so this call falls through to the base style and
        // cannot recurse.
        drawControl(CE_CheckBoxLabel, &part, painter, widget);
        if (button->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Only the QStyleOption part (state, palette, font metrics and so on) is copied into
            // the focus option; its rectangle is set next.
            focus.QStyleOption::operator=(*button);
            focus.rect = subElementRect(SE_CheckBoxFocusRect, button, widget);
            drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
        }
    }
};

} // namespace

StatusList::StatusList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    copyAction = new QAction(QStringLiteral("&Copy"), this);
    copyAction->setObjectName(QStringLiteral("StatusCopyAction"));
    copyAction->setShortcut(QKeySequence::Copy);
    // Ctrl+C itself is taken in keyPressEvent(); the menu shows the key.
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    copyAllAction = new QAction(QStringLiteral("Copy &all"), this);
    copyAllAction->setObjectName(QStringLiteral("StatusCopyAllAction"));
    saveAction = new QAction(QStringLiteral("&Save status as…"), this);
    saveAction->setObjectName(QStringLiteral("StatusSaveAction"));
    // With nothing selected, text(true) is empty and the clipboard is set to an empty string.
    connect(copyAction, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(text(true)); });
    connect(copyAllAction, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(text(false)); });
    connect(saveAction, &QAction::triggered, this, [this] {
        // An unset chooser or an empty path both count as cancelled: nothing is written and saved
        // is not emitted.
        const QString path = chooseSaveFile ? chooseSaveFile() : QString();
        if (!path.isEmpty())
            emit saved(path, saveTo(path));
    });
    // The default chooser opens a save dialog over the window, starting at status.txt in the
    // current directory.
    chooseSaveFile = [this] {
        return QFileDialog::getSaveFileName(window(), QStringLiteral("Save status as"),
                                            QDir::current().filePath(QStringLiteral("status.txt")),
                                            QStringLiteral("Text files (*.txt);;All files (*)"));
    };
}

// Whether the list sat at the bottom is read before the base resize changes the scroll range; a
// list the operator has scrolled up is left where it is.
void StatusList::resizeEvent(QResizeEvent *event)
{
    const QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QListWidget::resizeEvent(event);
    if (atEnd)
        scrollToBottom();
}

QString StatusList::toolTipFor(const QListWidgetItem *line) const
{
    if (!line)
        return QString();
    // The room the line has: the list's visible width, less the item's own
    // margins (the list may also scroll sideways, but a tooltip is quicker).
    const QRect shown = visualItemRect(line);
    const int room = viewport()->width() - std::max(0, shown.left()) - 2 * frameWidth()
                     - style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) * 2;
    const int needed = QFontMetrics(line->font()).horizontalAdvance(line->text());
    // An empty result tells viewportEvent to hide any tooltip still shown.
    return needed > room ? line->text() : QString();
}

bool StatusList::viewportEvent(QEvent *event)
{
    // Tooltip events are answered here and reported handled, so the base list never shows an
    // item's own tooltip; over empty space itemAt gives null, toolTipFor returns empty and the tip
    // is hidden.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = toolTipFor(itemAt(help->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualItemRect(itemAt(help->pos())));
        return true;
    }
    return QListWidget::viewportEvent(event);
}

void StatusList::keyPressEvent(QKeyEvent *event)
{
    // Every selected line, not only the current one as a list would.
    if (event->matches(QKeySequence::Copy)) {
        // The same handler as the menu entry, so Ctrl+C copies every selected line in list order.
        copyAction->trigger();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// The menu is built on each request; Copy is enabled only with a selection, Copy all and Save only
// when the list has lines.
void StatusList::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    copyAction->setEnabled(!selectedItems().isEmpty());
    copyAllAction->setEnabled(count() > 0);
    saveAction->setEnabled(count() > 0);
    menu.addAction(copyAction);
    menu.addAction(copyAllAction);
    menu.addSeparator();
    menu.addAction(saveAction);
    menu.exec(event->globalPos());
    // Copy is enabled again once the menu closes, because keyPressEvent routes Ctrl+C through this
    // same action and an empty selection at menu time must not leave it disabled.
    copyAction->setEnabled(true);
}

// Example: lines "a", "b", "c" with only "b" selected give "b\n" for true and "a\nb\nc\n" for
// false; with no matching line the result is empty, not "\n".
QString StatusList::text(bool selectedOnly) const
{
    QStringList lines;
    for (int k = 0; k < count(); ++k)
        if (!selectedOnly || item(k)->isSelected())
            lines << item(k)->text();
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString StatusList::saveTo(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failure leaves
    // any earlier file there as it was.
    QSaveFile file(path);
    // The checks short-circuit: nothing is written unless the open succeeds, and no commit is
    // tried after a failed write; any failure returns the file's error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text(false).toUtf8()) < 0 || !file.commit())
        return file.errorString();
    return QString();
}

StatusArea::StatusArea(TerminalContext &ctx, QWidget *parent) : QGroupBox(QStringLiteral("Status Window"), parent)
{
    // Object names are how other code finds these widgets; StatusLog::attach looks up
    // "StatusWindow" by name.
    setObjectName(QStringLiteral("groupBox6"));
    ReadSettingscheckBox =
        ui::checkBox(this, "ReadSettingscheckBox", QStringLiteral("Read settings when de&vice connected\n"), true);
    keepBoxOnFirstLine(ReadSettingscheckBox);
    ClearStatus = ui::button(this, "ClearStatus", QStringLiteral("Clear Status Wind&ow"));
    StatusWindow = new StatusList(this);
    StatusWindow->setObjectName(QStringLiteral("StatusWindow"));
    StatusWindow->setAccessibleName(QStringLiteral("Status Window"));
    // A few lines at the least; the splitter above gives it more.
    StatusWindow->setMinimumHeight(4 * StatusWindow->fontMetrics().lineSpacing() + 2 * StatusWindow->frameWidth());
    auto *statusLayout = new QVBoxLayout(this);
    auto *statusTop = new QHBoxLayout;
    // AlignTop keeps the box and the button level at the top while the two-line check box is the
    // taller of the two.
    statusTop->addWidget(ReadSettingscheckBox, 1, Qt::AlignTop);
    statusTop->addWidget(ClearStatus, 0, Qt::AlignTop);
    statusLayout->addLayout(statusTop);
    statusLayout->addWidget(StatusWindow, 1);
    UnplugNoticelabel = new QLabel(LongOperation::Notice, this);
    UnplugNoticelabel->setObjectName(QStringLiteral("UnplugNoticelabel"));
    QFont noticeFont = UnplugNoticelabel->font();
    noticeFont.setBold(true);
    UnplugNoticelabel->setFont(noticeFont);
    UnplugNoticelabel->setVisible(false);
    statusLayout->addWidget(UnplugNoticelabel);
    WaitProgressBar = new QProgressBar(this);
    WaitProgressBar->setObjectName(QStringLiteral("WaitProgressBar"));
    WaitProgressBar->setAccessibleName(QStringLiteral("Progress"));
    WaitProgressBar->setVisible(false);
    StopWaitingbutton = ui::button(this, "StopWaitingbutton", QStringLiteral("&Stop waiting"));
    StopWaitingbutton->setVisible(false);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(WaitProgressBar, 1);
    progressRow->addWidget(StopWaitingbutton);
    statusLayout->addLayout(progressRow);
    // The context is handed widgets that this group owns as their parent.
    ctx.setStatusWindow(StatusWindow);
    ctx.setProgressBar(WaitProgressBar);
    // The lambda's context object is ctx, so the connection goes away with it; paths are shown
    // with the platform's separators.
    connect(StatusWindow, &StatusList::saved, &ctx, [&ctx](const QString &path, const QString &error) {
        if (error.isEmpty())
            ctx.AddStatus(QStringLiteral("Status saved to %1.").arg(QDir::toNativeSeparators(path)));
        else
            ctx.AddStatus(QStringLiteral("Status NOT saved to %1: %2.").arg(QDir::toNativeSeparators(path), error));
    });
}

// A new base style of the application's style name is created rather than passing the
// application's style itself, because a proxy style takes ownership of its base; the proxy is
// parented to the box, since setStyle does not take ownership.
void keepBoxOnFirstLine(QCheckBox *box)
{
    auto *firstLine = new FirstLineCheckStyle(QStyleFactory::create(QApplication::style()->name()));
    firstLine->setParent(box);
    box->setStyle(firstLine);
}

} // namespace ct
