#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace ct {

// "Connect Device": shown while no terminal is attached.
class ConnectDevicePage : public QWidget {
    Q_OBJECT
public:
    explicit ConnectDevicePage(QWidget *parent = nullptr);
    QPlainTextEdit *textBox1;
};

} // namespace ct
