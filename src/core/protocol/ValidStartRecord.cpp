/*
 * Packs and unpacks the valid-start and debug payloads at fixed byte offsets through readWord,
 * readLong, writeWord and writeLong, and each encoder also sets the length byte at index 2. The
 * reply and the write request share the flags word at bytes 3-4 and then diverge: the reply puts
 * each function next to its count, so its three periods start two bytes later. The switch helpers
 * work on that flags word, so a caller can decode a reply, change the switches and send the word
 * back with its upper bits unchanged.
 */
#include "protocol/ValidStartRecord.h"

namespace ct {

ValidStartSwitches decodeValidStartSwitches(std::uint16_t flags)
{
    using namespace validstartbits;
    return {(flags & ValidStart) != 0, (flags & SoundAlert) != 0, (flags & LightAlert) != 0,
            (flags & RelayBeforeStartInput) != 0};
}

std::uint16_t applyValidStartSwitches(std::uint16_t flags, const ValidStartSwitches &s)
{
    using namespace validstartbits;
    std::uint16_t bits = 0;
    if (s.validStart)
        bits |= ValidStart;
    if (s.soundAlert)
        bits |= SoundAlert;
    if (s.lightAlert)
        bits |= LightAlert;
    if (s.relayBeforeStartInput)
        bits |= RelayBeforeStartInput;
    // Only bits 0-3 are cleared, so bits 4-15 stay as they were read; e.g. flags 0x0035 with only
    // soundAlert set gives 0x0030 | 0x2 = 0x0032.
    return static_cast<std::uint16_t>((flags & ~Switches) | bits);
}

void encodeValidStartReply(Report &r, const ValidStartReply &v)
{
    r[2] = 18;
    writeWord(r, 3, v.flags);
    r[5] = v.xout;
    r[6] = v.xoutCount;
    r[7] = v.xin;
    r[8] = v.xinCount;
    writeLong(r, 9, v.refreshRate);
    writeLong(r, 13, v.soundPeriod);
    writeLong(r, 17, v.lightPeriod);
}

ValidStartReply decodeValidStartReply(const Report &r)
{
    ValidStartReply v;
    v.flags = readWord(r, 3);
    v.xout = r[5];
    v.xoutCount = r[6];
    v.xin = r[7];
    v.xinCount = r[8];
    v.refreshRate = readLong(r, 9);
    v.soundPeriod = readLong(r, 13);
    v.lightPeriod = readLong(r, 17);
    return v;
}

void encodeWriteValidStart(Report &r, const ValidStartRequest &v)
{
    r[2] = 16;
    writeWord(r, 3, v.flags);
    r[5] = v.xout;
    r[6] = v.xin;
    writeLong(r, 7, v.refreshRate);
    writeLong(r, 11, v.soundPeriod);
    writeLong(r, 15, v.lightPeriod);
}

ValidStartRequest decodeWriteValidStart(const Report &r)
{
    ValidStartRequest v;
    v.flags = readWord(r, 3);
    v.xout = r[5];
    v.xin = r[6];
    v.refreshRate = readLong(r, 7);
    v.soundPeriod = readLong(r, 11);
    v.lightPeriod = readLong(r, 15);
    return v;
}

void encodeDebugWord(Report &r, std::uint16_t word)
{
    r[2] = 2;
    writeWord(r, 3, word);
}

std::uint16_t decodeDebugWord(const Report &r) { return readWord(r, 3); }

} // namespace ct
