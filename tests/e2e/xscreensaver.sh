#!/usr/bin/env bash
# A saver registered with xscreensaver as the README says (the programs list
# of ~/.xscreensaver) is run by the real daemon on -activate: its pictures
# show on the screen and the hack ends when the daemon deactivates.
source "$(dirname "$0")/lib/show.bash"

command -v xscreensaver >/dev/null || fail "xscreensaver is not installed (scripts/install-deps.sh)"
start_xvfb 1024x768
export HOME="$WORK/home"
mkdir -p "$HOME"
# The daemon launches no hacks as root: there it runs as "nobody" with a
# home, settings and temporary folder of its own.
as_user=()
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$WORK"
  export XDG_CONFIG_HOME="$HOME/config" XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache"
  export XDG_RUNTIME_DIR="$HOME/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  chown -R nobody "$HOME"
  as_user=(runuser -u nobody -- env HOME="$HOME" DISPLAY="$DISPLAY" XDG_CONFIG_HOME="$XDG_CONFIG_HOME"
           XDG_DATA_HOME="$XDG_DATA_HOME" XDG_CACHE_HOME="$XDG_CACHE_HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR")
fi
build_saver three.json "$WORK/threesaver" --no-picture-check
cat >"$HOME/.xscreensaver" <<CONF
mode:		one
selected:	0
timeout:	0:30:00
lock:		False
splash:		False
fade:		False
unfade:		False
programs:	"E2E Three"  $WORK/threesaver -root  \\n\\

CONF
[ ${#as_user[@]} -eq 0 ] || chown nobody "$HOME/.xscreensaver"
"${as_user[@]}" xscreensaver --no-splash >"$WORK/daemon.log" 2>&1 &
DAEMON_PID=$!
trap 'xscreensaver-command -exit >/dev/null 2>&1 || true; kill $DAEMON_PID 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 50); do
  xscreensaver-command -time >/dev/null 2>&1 && break
  sleep 0.2
done
xscreensaver-command -activate >/dev/null || fail "the daemon did not take -activate: $(cat "$WORK/daemon.log")"

watch_colours 512 384 80 0.25 '*red*green*' ||
  fail "the registered saver did not show its pictures:$SEEN; $(tail -20 "$WORK/daemon.log")"
if [ -n "${GB_SHOT_DIR:-}" ]; then cp "$SHOT" "$GB_SHOT_DIR/xscreensaver.png"; fi
xscreensaver-command -deactivate >/dev/null || true
for _ in $(seq 30); do
  pgrep -f "$WORK/threesaver" >/dev/null || { echo "ok"; exit 0; }
  sleep 0.1
done
fail "the hack did not end on deactivation"
