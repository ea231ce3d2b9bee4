/*
 * Asks an HTTPS service for a SIM card's ICCID by serial with libcurl. Each call makes its own
 * easy handle, has setup set its options and point the body callback at a Memory on the stack,
 * runs one transfer and cleans the handle up; the buffers given to setup must outlive
 * curl_easy_perform. The probe sends a HEAD request for the path without a serial; the lookup
 * sends a GET, then picks one reason for failure or returns the trimmed body. SettingsIccidSource
 * reads the service settings again at each call.
 */
#include "production/IccidLookup.h"

#include "terminal/AppSettings.h"
#include "terminal/TerminalText.h"

#include <cstdio>
#include <new>

namespace ct {

namespace {
long seconds(const AppSettings &settings, const char *key, long fallback)
{
    bool ok = false;
    const long v = settings.value(QString::fromLatin1(key)).toString().trimmed().toLong(&ok);
    // Text that is not a number, zero or negative gives the fallback: "0" or "abc" gives 10 for
    // the connect limit, " 15 " gives 15.
    return ok && v > 0 ? v : fallback;
}
} // namespace

IccidService IccidService::fromSettings(const AppSettings &settings)
{
    IccidService s;
    s.baseUrl = settings.text(QStringLiteral("Production/IccidServiceUrl")).trimmed();
    s.caFile = settings.text(QStringLiteral("Production/IccidCaFile")).trimmed();
    s.connectTimeoutS = seconds(settings, "Production/IccidConnectTimeoutS", 10);
    s.timeoutS = seconds(settings, "Production/IccidTimeoutS", 30);
    return s;
}

std::size_t write_cb(char *data, std::size_t size, std::size_t nmemb, void *userp)
{
    auto *mem = static_cast<Memory *>(userp);
    const std::size_t realsize = size * nmemb;
    // Written as a subtraction so a large chunk cannot overflow; the buffer never grows past
    // Limit. With 4000 bytes held, 200 more exceed the 96 left, so the transfer stops.
    if (realsize > Memory::Limit - mem->memory.size()) {
        mem->tooLong = true;
        // Returning less than realsize makes curl_easy_perform fail with a write error; tooLong
        // lets lookupIccid report the size instead.
        return 0; // libcurl abandons the transfer
    }
    try {
        mem->memory.append(data, realsize);
    } catch (const std::bad_alloc &) {
        std::printf("not enough memory (realloc returned NULL)\n");
        // Here tooLong stays false, so the answer's error is libcurl's write error.
        return 0;
    }
    return realsize;
}

void setup(CURL *curl, const std::string &url, Memory &chunk, const IccidService &service, char *errorBuffer)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // HTTP/2 when both ends offer it; a library without it keeps its default.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
    // The answer decides which SIM a unit is recorded with: only the real
    // service may give it.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Peer verification with host check 2 requires a certificate chain to a known CA and a name
    // matching the host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!service.caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, service.caFile.toLocal8Bit().constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, service.connectTimeoutS);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, service.timeoutS);
    // No signals for timeouts, which a program with several threads needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_cb);
    // Emptied before it is attached, so an answer from an earlier transfer cannot mix in.
    chunk = Memory();
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void *>(&chunk));
    curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
}

std::string iccidUrl(CURL *curl, const QString &baseUrl, const QString &serial)
{
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QByteArray raw = toWire(serial);
    std::string url = base.toStdString() + "/web/getICCID/";
    // When escaping fails the serial is left off, and the request goes to the bare path.
    if (char *escaped = curl_easy_escape(curl, raw.constData(), static_cast<int>(raw.size()))) {
        url += escaped;
        curl_free(escaped);
    }
    return url;
}

IccidServiceProbe probeIccidService(const IccidService &service)
{
    IccidServiceProbe probe;
    CURL *curl = curl_easy_init();
    if (!curl) {
        probe.error = QStringLiteral("libcurl could not be started");
        return probe;
    }
    const std::string url = iccidUrl(curl, service.baseUrl, QString());
    probe.url = QString::fromStdString(url);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Memory chunk;
    setup(curl, url, chunk, service, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode res = curl_easy_perform(curl);
    // status stays 0 when no HTTP answer came; any status with res OK means the service was
    // reached.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &probe.status);
    curl_easy_cleanup(curl);
    if (res != CURLE_OK)
        probe.error = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(res));
    return probe;
}

IccidAnswer lookupIccid(const IccidService &service, const QString &serial)
{
    IccidAnswer answer;
    if (service.baseUrl.isEmpty()) {
        answer.error = QStringLiteral("no service address is set");
        return answer;
    }
    CURL *curl = curl_easy_init();
    if (!curl) {
        answer.error = QStringLiteral("libcurl could not be started");
        return answer;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Memory chunk;
    setup(curl, iccidUrl(curl, service.baseUrl, serial), chunk, service, errorBuffer);
    const CURLcode res = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    // Checked first: the callback's abort also makes res fail, and the size is the clearer reason.
    if (chunk.tooLong) {
        answer.error = QStringLiteral("the answer is longer than %1 bytes").arg(Memory::Limit);
    } else if (res != CURLE_OK) {
        answer.error = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(res));
    } else if (status < 200 || status > 299) {
        answer.error = QStringLiteral("the service answered HTTP %1").arg(status);
    } else {
        // A text body's final line end is not part of the ICCID, and would
        // split its line in the ICCID list.
        std::string &body = chunk.memory;
        // "…\r\n" loses both characters; line ends inside the body stay.
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.pop_back();
        answer.text = fromWire(body);
    }
    return answer;
}

IccidAnswer SettingsIccidSource::iccidOf(const QString &serial)
{
    const IccidService service = IccidService::fromSettings(settings_);
    // notAsked rather than error, so a caller can tell that no request was made.
    if (service.baseUrl.isEmpty()) {
        IccidAnswer none;
        none.notAsked = QStringLiteral("no service address (IccidServiceUrl in the [Production] section of %1)")
                            .arg(settings_.fileName());
        return none;
    }
    return lookupIccid(service, serial);
}

} // namespace ct
