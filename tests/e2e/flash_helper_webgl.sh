#!/usr/bin/env bash
# flash_helper.sh with Ruffle's WebGL renderer (asked for: on this software
# GL the helper itself would choose the canvas one), whose stage reads empty
# outside the frame it was drawn in: the halted movie is still reported still,
# and the moving one never.
export GB_FLASH_RENDERER=webgl
exec bash "$(dirname "$0")/flash_helper.sh"
