#pragma once

namespace ct {

class AppSettings;
class CliSession;
struct CliOptions;

namespace cli {
// "configtool-cli check": every prerequisite of a factory station, a line
// each; exit code 0 when every needed one is there, 4 otherwise.
int runCheck(CliSession &session, const CliOptions &options, const AppSettings &settings);
} // namespace cli

} // namespace ct
