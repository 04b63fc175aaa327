#!/usr/bin/env bash
# glimmerbox-pack --feed and --updates: a feed and an update description,
# from a file and from 127.0.0.1, read with the engine's parsers and printed
# one JSON object a line; unreadable sources fail with a message.
source "$(dirname "$0")/lib/show.bash"

W="$WORK/www"
mkdir -p "$W"
# Windows-1251 bytes, declared in the XML declaration: Cyrillic must come out right.
printf '<?xml version="1.0" encoding="windows-1251"?>\n<rss version="2.0"><channel><title>c</title>
<item><title>\xcf\xf0\xe8\xe2\xe5\xf2</title><link>http://example.org/1</link>
<description>&lt;b&gt;Bold&lt;/b&gt; and &lt;i&gt;more&lt;/i&gt;</description>
<pubDate>Thu, 01 Jan 2004 19:48:21 +0200</pubDate></item>
<item><title>Second</title><link>http://example.org/2</link><description>plain</description>
<pubDate>2003-12-31T10:14:55Z</pubDate></item>
</channel></rss>\n' >"$W/feed.xml"
cat >"$W/update.xml" <<'XML'
<?xml version="1.0"?>
<items>
  <item><command>Add</command><url>http://example.org/pics/sun.jpg</url>
    <caption labelposition="topleft" fontsize="28" bold="no" italic="yes">Sun</caption>
    <imagesize position="center">fit</imagesize></item>
  <item><command>delete</command><url>http://example.org/old.png</url><caption/><imagesize/></item>
</items>
XML
printf '<items><item><command>add</command></item></items>' >"$W/bad-update.xml"
printf '<rss><channel><item><title>cut' >"$W/cut.xml"

start_http_server "$W"

"$GB_PACK" --feed "$W/feed.xml" >"$WORK/file.jsonl" || fail "--feed FILE failed"
"$GB_PACK" --feed "http://127.0.0.1:$port/feed.xml" >"$WORK/web.jsonl" || fail "--feed URL failed"
cmp -s "$WORK/file.jsonl" "$WORK/web.jsonl" || fail "file and address give different items"
python3 - "$WORK/file.jsonl" <<'PY' || fail "feed items wrong: $(cat "$WORK/file.jsonl")"
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8')]
assert len(rows) == 2, rows
assert rows[0]['title'] == '\u041f\u0440\u0438\u0432\u0435\u0442', rows[0]
assert rows[0]['link'] == 'http://example.org/1'
assert rows[0]['description'] == 'Bold and more', rows[0]
assert rows[0]['date'] == '2004-01-01T17:48:21Z', rows[0]
assert rows[1]['date'] == '2003-12-31T10:14:55Z', rows[1]
PY

"$GB_PACK" --updates "http://127.0.0.1:$port/update.xml" >"$WORK/upd.jsonl" || fail "--updates URL failed"
python3 - "$WORK/upd.jsonl" <<'PY' || fail "update commands wrong: $(cat "$WORK/upd.jsonl")"
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
assert [r['command'] for r in rows] == ['add', 'delete'], rows
a = rows[0]
assert a['file'] == 'sun.jpg' and a['caption'] == 'Sun' and a['labelposition'] == 'topleft', a
# Absent or "no" gives true, anything else false.
assert a['bold'] is True and a['italic'] is False and a['shadow'] is True, a
assert a['imagesize'] == 'fit' and a['imageposition'] == 'center', a
PY

for bad in "--updates $W/bad-update.xml" "--feed $W/cut.xml" "--feed $W/missing.xml" \
           "--feed http://127.0.0.1:$port/missing.xml"; do
  rc=0
  # shellcheck disable=SC2086
  "$GB_PACK" $bad >"$WORK/out" 2>"$WORK/err" || rc=$?
  [ "$rc" = 1 ] || fail "$bad exited with $rc, not 1"
  grep -q '^glimmerbox-pack: ' "$WORK/err" || fail "$bad gave no message"
  [ ! -s "$WORK/out" ] || fail "$bad printed items"
done
echo "ok"
