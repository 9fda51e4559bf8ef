/*
 * Keeps the process's single busy state in a function-local static; holds count a nesting depth,
 * and only the outermost hold's start and end emit Changed with its kind.
 */
#include "core/BusyState.h"

TBusyState& Busy()
{
    static TBusyState state;
    return state;
}

TBusyState::THold::THold(TKind kind)
{
    TBusyState& state = Busy();
    if (state.m_depth++ == 0) {
        state.m_kind = kind;
        Q_EMIT state.Changed(true, kind);
    }
}

TBusyState::THold::~THold()
{
    TBusyState& state = Busy();
    if (--state.m_depth == 0) {
        const TKind ended = state.m_kind;
        state.m_kind = None;
        Q_EMIT state.Changed(false, ended);
    }
}
