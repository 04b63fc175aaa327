/*
 * Turns a control id into its object name by indexing a table spelt from the same control list.
 */
#include "settings/panel_controls.h"

namespace gb {

const char *PanelControlName(TPanelControl control)
{
    static constexpr const char *kNames[] = {
#define GB_PANEL_CONTROL_NAME(name) #name,
        GB_PANEL_CONTROLS(GB_PANEL_CONTROL_NAME)
#undef GB_PANEL_CONTROL_NAME
    };
    return kNames[size_t(control)];
}

} // namespace gb
