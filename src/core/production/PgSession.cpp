/*
 * Drives one libpq connection through its nonblocking calls. open starts the connection and polls
 * it to completion against a deadline, then silences notices, switches to nonblocking mode and
 * sets the session's lock and statement time-outs. exec sends one statement, flushes it, and reads
 * every result until libpq has none left. Both wait through waitSocket, which makes short socket
 * waits and calls the pause callback between them until a deadline passes. Any lost connection is
 * closed, so isOpen turns false and a later exec answers "not connected". Error texts go through
 * scrub with the stored connection text; parse and describe read a connection text without
 * connecting.
 */
#include "production/PgSession.h"

#include "platform/Os.h"

#include <libpq-fe.h>

#include <QRegularExpression>

#include <cerrno>


namespace ct {

namespace {

// Trims the text and turns each remaining newline into a blank, so libpq's multi-line messages fit
// one status line. A trailing newline goes with the trim rather than becoming a blank.
QString oneLine(const char *text)
{
    QString s = QString::fromUtf8(text).trimmed();
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace

// The session keeps a reference to `pause`, not a copy, so the callable passed in must outlive the
// session.
PgSession::PgSession(const std::function<void(int ms)> &pause) : pause_(pause) {}

PgSession::~PgSession() { close(); }

// A handle whose status is no longer CONNECTION_OK, such as one broken mid-session, counts as
// closed even before close() frees it.
bool PgSession::isOpen() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

void PgSession::close()
{
    if (conn_)
        PQfinish(conn_);
    // Nulling the handle makes a second close() do nothing, and makes isOpen() and lastError() see
    // no connection.
    conn_ = nullptr;
}

// Empty when there is no handle. Because close() nulls the handle, callers read this before
// closing, as open() and exec() do.
QString PgSession::lastError() const { return conn_ ? scrub(oneLine(PQerrorMessage(conn_)), conninfo_) : QString(); }

bool PgSession::parse(const QString &conninfo, std::vector<std::pair<QByteArray, QByteArray>> &keywords,
                      QString &error)
{
    // Cleared first, so a failed parse leaves `keywords` empty rather than holding a previous
    // text's entries.
    keywords.clear();
    char *message = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &message);
    if (!options) {
        // libpq's parse message may quote the text being parsed, so it is scrubbed with that text.
        // Without a message, a fixed text is used.
        error = message ? scrub(oneLine(message), conninfo) : QStringLiteral("not a connection text");
        PQfreemem(message);
        return false;
    }
    // libpq ends the option array with an entry whose keyword is null. Keywords the text leaves
    // unset have a null value and are skipped.
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val)
            keywords.emplace_back(o->keyword, o->val);
    PQconninfoFree(options);
    return true;
}

QString PgSession::libraryVersion()
{
    // From PostgreSQL 10 on: major * 10000 + minor.
    const int v = PQlibVersion();
    // For example, 160002 gives 16 and 2, so the result is "16.2".
    return QStringLiteral("%1.%2").arg(v / 10000).arg(v % 10000);
}

QString PgSession::describe(const QString &conninfo)
{
    std::vector<std::pair<QByteArray, QByteArray>> keywords;
    QString error;
    if (!parse(conninfo, keywords, error))
        return QStringLiteral("the ledger");
    QByteArray user, host, port, dbname;
    // "host" always sets the host, but "hostaddr" only fills it while it is still empty, so a host
    // name wins over an address whatever their order. With no "@", lastIndexOf gives -1 and mid(0)
    // keeps the whole value.
    for (const auto &[key, value] : keywords) {
        if (key == "user")
            user = value;
        else if (key == "host" || (key == "hostaddr" && host.isEmpty()))
            // A URI whose password holds an "@" has the rest of the
            // password in front of the host name.
            host = value.mid(value.lastIndexOf('@') + 1);
        else if (key == "port")
            port = value;
        else if (key == "dbname")
            dbname = value;
    }
    QString text = QString::fromUtf8(host.isEmpty() ? QByteArray("local") : host);
    if (!port.isEmpty())
        text += QLatin1Char(':') + QString::fromUtf8(port);
    if (!user.isEmpty())
        text = QString::fromUtf8(user) + QLatin1Char('@') + text;
    if (!dbname.isEmpty())
        text += QLatin1Char('/') + QString::fromUtf8(dbname);
    return text;
}

// Hides in five passes, in this order: the whole connection text, each parsed password value, any
// password= value, a URI's password, and each quoted piece of the connection text that is not one
// of its naming values.
QString PgSession::scrub(const QString &message, const QString &conninfo)
{
    const QString hidden = QStringLiteral("...");
    QString text = message;
    // Trimmed, so a message that quotes the connection text without its surrounding blanks is
    // still matched.
    if (!conninfo.trimmed().isEmpty())
        text.replace(conninfo.trimmed(), hidden);
    // The values that name the ledger may stay; any other piece of the
    // connection text may be (part of) a password.
    QStringList named;
    char *parseError = nullptr;
    // When the text cannot be parsed, `named` stays empty, and every quoted piece found in the
    // connection text is hidden below.
    if (PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &parseError)) {
        for (PQconninfoOption *o = options; o->keyword; ++o) {
            // An empty value carries nothing to hide or to keep.
            if (!o->val || !*o->val)
                continue;
            const QString value = QString::fromUtf8(o->val);
            const QByteArray key(o->keyword);
            if (key == "password")
                text.replace(value, hidden);
            else if (key == "host" || key == "hostaddr" || key == "port" || key == "user" || key == "dbname")
                named << value;
        }
        PQconninfoFree(options);
    }
    PQfreemem(parseError);
    // Matches "password", optional blanks, "=", and then either a single-quoted value with
    // backslash escapes or a run of non-blanks. The closing quote is optional, so a message cut
    // short inside the value still matches. Group 1 is kept, so "password = 'a b'" becomes
    // "password = ...".
    static const QRegularExpression keyword(QStringLiteral(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'?|\S*))"),
                                            QRegularExpression::CaseInsensitiveOption);
    text.replace(keyword, QStringLiteral("\\1") + hidden);
    static const QRegularExpression userinfo(QStringLiteral(R"((://[^:/@\s"]*):[^\s"]*@)"));
    text.replace(userinfo, QStringLiteral("\\1:") + hidden + QLatin1Char('@'));
    static const QRegularExpression quotedPiece(QStringLiteral(R"re("([^"]*)")re"));
    QString out;
    qsizetype from = 0;
    // Rebuilds the text piece by piece: the text between matches is copied as is, and each quoted
    // piece is copied or replaced by "...".
    for (auto it = quotedPiece.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString piece = m.captured(1);
        // A quoted piece is hidden only when it is non-empty, occurs in the connection text, and
        // is not a host, port, user or database name. So a quoted host name in a server message
        // stays readable.
        const bool secret = !piece.isEmpty() && conninfo.contains(piece) && !named.contains(piece);
        out += text.mid(from, m.capturedStart() - from);
        out += secret ? QLatin1Char('"') + hidden + QLatin1Char('"') : m.captured(0);
        from = m.capturedEnd();
    }
    out += text.mid(from);
    return out;
}

// Returns true as soon as the socket is ready in the wanted direction. It returns false on a wait
// failure other than EINTR, or once the deadline has passed. An interrupted wait just retries. The
// deadline is checked after each wait, so one more short wait happens even when it has already
// passed. pause_ gets 8 ms between waits so the window keeps painting.
bool PgSession::waitSocket(bool forWrite, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const int n = os::waitSocket(PQsocket(conn_), forWrite, 2);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (pause_)
            pause_(8);
    }
}

bool PgSession::open(const QString &conninfo, const Options &options, QString &error)
{
    // Options and connection text are stored before connecting, so lastError() scrubs even this
    // attempt's failure messages.
    close();
    options_ = options;
    conninfo_ = conninfo;
    // The connection text first, so that the time-out below overrides any
    // in it: the window must never wait longer than the settings say.
    const QByteArray info = conninfo.toUtf8();
    const QByteArray timeout = QByteArray::number(options.connectTimeoutS);
    const QByteArray name = options.applicationName.toUtf8();
    // With expand_dbname set to 1, libpq expands the "dbname" value as a whole connection text,
    // and the later keys in the arrays override what it holds.
    const char *keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const char *values[] = {info.constData(), timeout.constData(), name.constData(), nullptr};
    conn_ = PQconnectStartParams(keys, values, /*expand_dbname*/ 1);
    if (!conn_) {
        error = QStringLiteral("out of memory");
        return false;
    }
    // A handle that is already bad before any polling failed at the start. Its message is read
    // before close() drops the handle.
    if (PQstatus(conn_) == CONNECTION_BAD) {
        error = lastError();
        close();
        return false;
    }
    // libpq does not apply connect_timeout to a connection made this way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.connectTimeoutS);
    // The loop starts as if libpq had asked to write, which is the first wait that libpq's
    // connection polling expects after PQconnectStartParams.
    for (PostgresPollingStatusType status = PGRES_POLLING_WRITING;;) {
        if (status == PGRES_POLLING_OK)
            break;
        if (status == PGRES_POLLING_FAILED) {
            error = lastError();
            close();
            return false;
        }
        if (!waitSocket(status == PGRES_POLLING_WRITING, deadline)) {
            error = QStringLiteral("no answer within %1 s").arg(options.connectTimeoutS);
            close();
            return false;
        }
        status = PQconnectPoll(conn_);
    }
    // The server's notices ("relation ... already exists, skipping") are
    // not for the operator, nor for standard error.
    PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
    // In nonblocking mode a send never blocks on a full buffer, which is why exec() loops on
    // PQflush.
    if (PQsetnonblocking(conn_, 1) != 0) {
        error = lastError();
        close();
        return false;
    }
    // A statement that waited the whole lock time-out still has the time
    // to say that a lock was the reason.
    const QByteArray lockMs = QByteArray::number(qint64(options.statementTimeoutS) * 1000);
    const QByteArray statementMs = QByteArray::number(qint64(options.statementTimeoutS) * 1000 + 2000);
    // Both SETs go as one plain query, which exec() sends through PQsendQuery because there are no
    // parameters. A failure in either closes the fresh connection.
    const Result set = exec(("SET lock_timeout = " + lockMs + "; SET statement_timeout = " + statementMs).constData());
    if (!set.ok) {
        error = set.error;
        close();
        return false;
    }
    return true;
}

PgSession::Result PgSession::exec(const char *sql, const std::vector<Param> &params)
{
    Result result;
    // A closed session reports connectionLost, so the caller can tell that reopening is needed.
    if (!isOpen()) {
        result.error = QStringLiteral("not connected");
        result.connectionLost = true;
        return result;
    }
    // close() runs inside `lost`, so its message argument, often lastError(), must be and is
    // evaluated before the call.
    auto lost = [this, &result](const QString &why) {
        result.ok = false;
        result.error = why;
        result.connectionLost = true;
        close();
        return result;
    };
    // The server ends a statement after statement_timeout; a server that
    // has gone away says nothing, so the client gives up a little later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.statementTimeoutS + 7);

    // Holds pointers into the params' byte arrays, so `params` must stay alive until the statement
    // is sent. A nullopt becomes a null pointer, which libpq sends as SQL NULL. Values go in text
    // format, and the server infers their types.
    std::vector<const char *> values;
    for (const Param &p : params)
        values.push_back(p ? p->constData() : nullptr);
    // Without parameters PQsendQuery is used, and it accepts several statements separated by
    // semicolons. With parameters, only one statement is allowed.
    const int sent = params.empty() ? PQsendQuery(conn_, sql)
                                    : PQsendQueryParams(conn_, sql, static_cast<int>(params.size()), nullptr,
                                                        values.data(), nullptr, nullptr, 0);
    if (!sent)
        return lost(lastError());
    // PQflush returns 1 while queued data remains: the loop waits until the socket is writable and
    // tries again. A return of -1 is a failure.
    for (;;) {
        const int flushed = PQflush(conn_);
        if (flushed == 0)
            break;
        if (flushed < 0 || !waitSocket(true, deadline))
            return lost(flushed < 0 ? lastError() : QStringLiteral("no answer"));
    }
    if (checkpoint)
        checkpoint("sent");

    // ok is set before reading, so the first failing result turns it false. A later error never
    // overwrites the first one's message or SQLSTATE.
    result.ok = true;
    for (;;) {
        // While PQisBusy is true, PQgetResult would block, so input is consumed only after the
        // socket is readable.
        while (PQisBusy(conn_)) {
            if (!waitSocket(false, deadline))
                return lost(QStringLiteral("no answer within %1 s").arg(options_.statementTimeoutS + 7));
            if (!PQconsumeInput(conn_))
                return lost(lastError());
        }
        // A null result means the statement, or all statements of a multi-statement text, has no
        // results left. Reading until then leaves the connection ready for the next exec.
        PGresult *r = PQgetResult(conn_);
        if (!r)
            break;
        const ExecStatusType status = PQresultStatus(r);
        // Each result with rows replaces the previous rows, so of several statements only the last
        // one returning rows is kept. SQL NULL becomes nullopt, and any other value is read as
        // UTF-8 text.
        if (status == PGRES_TUPLES_OK) {
            result.rows.clear();
            for (int row = 0; row < PQntuples(r); ++row) {
                std::vector<std::optional<QString>> fields;
                for (int col = 0; col < PQnfields(r); ++col)
                    fields.push_back(PQgetisnull(r, row, col)
                                         ? std::nullopt
                                         : std::optional<QString>(QString::fromUtf8(PQgetvalue(r, row, col))));
                result.rows.push_back(std::move(fields));
            }
        } else if (status != PGRES_COMMAND_OK && result.ok) {
            result.ok = false;
            result.error = oneLine(PQresultErrorMessage(r));
            if (const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE))
                result.state = state;
        }
        PQclear(r);
    }
    // Results that arrived while the connection broke are reported as a lost connection, with the
    // server's own message preferred when there was one.
    if (PQstatus(conn_) != CONNECTION_OK)
        return lost(result.error.isEmpty() ? lastError() : result.error);
    return result;
}

} // namespace ct
