#include <QtTest>

class Test_firmware : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(Test_firmware)
#include "tst_firmware.moc"
