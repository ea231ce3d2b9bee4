/*
 * Shows the model's state on the window's fields. A line edit of a text field that the model
 * refuses gets an outline and the reason in its tooltip; this is checked on every change of its
 * text. Each field in the model's unwritten set gets a dot, and so does the caption of the page
 * that holds it. Debug switches carry the dot as an icon on their list row. Every other control
 * gets a small Dot widget, placed over its corner and kept there by an event filter. refresh
 * redraws everything after each run of operations ends.
 */
#include "app/FieldMarks.h"

#include "terminal/StateColours.h"
#include "terminal/TerminalContext.h"

#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <set>


namespace ct {

namespace {

// The mark of a field that waits to be written: a dot in the palette's
// highlight colour, over the control's top left corner.
class Dot : public QWidget {
public:
    explicit Dot(QWidget *parent) : QWidget(parent)
    {
        // Clicks on the dot reach the control under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("UnwrittenDot"));
        setToolTip(FieldMarks::WaitingText);
    }
    // Two thirds of the font's line height, at least 9 px: a line height of 18 gives 12, one of 12
    // gives 8 and so 9.
    static int diameter(const QWidget *w) { return std::max(9, w->fontMetrics().height() * 2 / 3); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::HighlightedText), 1));
        p.setBrush(palette().color(QPalette::Highlight));
        // The half-pixel inset keeps the 1 px outline inside the widget, where it would otherwise
        // be clipped.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The same dot as a pixmap, for places that take an icon: debug list rows and tab captions. A 1 px
// transparent border surrounds it.
QIcon dotIcon(const QPalette &palette, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::Highlight));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    return QIcon(pixmap);
}

} // namespace

const QString FieldMarks::WaitingText = QStringLiteral("Loaded from a configuration file: not written yet");

FieldMarks::FieldMarks(TerminalContext &ctx, QTabWidget &strip)
    : QObject(&strip), ctx_(ctx), strip_(strip), controls_(fieldControls(ctx.pages))
{
    // Only line edits of text fields are checked. Each one is checked once here, so text already
    // in the pages is marked before any typing.
    for (const FieldControl &c : controls_) {
        auto *edit = qobject_cast<QLineEdit *>(c.control);
        if (!edit || c.field->kind != FieldKind::Text)
            continue;
        const FieldDef *field = c.field;
        connect(edit, &QLineEdit::textChanged, this, [this, edit, field] { check(edit, *field); });
        check(edit, *field);
    }
    // Operations write and read fields, and change the pages in the strip.
    connect(&ctx_, &TerminalContext::operationsFinished, this, &FieldMarks::refresh);
}

// The dots are children of the pages' widgets, not of this object, so they are deleted here.
// QPointer gives null for a dot whose parent already deleted it, and deleting null does nothing.
FieldMarks::~FieldMarks()
{
    for (auto &[control, dot] : dots_)
        delete dot.data();
}

void FieldMarks::check(QLineEdit *edit, const FieldDef &field)
{
    QString why = ctx_.model.refusal(field, edit->text());
    // The first lookup inserts an empty reason, so an edit first seen with acceptable text returns
    // here without its style being touched.
    if (why == refused_[edit])
        return;
    refused_[edit] = why;
    if (why.isEmpty()) {
        edit->setStyleSheet(QString());
        edit->setToolTip(QString());
        return;
    }
    const QColor colour = stateColours(StateColour::FieldRefused, edit->palette()).foreground;
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 2px; padding: 1px; }")
                            .arg(colour.name()));
    // why is not empty here; "too long" becomes the tooltip "Too long.".
    why[0] = why[0].toUpper();
    edit->setToolTip(why + QLatin1Char('.'));
}

void FieldMarks::refresh()
{
    // Reads may have changed what counts as sent by the terminal.
    for (const FieldControl &c : controls_)
        if (auto *edit = qobject_cast<QLineEdit *>(c.control); edit && c.field->kind == FieldKind::Text)
            check(edit, *c.field);

    const std::set<const FieldDef *> &waiting = ctx_.model.unwritten;
    std::set<QWidget *> pages;
    std::set<QWidget *> dotted;
    for (const FieldControl &c : controls_) {
        const bool marked = waiting.count(c.field) != 0;
        // A debug switch shares the list with the other switches, so its row's icon carries the
        // mark and it never gets a floating dot.
        if (c.entry >= 0) {
            auto *list = static_cast<QListWidget *>(c.control);
            if (QListWidgetItem *item = list->item(c.entry)) {
                item->setIcon(marked ? dotIcon(list->palette(), Dot::diameter(list)) : QIcon());
                item->setToolTip(marked ? WaitingText : QString());
            }
        } else if (marked) {
            dotted.insert(c.control);
        }
        if (!marked)
            continue;
        // Only pages now in the strip count; a field on a page the profile hides marks no caption.
        for (int k = 0; k < strip_.count(); ++k)
            if (strip_.widget(k)->isAncestorOf(c.control))
                pages.insert(strip_.widget(k));
    }
    // Unwanted dots go first, along with the filter that kept them in place.
    for (auto it = dots_.begin(); it != dots_.end();) {
        if (dotted.count(it->first) == 0) {
            it->first->removeEventFilter(this);
            delete it->second.data();
            it = dots_.erase(it);
        } else {
            ++it;
        }
    }
    for (QWidget *control : dotted) {
        // A control with no parent gets no dot, and placeDot then finds nothing to move.
        if (dots_.count(control) == 0 && control->parentWidget()) {
            dots_[control] = new Dot(control->parentWidget());
            control->installEventFilter(this);
        }
        // Existing dots are placed again too, as their controls may have moved.
        placeDot(control);
    }
    // Every caption is set, so one whose fields were all written loses its icon.
    for (int k = 0; k < strip_.count(); ++k) {
        const bool marked = pages.count(strip_.widget(k)) != 0;
        QTabBar *bar = strip_.tabBar();
        bar->setTabIcon(k, marked ? dotIcon(bar->palette(), Dot::diameter(bar)) : QIcon());
        bar->setTabToolTip(k, marked ? WaitingText : QString());
    }
}

void FieldMarks::placeDot(QWidget *control)
{
    const auto it = dots_.find(control);
    if (it == dots_.end() || !it->second)
        return;
    QWidget *dot = it->second;
    const int d = Dot::diameter(control);
    // The dot is a sibling of the control, so these are the parent's coordinates. Moving it up and
    // left by a third of its size puts it over the corner: d = 12 with the control at (100, 50)
    // gives (96, 46).
    dot->setGeometry(control->x() - d / 3, control->y() - d / 3, d, d);
    dot->setVisible(control->isVisible());
    // Raised so that the control or later siblings do not cover it.
    dot->raise();
}

bool FieldMarks::eventFilter(QObject *watched, QEvent *event)
{
    // These events change the control's place or visibility; the event still goes on to the
    // control.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        placeDot(static_cast<QWidget *>(watched));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QString FieldMarks::refusalShown(const QWidget *control) const
{
    const auto it = refused_.find(control);
    // Empty for a control that was never checked.
    return it == refused_.end() ? QString() : it->second;
}

bool FieldMarks::dotShown(const FieldDef &field) const
{
    // The first control of the field decides, and a field with no control counts as unmarked.
    for (const FieldControl &c : controls_) {
        if (c.field != &field)
            continue;
        if (c.entry >= 0) {
            const QListWidgetItem *item = static_cast<QListWidget *>(c.control)->item(c.entry);
            return item && !item->icon().isNull();
        }
        const auto it = dots_.find(c.control);
        return it != dots_.end() && it->second;
    }
    return false;
}

bool FieldMarks::pageMarked(const QWidget *page) const
{
    // indexOf gives -1 for a page the strip does not show, which counts as unmarked.
    const int k = strip_.indexOf(const_cast<QWidget *>(page));
    return k >= 0 && !strip_.tabBar()->tabIcon(k).isNull();
}

} // namespace ct
