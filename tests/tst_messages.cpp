#include <QtTest>

class Test_messages : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(Test_messages)
#include "tst_messages.moc"
