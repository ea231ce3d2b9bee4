// A local stand-in for the production web service, for trying the factory
// procedure with a simulated terminal:
//
//   iccid_test_service DIR [PORT]
//
// makes a self-signed certificate in DIR, listens on https://127.0.0.1:PORT
// (default 8443) and answers /web/getICCID/<serial> with the ICCID
// "8940" + the serial's last 15 characters + "1". Point the program at it
// with, in ~/.config/configtool/configtool.ini:
//
//   [Production]
//   IccidServiceUrl=https://127.0.0.1:8443
//   IccidCaFile=DIR/cert.pem

#include "IccidTestService.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: iccid_test_service DIR [PORT]\n");
        return 2;
    }
    const QString dir = QDir(args[1]).absolutePath();
    const quint16 port = args.size() > 2 ? static_cast<quint16>(args[2].toUInt()) : 8443;
    const TestCertificate cert = TestCertificate::make(dir);
    if (!cert.error.isEmpty()) {
        std::fprintf(stderr, "iccid_test_service: %s\n", qPrintable(cert.error));
        return 1;
    }
    IccidTestService service(cert, [](const QByteArray &path) {
        const QByteArray serial = QByteArray::fromPercentEncoding(path.mid(path.lastIndexOf('/') + 1));
        if (!path.startsWith("/web/getICCID/") || serial.size() < 15)
            return IccidTestService::Reply{404, "unknown serial", 0};
        std::printf("ICCID asked for %s\n", serial.constData());
        std::fflush(stdout);
        return IccidTestService::Reply{200, "8940" + serial.right(15) + "1", 0};
    });
    const quint16 listening = service.listen(port);
    if (listening == 0) {
        std::fprintf(stderr, "iccid_test_service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("Listening on https://127.0.0.1:%u\nIccidServiceUrl=https://127.0.0.1:%u\nIccidCaFile=%s\n", listening,
                listening, qPrintable(cert.certFile));
    std::fflush(stdout);
    return app.exec();
}
