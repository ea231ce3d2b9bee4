#include "firmware/Crc.h"

namespace ct {

} // namespace ct
