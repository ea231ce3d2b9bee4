/*
 * Builders create a Qt control as a child of the given parent, set its object name from the
 * Latin-1 C string and its starting state, and return it for the caller's layout. scrollingPage
 * instead reshapes an existing page: it gives the page a margin-free layout holding a scroll area
 * and returns the inner widget that receives the page's controls.
 */
#include "terminal/Ui.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ct::ui {

QPushButton *button(QWidget *parent, const char *name, const QString &caption, bool enabled)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setEnabled(enabled);
    // Without this, a button inside a dialog can become the default one and fire when Enter is
    // pressed in another control.
    b->setAutoDefault(false);
    return b;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, bool checked, bool enabled)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    c->setEnabled(enabled);
    return c;
}

QComboBox *comboBox(QWidget *parent, const char *name, const QStringList &items, bool editable, bool enabled)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // addItems selects the first item of an empty combo, so this clears the choice and the box
    // starts blank.
    c->setCurrentIndex(-1);
    c->setEnabled(enabled);
    return c;
}

QSpinBox *spinBox(QWidget *parent, const char *name, int min, int max, int value, bool enabled)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    s->setValue(value);
    s->setEnabled(enabled);
    return s;
}

QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength, bool enabled)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // A typing limit only: text the terminal sends is shown whole, which
    // QLineEdit::maxLength would cut.
    if (maxLength < 32767) {
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("^.{0,%1}$").arg(maxLength),
                               QRegularExpression::DotMatchesEverythingOption),
            e));
        e->setProperty("typingLimit", maxLength);
    }
    e->setEnabled(enabled);
    return e;
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

QLabel *label(QWidget *parent, const QString &caption, QWidget *buddy)
{
    auto *l = new QLabel(caption, parent);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QTextEdit *pathField(QWidget *parent, const char *name)
{
    auto *t = new QTextEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setReadOnly(true);
    t->setAcceptRichText(false);
    // Two text lines plus 8 pixels: a line spacing of 16 gives 40 pixels.
    t->setFixedHeight(t->fontMetrics().lineSpacing() * 2 + 8);
    return t;
}

QWidget *scrollingPage(QWidget *page)
{
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(page->objectName() + QStringLiteral("Content"));
    scroll->setWidget(content);
    // The page must have no layout yet, since a widget holds only one. setWidget has made the
    // scroll area the owner of content, and widgetResizable stretches content to the visible area.
    auto *frame = new QVBoxLayout(page);
    frame->setObjectName(QString::fromLatin1(PageFrameName));
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroll);
    return content;
}

} // namespace ct::ui
