/*
 * Shows one fixed instruction in a large bold text box that is read-only and disabled, filling the
 * page through a vertical layout; the page and the box carry object names.
 */
#include "app/ConnectDevicePage.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ct {

ConnectDevicePage::ConnectDevicePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectDevicetabPage"));
    textBox1 = new QPlainTextEdit(QStringLiteral("Connect the device to the computer with a microUSB cable."), this);
    textBox1->setObjectName(QStringLiteral("textBox1"));
    textBox1->setReadOnly(true);
    textBox1->setEnabled(false);
    QFont f = textBox1->font();
    f.setPointSizeF(21.75);
    f.setBold(true);
    textBox1->setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(textBox1);
}

} // namespace ct
