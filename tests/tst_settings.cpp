#include <QtTest>

class Test_settings : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(Test_settings)
#include "tst_settings.moc"
