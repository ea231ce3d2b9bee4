#include "app/ConnectDevicePage.h"

#include "terminal/Ui.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ct {

ConnectDevicePage::ConnectDevicePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectDevicetabPage"));
    textBox1 = new QPlainTextEdit(QStringLiteral("Connect the device to the computer with a microUSB cable."), this);
    textBox1->setObjectName(QStringLiteral("textBox1"));
    textBox1->setAccessibleName(QStringLiteral("Connect Device"));
    // Read-only rather than disabled: the instruction in the palette's own
    // text colour, not greyed out.
    textBox1->setReadOnly(true);
    QFont f = textBox1->font();
    f.setPointSizeF(21.75);
    f.setBold(true);
    textBox1->setFont(f);
    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(textBox1);
}

} // namespace ct
