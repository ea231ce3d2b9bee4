/*
 * Maps each known model type to its window profile: display name, page order, whether
 * restore-defaults and write-all are offered, how the serial number is handled and whether the
 * firmware sets the error captions. The table is a function-local static, built on the first call
 * and never changed after.
 */
#include "model/ModelProfiles.h"

#include "protocol/Version.h"

#include <map>

namespace ct {

const ModelProfile *modelProfile(std::uint8_t type)
{
    using P = PageId;
    // The modem units: their settings, server, mobile data and errors.
    static const std::vector<PageId> modemPages{P::Settings, P::Server, P::Gprs, P::Errors, P::Debug, P::Commands};
    // Each entry is in ModelProfile field order. Bootloader and RuvtechGPRS show only the Commands
    // page and leave the serial unset, and the three modem models share one page list.
    static const std::map<std::uint8_t, ModelProfile> profiles{
        {TypeBootloader, {QStringLiteral("Bootloader"), {P::Commands}, false, true, std::nullopt, false}},
        {TypeRuvtechGPRS, {QStringLiteral("RuvtechGPRS"), {P::Commands}, false, false, std::nullopt, false}},
        {TypeGPRS, {QStringLiteral("Norvane RDU GPRS 2"), modemPages, true, true, false, true}},
        {TypeRuvTemp, {QStringLiteral("RuvTemp"), modemPages, true, true, false, true}},
        {TypeLTE, {QStringLiteral("Norvane RDU 4G"), modemPages, true, true, false, true}},
        {TypePelmo,
         {QStringLiteral("Tarvo Valid Start"),
          {P::Settings, P::ValidStart, P::Server, P::Errors, P::Debug, P::Commands},
          true,
          true,
          true,
          false}},
        {TypeSornv2,
         {QStringLiteral("Sarn v2"), {P::Settings, P::Server, P::Errors, P::Debug, P::Commands}, true, true, true, false}},
        {TypeVeyraDisplay,
         {QStringLiteral("Veyra Display"),
          {P::VeyraSettings, P::Messages, P::Server, P::Gprs, P::Errors, P::Debug, P::Commands},
          true,
          true,
          std::nullopt,
          false}},
    };
    const auto it = profiles.find(type);
    // Points into the static table, so it stays valid; unknown types give null.
    return it == profiles.end() ? nullptr : &it->second;
}

} // namespace ct
