/*
 * Makes a self-signed certificate with openssl and serves HTTPS on the loopback address from a
 * thread of its own. listen() starts that thread and blocks on a promise until run() has loaded
 * the certificate and key and bound a port, or has given up with 0. Each connection collects bytes
 * until its header ends, records the request path under the mutex, asks the handler for a reply
 * and sends it after the reply's delay, then closes. paths() may be read from the test's thread
 * while the server thread appends.
 */
#pragma once

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <future>

// A self-signed certificate for 127.0.0.1 and localhost, made with the
// openssl command. Empty `error` on success.
struct TestCertificate {
    QString certFile;
    QString keyFile;
    QString error;

    static TestCertificate make(const QString &dir)
    {
        TestCertificate c;
        c.certFile = dir + QStringLiteral("/cert.pem");
        c.keyFile = dir + QStringLiteral("/key.pem");
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            c.error = QStringLiteral("openssl is not installed");
            return c;
        }
        QProcess p;
        p.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                          "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", c.keyFile, "-out",
                          c.certFile});
        // Waits up to a minute; a timeout or a non-zero exit fills `error` with openssl's stderr,
        // while the two paths are set either way.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            c.error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return c;
    }
};

// A stand-in for the production web service: HTTPS on 127.0.0.1, in its own
// thread (the lookup blocks the test's thread). The handler decides each
// answer from the request path.
class IccidTestService : public QThread {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };
    using Handler = std::function<Reply(const QByteArray &path)>;

    IccidTestService(const TestCertificate &cert, Handler handler) : cert_(cert), handler_(std::move(handler)) {}
    ~IccidTestService() override
    {
        // quit() must come first: after a successful listen the thread sits in exec() until its
        // loop is told to stop, and wait() would never return.
        quit();
        wait();
    }

    // Starts listening on `port` (0: any free one); returns the port, or 0.
    quint16 listen(quint16 port = 0)
    {
        wantedPort_ = port;
        // A promise gives its future only once, so a second listen() on the same object throws
        // std::future_error.
        std::future<quint16> listening = port_.get_future();
        start();
        return listening.get();
    }

    QByteArrayList paths() const
    {
        QMutexLocker lock(&mutex_);
        return paths_;
    }

protected:
    void run() override
    {
        QFile certFile(cert_.certFile);
        QFile keyFile(cert_.keyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            // Each early return still sets the promise; without it listen() would block forever.
            port_.set_value(0);
            return;
        }
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
        conf.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        // The server asks no certificate of its clients.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        QSslServer server;
        server.setSslConfiguration(conf);
        // The connection and its slot use the server as context, so they run in this thread's
        // event loop.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this, &server] {
            while (QTcpSocket *s = server.nextPendingConnection())
                serve(s);
        });
        if (!server.listen(QHostAddress::LocalHost, wantedPort_)) {
            port_.set_value(0);
            return;
        }
        // With port 0 this is the port the system picked.
        port_.set_value(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared by the slot's copies, so bytes from several readyRead calls add up.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            // The flag allows one reply per connection; bytes arriving after the blank line, such
            // as a body, are ignored.
            if (!request->contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            // "GET /a/b HTTP/1.1" splits into three words, so the path is "/a/b"; a request line
            // without a space gives an empty path.
            const QByteArrayList words = request->left(request->indexOf("\r\n")).split(' ');
            const QByteArray path = words.size() > 1 ? words[1] : QByteArray();
            {
                QMutexLocker lock(&mutex_);
                paths_ << path;
            }
            // Runs on the server thread, outside the mutex.
            const Reply reply = handler_(path);
            // With the socket as context, the timer is dropped if the socket is gone before the
            // delay ends.
            QTimer::singleShot(reply.delayMs, socket, [socket, reply] {
                QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: text/plain\r\n"
                                  "Content-Length: " + QByteArray::number(reply.body.size())
                                  + "\r\nConnection: close\r\n\r\n";
                socket->write(head + reply.body);
                socket->disconnectFromHost();
            });
        });
    }

    TestCertificate cert_;
    Handler handler_;
    quint16 wantedPort_ = 0;
    std::promise<quint16> port_;
    // Mutable so that the const paths() can lock it.
    mutable QMutex mutex_;
    QByteArrayList paths_;
};
