#include "protocol/ErrorsRecord.h"

namespace ct {

} // namespace ct
