#pragma once

// A session on the throw-away test cluster (tests/with_postgres.sh) for a
// test's own statements, as the cluster's superuser: a failed statement is
// printed, not hidden.

#include "production/PgSession.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

struct PgAdmin {
    explicit PgAdmin(const QString &conninfo)
    {
        QString error;
        ct::PgSession::Options o;
        o.statementTimeoutS = 60;
        if (!session.open(conninfo, o, error))
            qWarning("cannot connect to %s: %s", qPrintable(conninfo), qPrintable(error));
    }
    ct::PgSession::Result exec(const char *sql, const std::vector<ct::PgSession::Param> &params = {})
    {
        ct::PgSession::Result r = session.exec(sql, params);
        if (!r.ok)
            qWarning("%s: %s", sql, qPrintable(r.error));
        return r;
    }
    QString value(const char *sql, const std::vector<ct::PgSession::Param> &params = {})
    {
        const ct::PgSession::Result r = exec(sql, params);
        return r.ok && !r.rows.empty() && r.rows[0][0] ? *r.rows[0][0] : QString();
    }
    // The session keeps a reference to its pause: one that lives as long.
    static inline const std::function<void(int)> noPause;
    ct::PgSession session{noPause};
};
