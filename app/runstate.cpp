#include "app/runstate.h"

namespace gb {

// Returns the process's one TRunState, created on the first call.
TRunState &RunState()
{
    static TRunState state;
    return state;
}

} // namespace gb
