-- The factory's ledger: one database, an owner role that makes and migrates
-- its tables, and the role every station logs in as, which may only read,
-- add and change rows. Run it once, as the postgres user:
--
--   sudo -u postgres psql -v ON_ERROR_STOP=1 -f ledger-roles.sql
--
-- then give each role its password (never written in a file like this one):
--
--   sudo -u postgres psql -c '\password configtool_owner'
--   sudo -u postgres psql -c '\password configtool_station'
--
-- (stations with client certificates need no password, see pg_hba.conf),
-- and make the tables once, as the owner, from any PC:
--
--   configtool-cli ledger migrate --ledger 'host=factory-db dbname=factory user=configtool_owner sslmode=verify-full'

CREATE ROLE configtool_owner LOGIN;
CREATE ROLE configtool_station LOGIN;
CREATE DATABASE factory OWNER configtool_owner;

\connect factory

-- Only the owner connects and makes tables; the stations connect and use
-- them.
REVOKE ALL ON DATABASE factory FROM PUBLIC;
GRANT CONNECT ON DATABASE factory TO configtool_owner, configtool_station;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO configtool_station;

-- Every table and sequence the owner makes, now or in a later migration:
-- rows may be read, added and changed, never deleted; nothing may be made.
ALTER DEFAULT PRIVILEGES FOR ROLE configtool_owner IN SCHEMA public
    GRANT SELECT, INSERT, UPDATE ON TABLES TO configtool_station;
-- The numbers of the unit_events rows come from a sequence.
ALTER DEFAULT PRIVILEGES FOR ROLE configtool_owner IN SCHEMA public
    GRANT USAGE ON SEQUENCES TO configtool_station;

-- A ledger that had its tables before this script ran.
GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO configtool_station;
GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO configtool_station;
