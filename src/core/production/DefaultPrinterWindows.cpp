/*
 * Reads the Windows default printer from the spooler and judges whether it can print now. The name
 * comes in two calls, first its length and then the text; a failure there is None or Unreachable.
 * The printer is then opened and its level-2 information read, and every status bit from a fixed
 * list of conditions that stop a label adds a word to the detail; any such word makes it NotReady.
 */
#include "production/DefaultPrinter.h"

#include "platform/WindowsError.h"

#include <QStringList>

#include <winspool.h>

#include <vector>

namespace ct {

DefaultPrinter defaultPrinter()
{
    DefaultPrinter p;
    DWORD size = 0;
    // The call without a buffer fails by design and puts the needed length, terminator included,
    // in size; its error code is taken at once, before another call changes it.
    GetDefaultPrinterW(nullptr, &size);
    const DWORD sizeError = GetLastError();
    if (size == 0) {
        // The spooler answers "no such file" when a default printer simply is
        // not chosen; anything else means the spooler itself is in trouble.
        p.state = sizeError == ERROR_FILE_NOT_FOUND ? DefaultPrinter::State::None : DefaultPrinter::State::Unreachable;
        p.detail = sizeError == ERROR_FILE_NOT_FOUND
                       ? QStringLiteral("Windows has no default printer")
                       : QStringLiteral("the print spooler does not answer (%1)").arg(windowsErrorText(sizeError));
        return p;
    }
    // The buffer is as long as the spooler asked for, so the second call can fill it.
    std::vector<wchar_t> name(size);
    if (!GetDefaultPrinterW(name.data(), &size)) {
        p.state = DefaultPrinter::State::Unreachable;
        p.detail = QStringLiteral("the print spooler does not answer (%1)").arg(windowsErrorText(GetLastError()));
        return p;
    }
    p.name = QString::fromWCharArray(name.data());

    HANDLE printer = nullptr;
    // The spooler did name this printer, so failing to open it is the printer's state (NotReady),
    // not an unanswering spooler.
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        p.state = DefaultPrinter::State::NotReady;
        p.detail = QStringLiteral("cannot be opened (%1)").arg(windowsErrorText(GetLastError()));
        return p;
    }
    DWORD needed = 0;
    // The first call only reports the bytes the level-2 information needs; the buffer has at least
    // one byte so data() is never null.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<unsigned char> info(needed ? needed : 1);
    DWORD status = 0;
    // status stays 0, no flag set, unless the second call succeeds.
    if (needed && GetPrinterW(printer, 2, info.data(), needed, &needed))
        status = reinterpret_cast<const PRINTER_INFO_2W *>(info.data())->Status;
    ClosePrinter(printer);

    // What the spooler reports for a printer that will not print a label now.
    struct Flag {
        DWORD bit;
        const char *text;
    };
    static const Flag notReady[] = {
        {PRINTER_STATUS_PAUSED, "paused"},        {PRINTER_STATUS_ERROR, "in error"},
        {PRINTER_STATUS_OFFLINE, "offline"},      {PRINTER_STATUS_PAPER_OUT, "out of paper"},
        {PRINTER_STATUS_PAPER_JAM, "paper jam"},  {PRINTER_STATUS_NOT_AVAILABLE, "not available"},
        {PRINTER_STATUS_USER_INTERVENTION, "needs attention"},
    };
    QStringList detail;
    // Words follow the table's order: a paused, offline printer reads "paused, offline".
    for (const Flag &f : notReady)
        if (status & f.bit)
            detail << QString::fromLatin1(f.text);
    p.state = detail.isEmpty() ? DefaultPrinter::State::Ready : DefaultPrinter::State::NotReady;
    p.detail = detail.join(QStringLiteral(", "));
    return p;
}

} // namespace ct
