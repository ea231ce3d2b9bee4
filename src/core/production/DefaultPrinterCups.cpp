/*
 * Finds the default printer of the print server libcups is set to use and reports its state. A
 * connection with a short timeout comes first; when it fails, the result is Absent or Unreachable
 * depending on whether a local scheduler could exist at all. With a connection, the default
 * destination is asked for, and its printer-state, accepting and reasons options decide between
 * Ready and NotReady and fill the detail. The connection and the destination are released on every
 * path that reached them.
 */
#include "production/DefaultPrinter.h"

#include <QFileInfo>

#include <cups/cups.h>

namespace ct {

namespace {

// libcups' own choice when nothing names a print server: the scheduler on
// this computer.
bool isLocalDefault(const QString &server)
{
    return server.startsWith(QLatin1Char('/')) || server == QLatin1String("localhost");
}

} // namespace

DefaultPrinter defaultPrinter()
{
    DefaultPrinter p;
    const QString server = QString::fromUtf8(cupsServer());
    const int port = ippPort();
    // The place named in status texts: a socket path as it is, otherwise host and port, such as
    // "printhost:631".
    const QString where = server.startsWith(QLatin1Char('/')) ? server : QStringLiteral("%1:%2").arg(server).arg(port);
    // A short wait: a print server that is gone must not hold the check up
    // for libcups' half minute.
    http_t *http = httpConnect2(cupsServer(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    // No connection: with no server configured and no scheduler program installed, printing is
    // Absent; any other failure is Unreachable.
    if (!http) {
        if (isLocalDefault(server) && !QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd"))) {
            p.state = DefaultPrinter::State::Absent;
            p.detail = QStringLiteral("CUPS is not installed on this computer and no print server is set "
                                      "(CUPS_SERVER, /etc/cups/client.conf)");
        } else {
            p.state = DefaultPrinter::State::Unreachable;
            p.detail = QStringLiteral("the CUPS scheduler at %1 does not answer").arg(where);
        }
        return p;
    }
    // A null name asks for the default destination; null comes back both when none is set and when
    // the request fails, so the last error tells them apart.
    cups_dest_t *dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (!dest) {
        const ipp_status_t status = cupsLastError();
        // Only a service that did not answer counts as Unreachable; every other error reads as no
        // default printer.
        const bool unreachable = status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
        p.state = unreachable ? DefaultPrinter::State::Unreachable : DefaultPrinter::State::None;
        p.detail = unreachable ? QStringLiteral("the CUPS scheduler at %1 does not answer (%2)")
                                     .arg(where, QString::fromUtf8(cupsLastErrorString()))
                               : QStringLiteral("CUPS at %1 has no default printer").arg(where);
        httpClose(http);
        return p;
    }
    p.name = QString::fromUtf8(dest->name);
    // A named instance is shown after a slash, such as "Labels/small".
    if (dest->instance)
        p.name += QLatin1Char('/') + QString::fromUtf8(dest->instance);
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char *accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const char *reasons = cupsGetOption("printer-state-reasons", dest->num_options, dest->options);
    // The options are compared as text; any state other than stopped (idle, processing) or a
    // missing option does not make the printer NotReady.
    const bool stopped = state && QByteArray(state) == "5"; // IPP_PSTATE_STOPPED
    const bool refusing = accepting && QByteArray(accepting) == "false";
    p.state = stopped || refusing ? DefaultPrinter::State::NotReady : DefaultPrinter::State::Ready;
    QStringList detail;
    if (stopped)
        detail << QStringLiteral("stopped");
    if (refusing)
        detail << QStringLiteral("not accepting jobs");
    // Reasons only add detail: a printer reporting "media-low" that is not stopped and accepts
    // jobs stays Ready.
    if (reasons && QByteArray(reasons) != "none")
        detail << QString::fromUtf8(reasons);
    p.detail = detail.join(QStringLiteral(", "));
    // One destination was returned, so one is freed.
    cupsFreeDests(1, dest);
    httpClose(http);
    return p;
}

} // namespace ct
