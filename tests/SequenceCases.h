#pragma once

// The cases of the read-all and write-all sequence table: model types and
// firmware versions on both sides of every version rule, each with a
// terminal fresh from the factory and one that has been in use (values the
// window cannot show, bits without a control, trimmed function lists,
// message texts in several parts).

#include "protocol/Clock.h"
#include "protocol/Commands.h"
#include "protocol/Report.h"
#include "protocol/SettingsRecord.h"
#include "sim/SimTerminal.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <vector>

struct SequenceCase {
    const char *name;
    std::uint8_t type;
    std::uint32_t version;
    bool used;
};

inline std::vector<SequenceCase> sequenceCases()
{
    std::vector<SequenceCase> cases;
    const struct {
        std::uint8_t type;
        std::vector<std::uint32_t> versions;
    } models[] = {
        {0, {8}},
        {3, {1, 31}},
        {4, {1, 7, 8, 24, 25, 29, 30}},
        {5, {7, 25, 26, 31}},
        {6, {1, 20, 25, 31}},
        {7, {1, 31}},
        {8, {1, 31}},
        {9, {10, 31}},
        {10, {1, 29, 30}},
    };
    static std::vector<QByteArray> names; // the cases point into it
    names.clear();
    names.reserve(64);
    for (const auto &m : models)
        for (std::uint32_t v : m.versions)
            for (bool used : {false, true}) {
                names.push_back(QStringLiteral("type%1-v%2-%3")
                                    .arg(m.type)
                                    .arg(v)
                                    .arg(used ? QStringLiteral("used") : QStringLiteral("fresh"))
                                    .toLatin1());
                cases.push_back({names.back().constData(), m.type, v, used});
            }
    return cases;
}

// A terminal that has been in use: every kind of value the sequences must
// carry through unchanged, or refuse, as the window always has.
inline void useTerminal(ct::SimTerminal &t)
{
    ct::SimSettingsState &s = t.settingsState;
    s.uartBaudrate = 57600;
    s.uartFrame = 0x3E; // 7 data bits, 2 stop bits, space parity
    s.can2Baudrate = 500000;
    ct::SettingsFields f;
    f.frontDownload = true;
    f.downloadButton = true;
    f.d8Type = 3; // "Intellic EFAS", which older firmware does not offer
    f.d8SendData = 2;
    f.frontDownloadOption = 2;
    f.frontDownloadDays = 0; // shown as 1
    f.roaming = false;
    f.keepAlive = true;
    f.keepAliveMinutes = 17;
    f.remoteDownloadOverFront = true;
    s.settingsWord = ct::applySettingsFields(0, f);
    s.canAddress = 99;
    s.errorWord = 0xFFFE0421u; // bits without a box set, and boxes 1, 6, 11
    s.lastModemError = 266;
    s.validStartFlags = 0x0105;
    s.xout = 5;
    s.xoutCount = 4; // the selected function is trimmed away: no XOUT selection
    s.xin = 3;
    s.xinCount = 9;
    s.refreshRate = 250;
    s.soundPeriod = 7;
    s.lightPeriod = 4000000000u;
    s.debugWord = 0x8181;
    ct::SimParameterState &p = t.parameterState;
    p.simPin = "4321";
    p.apnName = "apn.example";
    p.apnUsername = "user";
    p.apnPassword = "pass word";
    p.password = "secret";
    p.userPhones = {"+40700000001", "", "112"};
    p.serverPhones = {"", "+44", "+45"};
    p.p1 = 11;
    p.p2 = 255;
    p.p3 = 0;
    p.measurementPhone = "";
    p.serverAddress = "server.example";
    p.serverPort = "5050";
    p.messages[0] = {true, 1800000000u, 1800086400u, std::string(150, 'm')};
    p.messages[3] = {false, 0, 0, "line one\r\nline two"};
    p.messages[9] = {true, 0, 4000000000u, "last slot"};
    p.messages[10] = {true, 1700000000u, 1700003600u, "urgent \xe9t\xe9"};
}

// One line per request: the command's name and every byte up to the last
// one that is not 0, in hex. The clock write carries the computer's time,
// which is left out.
inline QStringList requestLines(const std::vector<ct::Report> &requests, std::size_t from, std::size_t to)
{
    QStringList lines;
    for (std::size_t k = from; k < to && k < requests.size(); ++k) {
        const ct::Report &r = requests[k];
        std::size_t end = r.size();
        while (end > 0 && r[end - 1] == 0)
            --end;
        QString line = QString::fromStdString(ct::commandName(r[1]));
        for (std::size_t b = 0; b < end; ++b) {
            const bool hidden = r[1] == ct::CmdWriteTime && b >= 3 && b <= 12;
            line += hidden ? QStringLiteral(" ..") : QStringLiteral(" %1").arg(r[b], 2, 16, QLatin1Char('0'));
        }
        lines << line;
    }
    return lines;
}

// The recorded sequences: "[<case> read]" or "[<case> write]" followed by
// its request lines.
inline QMap<QString, QStringList> readSequences(const QString &path)
{
    QMap<QString, QStringList> map;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return map;
    QTextStream in(&file);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            map[section = line.mid(1, line.size() - 2)];
        else if (!section.isEmpty() && !line.isEmpty())
            map[section] << line;
    }
    return map;
}
