#include <QtTest>

class Test_crc : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(Test_crc)
#include "tst_crc.moc"
