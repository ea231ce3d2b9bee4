#include "protocol/ParameterCodec.h"

namespace ct {

} // namespace ct
