#include "protocol/SettingsRecord.h"

namespace ct {

} // namespace ct
