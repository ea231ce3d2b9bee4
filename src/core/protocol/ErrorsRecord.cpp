/*
 * Packs and unpacks the error commands' payloads: a big-endian error word at bytes 3-6, optionally
 * followed by a 16-bit modem error code at bytes 7-8.
 */
#include "protocol/ErrorsRecord.h"

namespace ct {

void encodeErrorsReply(Report &r, const ErrorsReply &reply)
{
    r[2] = reply.lastModemError ? 6 : 4;
    writeLong(r, 3, reply.word);
    if (reply.lastModemError)
        writeWord(r, 7, *reply.lastModemError);
}

ErrorsReply decodeErrorsReply(const Report &r)
{
    ErrorsReply reply;
    reply.word = readLong(r, 3);
    // Any length other than exactly 6, including 5 or 7, leaves the modem error unset.
    if (r[2] == 6)
        reply.lastModemError = readWord(r, 7);
    return reply;
}

void encodeWriteErrors(Report &r, std::uint32_t word)
{
    r[2] = 4;
    writeLong(r, 3, word);
}

std::uint32_t decodeWriteErrors(const Report &r) { return readLong(r, 3); }

} // namespace ct
