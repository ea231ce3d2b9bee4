#include "app/StatusArea.h"

#include <QApplication>
#include <QCheckBox>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace ct {

namespace {

// A check box whose caption runs over two lines keeps its box level with
// the first line rather than between the two.
class FirstLineCheckStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override
    {
        QRect r = QProxyStyle::subElementRect(element, option, widget);
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element == SE_CheckBoxIndicator && button) {
            // The caption is drawn centred in its rectangle, the box level
            // with the middle of its first line.
            const QRect contents = QProxyStyle::subElementRect(SE_CheckBoxContents, option, widget);
            const int lines = static_cast<int>(button->text.count(QLatin1Char('\n'))) + 1;
            const int line = button->fontMetrics.lineSpacing();
            const int firstLineMiddle = contents.center().y() - (lines * line) / 2 + line / 2;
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
        QStyleOptionButton part = *button;
        part.rect = subElementRect(SE_CheckBoxIndicator, button, widget);
        drawPrimitive(PE_IndicatorCheckBox, &part, painter, widget);
        part.rect = subElementRect(SE_CheckBoxContents, button, widget);
        drawControl(CE_CheckBoxLabel, &part, painter, widget);
        if (button->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*button);
            focus.rect = subElementRect(SE_CheckBoxFocusRect, button, widget);
            drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
        }
    }
};

} // namespace

void StatusList::resizeEvent(QResizeEvent *event)
{
    const QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QListWidget::resizeEvent(event);
    if (atEnd)
        scrollToBottom();
}

void keepBoxOnFirstLine(QCheckBox *box)
{
    auto *firstLine = new FirstLineCheckStyle(QStyleFactory::create(QApplication::style()->name()));
    firstLine->setParent(box);
    box->setStyle(firstLine);
}

} // namespace ct
