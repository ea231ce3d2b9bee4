#include <QtTest>

class Test_parameters : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(Test_parameters)
#include "tst_parameters.moc"
