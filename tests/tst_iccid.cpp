/*
 * Runs the ICCID lookup client against a local HTTPS test service that answers each request with a
 * status, body and delay chosen by the test. Each row drives lookupIccid once and checks its text
 * and error pair: text filled and error empty on success, text empty and error set otherwise.
 * Other tests cover a port with nothing listening, how the serial is escaped into one path
 * segment, and refusing any address that is not HTTPS.
 */
#include "IccidTestService.h"

#include "production/IccidLookup.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ct;

namespace {
// A well-formed answer body used by several rows; text from lookups is compared against it
// verbatim.
const QByteArray Iccid = "89400112345678901234";
}

class TestIccid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The certificate is made once and shared by every test; without it no HTTPS service can
        // run, so the whole case is skipped.
        QVERIFY(dir.isValid());
        cert = TestCertificate::make(dir.path());
        if (!cert.error.isEmpty())
            QSKIP(qPrintable(cert.error));
    }

    // Every kind of answer the service (or the network) can give.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("trustCertificate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // a part of the reason

        // Only the line end is dropped: 20 characters come back, not 22.
        QTest::newRow("ICCID") << 200 << Iccid << 0 << true << QString::fromLatin1(Iccid) << QString();
        QTest::newRow("ICCID and line end") << 200 << Iccid + "\r\n" << 0 << true << QString::fromLatin1(Iccid) << QString();
        QTest::newRow("3 characters") << 200 << QByteArray("abc") << 0 << true << "abc" << QString();
        // Exactly 4096 bytes is still accepted, while the 10 MB row below fails with the size
        // reason and no partial text.
        QTest::newRow("4096 bytes") << 200 << QByteArray(4096, '7') << 0 << true << QString(4096, QLatin1Char('7'))
                                    << QString();
        QTest::newRow("10 MB") << 200 << QByteArray(10 * 1024 * 1024, '7') << 0 << true << QString()
                               << "longer than 4096 bytes";
        // The body holds digits like an answer, so the check below shows a 500 body never leaks
        // into text or error.
        QTest::newRow("500") << 500 << QByteArray("Internal error 8940011234567890123") << 0 << true << QString()
                             << "HTTP 500";
        QTest::newRow("404") << 404 << QByteArray() << 0 << true << QString() << "HTTP 404";
        // A 3000 ms delay against the one-second timeoutS set below must give a timeout.
        QTest::newRow("slow") << 200 << Iccid << 3000 << true << QString() << "timed out";
        QTest::newRow("certificate not trusted") << 200 << Iccid << 0 << false << QString() << "certificate";
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(bool, trustCertificate);
        QFETCH(QString, text);
        QFETCH(QString, error);

        // The reply ignores the request and uses the current row's values, captured by reference.
        IccidTestService service(cert, [&](const QByteArray &) { return IccidTestService::Reply{status, body, delayMs}; });
        const quint16 port = service.listen();
        QVERIFY(port != 0);
        IccidService s;
        s.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(port);
        s.caFile = trustCertificate ? cert.certFile : QString();
        // One second keeps the slow row short and still below its 3000 ms delay.
        s.timeoutS = 1;
        const IccidAnswer a = lookupIccid(s, QStringLiteral("TM000000000000123"));
        QCOMPARE(a.text, text);
        if (error.isEmpty())
            QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
        else
            QVERIFY2(a.error.contains(error, Qt::CaseInsensitive), qPrintable(a.error));
        // The reason is libcurl's or ours, never the service's body.
        QVERIFY(!a.error.contains(QStringLiteral("Internal error")));
    }

    // Listening on port 0 and closing again yields a local port with nothing behind it, so the
    // connection itself fails.
    void noServiceListening()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        IccidService s;
        s.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(port);
        s.caFile = cert.certFile;
        const IccidAnswer a = lookupIccid(s, QStringLiteral("TM000000000000123"));
        QVERIFY(a.text.isEmpty());
        QVERIFY(!a.error.isEmpty());
    }

    // Nothing in the serial field may change which resource is asked for.
    void serialStaysInItsPathSegment_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("plain") << "" << "TM000000000000123" << QByteArray("/web/getICCID/TM000000000000123");
        // Blanks, slashes and dots are percent-encoded, so "../" cannot climb out of the getICCID
        // segment.
        QTest::newRow("blank and slash") << "" << "TM 00/../../admin" << QByteArray("/web/getICCID/TM%2000%2F..%2F..%2Fadmin");
        QTest::newRow("query and fragment") << "" << "T?a=1#x%" << QByteArray("/web/getICCID/T%3Fa%3D1%23x%25");
        QTest::newRow("empty") << "" << "" << QByteArray("/web/getICCID/");
        // A base path ending in a slash is joined without doubling it.
        QTest::newRow("base with path and slash") << "/factory/" << "TM1" << QByteArray("/factory/web/getICCID/TM1");
    }
    void serialStaysInItsPathSegment()
    {
        QFETCH(QString, base);
        QFETCH(QString, serial);
        QFETCH(QByteArray, path);
        IccidTestService service(cert, [](const QByteArray &) { return IccidTestService::Reply{200, Iccid, 0}; });
        const quint16 port = service.listen();
        QVERIFY(port != 0);
        IccidService s;
        s.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(port) + base;
        s.caFile = cert.certFile;
        const IccidAnswer a = lookupIccid(s, serial);
        QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
        // Exactly one request was made, and its raw path is the escaped one.
        QCOMPARE(service.paths(), QByteArrayList{path});
    }

    // An address that is not HTTPS, or none at all, sends nothing.
    void onlyHttps_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("unset") << QString();
        QTest::newRow("plain http") << QStringLiteral("http://127.0.0.1:%1");
        // The port lands in the fragment here, so only the http row points at the listening
        // server.
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd#%1");
    }
    void onlyHttps()
    {
        QFETCH(QString, base);
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        IccidService s;
        // An empty base stays empty instead of going through arg, which would leave it empty
        // anyway.
        s.baseUrl = base.isEmpty() ? QString() : base.arg(plain.serverPort());
        s.timeoutS = 2;
        const IccidAnswer a = lookupIccid(s, QStringLiteral("TM000000000000123"));
        QVERIFY(a.text.isEmpty());
        QVERIFY(!a.error.isEmpty());
        // The plain server sees no connection at all, so nothing was sent before the refusal.
        QVERIFY(!plain.waitForNewConnection(100));
    }

private:
    // Owns the certificate files for the whole run; cert only refers to paths inside it.
    QTemporaryDir dir;
    TestCertificate cert;
};

QTEST_GUILESS_MAIN(TestIccid)
#include "tst_iccid.moc"
