#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

struct pg_conn;

namespace ct {

// One connection to a PostgreSQL server through libpq's asynchronous
// calls: every wait for the server goes through `pause`, so the window
// keeps painting, and every wait has an end, so it never hangs on a server
// that went away.
class PgSession {
public:
    struct Options {
        int connectTimeoutS = 5;
        int statementTimeoutS = 10; // lock_timeout and statement_timeout of the session
        QString applicationName;
    };
    using Param = std::optional<QByteArray>; // nullopt: SQL NULL; text in UTF-8
    struct Result {
        bool ok = false;
        QString error;    // libpq's or the server's message, one line
        QByteArray state; // SQLSTATE, when the server reported the error
        std::vector<std::vector<std::optional<QString>>> rows;
        bool connectionLost = false;
    };

    explicit PgSession(const std::function<void(int ms)> &pause);
    ~PgSession();
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;

    // Connects with `conninfo` (a URI or key/value text) and sets the
    // session's time-outs. False with `error` set when it cannot.
    bool open(const QString &conninfo, const Options &options, QString &error);
    bool isOpen() const;
    void close();

    // Runs one statement whose parameters are $1, $2, ...
    Result exec(const char *sql, const std::vector<Param> &params = {});

    // Test hook: called with a name at points worth stopping at.
    std::function<void(const char *point)> checkpoint;

    // A connection text's keywords; false when libpq cannot parse it.
    static bool parse(const QString &conninfo, std::vector<std::pair<QByteArray, QByteArray>> &keywords,
                      QString &error);
    // user@host:port/dbname of a connection text, never its password.
    static QString describe(const QString &conninfo);
    // The version of the libpq library the program runs with, "15.5".
    static QString libraryVersion();
    // `message` (libpq's or the server's) with the connection text and
    // anything in it that may be a password taken out: the connection text
    // itself, a password= value, the password of a URI (between ":" and
    // "@"), and a quoted piece of the connection text that is not its host,
    // port, user or database name.
    static QString scrub(const QString &message, const QString &conninfo);

private:
    bool waitSocket(bool forWrite, std::chrono::steady_clock::time_point deadline);
    QString lastError() const;

    const std::function<void(int ms)> &pause_;
    pg_conn *conn_ = nullptr;
    QString conninfo_; // to scrub messages with
    Options options_;
};

} // namespace ct
