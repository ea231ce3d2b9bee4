#pragma once

#include <QString>

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace ct {

class AppSettings;

// Where and how the production web service is asked for a SIM card's ICCID.
struct IccidService {
    QString baseUrl;         // "https://host[:port]"; empty: no service
    QString caFile;          // CA bundle that signs the service's certificate; empty: the system's
    long connectTimeoutS = 10;
    long timeoutS = 30;      // the whole request

    static IccidService fromSettings(const AppSettings &settings);
};

// The answer buffer of one transfer. A body beyond `Limit` bytes is refused:
// an ICCID is some twenty characters, and a service that streams more is
// not answering the question.
struct Memory {
    static constexpr std::size_t Limit = 4096;
    std::string memory;
    bool tooLong = false;
};

// libcurl's body callback: appends to the Memory at `userp`.
std::size_t write_cb(char *data, std::size_t size, std::size_t nmemb, void *userp);

// Sets the transfer options of one lookup on `curl` and empties `chunk`.
// `errorBuffer` (CURL_ERROR_SIZE bytes) receives libcurl's reason on failure.
void setup(CURL *curl, const std::string &url, Memory &chunk, const IccidService &service, char *errorBuffer);

struct IccidAnswer {
    QString text;  // the body (Latin-1); empty when nothing usable came
    QString error; // why nothing usable came; empty when the service answered
    QString notAsked; // why no request was made at all (no service address)
};

// The request path for `serial`: every character that could change the path
// (a blank, "/", "?", "%" ...) is percent-encoded. `curl` is any handle.
std::string iccidUrl(CURL *curl, const QString &baseUrl, const QString &serial);

// Whether the service can be reached over a verified connection, without
// asking for any unit: a HEAD request for the lookup path with no serial.
// Any HTTP answer counts (the path alone is no ICCID, so a 404 is usual);
// `error` says why none came (the certificate, the name, the network).
struct IccidServiceProbe {
    QString url;
    long status = 0;
    QString error;
};
IccidServiceProbe probeIccidService(const IccidService &service);

// One HTTPS GET of base address + "/web/getICCID/" + serial. Blocks for at
// most the time limits of `service`.
IccidAnswer lookupIccid(const IccidService &service, const QString &serial);

// Where a production step gets a SIM card's ICCID from: the production
// web service, or what a test stands in for it.
class IccidSource {
public:
    virtual ~IccidSource() = default;
    // The ICCID of the SIM card in the unit with `serial`. Blocks for at
    // most the service's time limits.
    virtual IccidAnswer iccidOf(const QString &serial) = 0;
};

// The service the settings name, read afresh at each lookup: without an
// address the answer says where to set it.
class SettingsIccidSource : public IccidSource {
public:
    explicit SettingsIccidSource(const AppSettings &settings) : settings_(settings) {}
    IccidAnswer iccidOf(const QString &serial) override;

private:
    const AppSettings &settings_;
};

} // namespace ct
