#include "protocol/MessageCodec.h"

namespace ct {

} // namespace ct
