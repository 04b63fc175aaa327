#!/usr/bin/env bash
# glimmerbox-pack --hack-xml: the settings description of a saver run as an
# xscreensaver hack, checked against the hacks/config files that Debian's
# xscreensaver-data ships (every element and attribute we write occurs there
# on the same element) and against the saver's defaults.
source "$(dirname "$0")/lib/common.bash"

shipped=/usr/share/xscreensaver/config
[ -n "$(ls "$shipped"/*.xml 2>/dev/null)" ] || fail "no hacks/config files in $shipped (xscreensaver-data)"
"$GB_PACK" "$GB_TEST_DATA/e2e/three.json" "$WORK/threesaver" --engine "$GB_ENGINE" --no-picture-check >/dev/null
"$GB_PACK" --hack-xml "$WORK/threesaver" >"$WORK/threesaver.xml" || fail "--hack-xml failed"
xmllint --noout "$WORK/threesaver.xml" || fail "not well-formed"

python3 - "$WORK/threesaver.xml" "$shipped" <<'PY' || fail "the description does not follow the shipped format"
import glob, sys, xml.etree.ElementTree as ET
ours = ET.parse(sys.argv[1]).getroot()
known = {}
for f in glob.glob(sys.argv[2] + '/*.xml'):
    for e in ET.parse(f).getroot().iter():
        known.setdefault(e.tag, set()).update(e.attrib)
bad = []
for e in ours.iter():
    if e.tag not in known:
        bad.append('element ' + e.tag)
    else:
        bad += ['%s@%s' % (e.tag, a) for a in e.attrib if a not in known[e.tag]]
assert not bad, bad
assert ours.tag == 'screensaver' and ours.get('name') == 'threesaver', ours.attrib
assert ours.get('_label') == 'E2E Three', ours.attrib
assert ours.find('command').get('arg') == '-root'
n = {e.get('id'): e for e in ours.iter('number')}
assert n['seconds'].get('arg') == '-seconds %' and n['seconds'].get('default') == '2', n['seconds'].attrib
assert n['speed'].get('arg') == '-speed %'
# In a select, the option without arg-set is the default: the saver's own.
order = [o.get('arg-set') for o in ours.find("select[@id='order']")]
assert order == [None, '-order 1', '-order 2'], order
effects = [o.get('arg-set') for o in ours.find("select[@id='effects']")]
assert effects == [None, '-effects all', '-effects none'], effects
mute = ours.find("boolean[@id='mute']")
assert mute.get('arg-unset') == '-no-mute' and mute.get('arg-set') is None, mute.attrib  # DefMute true
assert ours.find('_description').text.strip()
print('ok')
PY

set +e
"$GB_PACK" --hack-xml "$GB_TEST_DATA/e2e/three.json" >/dev/null 2>"$WORK/err"; status=$?
set -e
[ "$status" = 1 ] && grep -q "not a readable saver" "$WORK/err" || fail "not a saver: status $status"
echo "ok"
