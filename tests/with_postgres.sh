#!/bin/sh
# Runs one test program against a throw-away PostgreSQL cluster, made and
# dropped by pg_virtualenv (postgresql-common), which also sets PGHOST,
# PGPORT, PGUSER and PGPASSWORD for it. Without a server installed the test
# runs as it is and skips its database cases with the reason.
set -eu
if [ -z "${PGHOST:-}" ] && command -v pg_virtualenv >/dev/null 2>&1 \
   && ls /usr/lib/postgresql/*/bin/postgres >/dev/null 2>&1; then
  exec pg_virtualenv -t "$@"
fi
exec "$@"
