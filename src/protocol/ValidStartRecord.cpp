#include "protocol/ValidStartRecord.h"

namespace ct {

} // namespace ct
