#include "app/PageStrip.h"

#include <QApplication>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

namespace ct {

namespace {

// Tabs on the left side with their captions written across, like a list of
// pages: rotated captions would be hard to read, and a caption written
// across takes one line of height rather than its whole length.
class AcrossCaptionsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_TabBarTab && isSide(option))
            s.transpose();
        return s;
    }
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_TabBarTabLabel && isSide(option)) {
            QStyleOptionTab across(*qstyleoption_cast<const QStyleOptionTab *>(option));
            across.shape = QTabBar::RoundedNorth;
            QProxyStyle::drawControl(element, &across, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    static bool isSide(const QStyleOption *option)
    {
        const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
        return tab && (tab->shape == QTabBar::RoundedWest || tab->shape == QTabBar::TriangularWest);
    }
};

} // namespace

PageStrip::PageStrip(QWidget *parent) : QTabWidget(parent)
{
    tabBar()->setElideMode(Qt::ElideNone);
    auto *across = new AcrossCaptionsStyle(QStyleFactory::create(QApplication::style()->name()));
    across->setParent(tabBar());
    tabBar()->setStyle(across);
    tabBar()->installEventFilter(this);
}

bool PageStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != tabBar() || event->type() != QEvent::Shortcut)
        return QTabWidget::eventFilter(watched, event);
    // The tab bar turns the page; then the keyboard goes to it.
    static_cast<QObject *>(tabBar())->event(event);
    if (QWidget *control = firstControl(currentWidget()))
        control->setFocus(Qt::ShortcutFocusReason);
    return true;
}

QWidget *PageStrip::firstControl(QWidget *page)
{
    if (!page)
        return nullptr;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        // The scroll area around the page's controls is no control itself.
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !qobject_cast<QScrollArea *>(w))
            return w;
    }
    return nullptr;
}

int PageStrip::rowLength() const
{
    QStringList captions;
    for (int k = 0; k < count(); ++k)
        captions << tabText(k);
    const QFont font = tabBar()->font();
    if (captions != measuredCaptions_ || font != measuredFont_) {
        QTabBar probe;
        probe.setFont(font);
        for (const QString &caption : captions)
            probe.addTab(caption);
        measuredLength_ = probe.sizeHint().width();
        measuredCaptions_ = captions;
        measuredFont_ = font;
    }
    return measuredLength_;
}

void PageStrip::resizeEvent(QResizeEvent *event)
{
    QTabWidget::resizeEvent(event);
    fit();
}

void PageStrip::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    fit();
}

void PageStrip::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    fit();
}

void PageStrip::changeEvent(QEvent *event)
{
    QTabWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

void PageStrip::fit()
{
    const TabPosition side = rowLength() > width() - 8 ? West : North;
    if (side != tabPosition())
        setTabPosition(side);
    // On the left, every caption stays in view: the strip is never shorter
    // than the list of captions.
    setMinimumHeight(side == West ? tabBar()->sizeHint().height() + 2 * frameWidth() : 0);
}

int PageStrip::frameWidth() const { return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this); }

} // namespace ct
