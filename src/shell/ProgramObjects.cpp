/*
 * Defaulted constructor and destructor, defined here out of line.
 */
#include "shell/ProgramObjects.h"

namespace vorel {

ProgramObjects::ProgramObjects() = default;

ProgramObjects::~ProgramObjects() = default;

} // namespace vorel
