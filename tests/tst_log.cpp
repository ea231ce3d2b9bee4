#include <QtTest>

class Test_log : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(Test_log)
#include "tst_log.moc"
