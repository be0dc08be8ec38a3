#!/usr/bin/env bash
# The Debian package: cpack makes it into a temporary folder, dpkg-deb
# unpacks it into a temporary root, and then
#  - the file list holds the programs, menu entries, icons, AppStream data,
#    man pages, documents, sample data and manual, and nothing else in bin/;
#  - the dependencies were computed from the binaries;
#  - lintian reports no error and no warning; hardening-check finds the
#    hardening flags in the three programs;
#  - the version is the project's in the control file, the programs, the
#    man pages, the AppStream data, the changelog and the README;
#  - desktop-file-validate, appstreamcli validate --no-net and groff -ww -z
#    accept the menu entries, the AppStream data and every man page;
#  - the unpacked console, started offscreen in an empty home folder with the
#    unpacked simulator as its port, makes its data folder and writes its
#    capture under ~/.local/share/vexapbx, and nothing beside its binary;
#  - started with a remembered port that has gone away, it opens no port
#    (the exchange listed at the saved index stays unopened) and says which
#    device is missing;
#  - the picture script makes every picture it names from the unpacked tree.
#   package_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$1
version=$2
source=$3
tmp=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  fail "cpack failed"
fi
deb=$(echo "$tmp"/out/vexapbx_"$version"_*.deb)
[ -f "$deb" ] || fail "no vexapbx_${version}_*.deb was made"
root="$tmp/root"
dpkg-deb -x "$deb" "$root"

# The file list.
expected=(
  usr/bin/vexapbx usr/bin/linemap usr/bin/vexapbx-sim
  usr/share/applications/org.vexapbx.vexapbx.desktop
  usr/share/applications/org.vexapbx.linemap.desktop
  usr/share/metainfo/org.vexapbx.vexapbx.metainfo.xml
  usr/share/metainfo/org.vexapbx.linemap.metainfo.xml
  usr/share/man/man1/vexapbx.1.gz usr/share/man/man1/linemap.1.gz
  usr/share/man/man1/vexapbx-sim.1.gz
  usr/share/doc/vexapbx/copyright usr/share/doc/vexapbx/changelog.gz
  usr/share/doc/vexapbx/README.gz usr/share/vexapbx/Alarms.ini
  usr/share/vexapbx/cos.dat usr/share/vexapbx/MetaKey.ini usr/share/vexapbx/Trunk.dat
  usr/share/vexapbx/Class.dat usr/share/vexapbx/sample.rc usr/share/vexapbx/directory.xls
  usr/share/vexapbx/manual/index.html usr/share/vexapbx/manual/manual.css
)
for app in vexapbx linemap; do
  expected+=(usr/share/icons/hicolor/scalable/apps/$app.svg)
  for size in 16 22 24 32 48 64 128 256; do
    expected+=(usr/share/icons/hicolor/${size}x$size/apps/$app.png)
  done
done
for set in ODDB Descriptors Docu EDB; do
  ls "$root/usr/share/vexapbx/Doc/$set/"*.mod >/dev/null 2>&1 || fail "no .mod file in Doc/$set"
done
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || fail "$f is not in the package"
done
bins=$(cd "$root/usr/bin" && ls | tr '\n' ' ')
[ "$bins" = "linemap vexapbx vexapbx-sim " ] || fail "usr/bin holds: $bins"
# Every page of the manual is there, with the pictures it shows.
(cd "$root/usr/share/vexapbx/manual" &&
  grep -o '\(href\|src\)="[^"#:]*' *.html | sed 's/^[^:]*:[a-z]*="//' | sort -u |
  while read -r link; do [ -e "$link" ] || echo "$link"; done) >"$tmp/dead"
[ -s "$tmp/dead" ] && fail "the manual links to missing files: $(tr '\n' ' ' <"$tmp/dead")"

depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
  *libqt6core6*libc6* | *libc6*libqt6core6*) ;;
  *) fail "Depends was not computed from the binaries: $depends" ;;
esac

# The one version everywhere it is shown, and a release date in the
# AppStream data.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the control file's version is $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Recommends)" = "xdg-utils" ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
for prog in vexapbx linemap vexapbx-sim; do
  got=$("$root/usr/bin/$prog" --version | head -n 1)
  [ "$got" = "$prog $version" ] || fail "$prog --version says: $got"
  th=$(zcat "$root/usr/share/man/man1/$prog.1.gz" | grep '^\.TH')
  case "$th" in
    *"\"vexapbx $version\""*) ;;
    *) fail "the man page of $prog carries no version: $th" ;;
  esac
done
for m in "$root"/usr/share/metainfo/*.xml; do
  grep -Eq "<release version=\"$version\" date=\"20[0-9]{2}-[01][0-9]-[0-3][0-9]\"/>" "$m" ||
    fail "$(basename "$m") has no release $version with a date: $(grep '<release' "$m")"
done
[ "$(zcat "$root/usr/share/doc/vexapbx/changelog.gz" | head -n 1)" = "vexapbx ($version) stable; urgency=medium" ] ||
  fail "the changelog's first entry is not $version"
zcat "$root/usr/share/doc/vexapbx/README.gz" | head -n 1 | grep -q " $version\$" ||
  fail "the README does not name $version"
if zgrep -l '@[A-Z_]*@' "$root"/usr/share/man/man1/*.gz "$root"/usr/share/doc/vexapbx/*.gz \
  "$root"/usr/share/metainfo/*.xml; then
  fail "a placeholder was left unfilled"
fi

# The hardening flags (control-flow protection needs every object, the C
# runtime's too, to carry its note, so it is not asked).
if ! hardening-check --nocfprotection "$root"/usr/bin/* >"$tmp/hardening.log" 2>&1; then
  cat "$tmp/hardening.log"
  fail "hardening-check found a program built without the hardening flags"
fi

# lintian: no error, no warning (overrides carry their reason in the package).
if ! lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1; then
  cat "$tmp/lintian.log"
  fail "lintian found errors or warnings"
fi
if grep -E '^(E|W):' "$tmp/lintian.log"; then fail "lintian found errors or warnings"; fi

for d in "$root"/usr/share/applications/*.desktop; do
  out=$(desktop-file-validate "$d" 2>&1) || fail "desktop-file-validate $d: $out"
  # hints are suggestions; errors and warnings are not taken
  if grep -v ': hint: ' <<<"$out" | grep -q .; then fail "desktop-file-validate $d: $out"; fi
done
for m in "$root"/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net "$m" >"$tmp/as.log" 2>&1 || {
    cat "$tmp/as.log"
    fail "appstreamcli validate $m"
  }
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  out=$(zcat "$page" | groff -ww -z -man 2>&1)
  [ -z "$out" ] || fail "groff warns about $(basename "$page"): $out"
done

# The console, started as from the menu: in the home folder, with an empty
# home, the simulated exchange as its port.
snapshot() { (cd "$root" && find . -printf '%p %s\n' | sort); }
before=$(snapshot)
home="$tmp/home"
mkdir -p "$home" "$tmp/run"
chmod 700 "$tmp/run"
link="$tmp/ttyPBX"
"$root/usr/bin/vexapbx-sim" --link "$link" --banner "PACKAGE TEST EXCHANGE" --banner-on-open \
  --exit-with-parent >"$tmp/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || fail "the simulated exchange did not start: $(cat "$tmp/sim.out")"

console() {
  # The picture mode ends the console after its start-up and answers its
  # start-up boxes (no cos.dat yet), so the run needs nobody.
  (cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$tmp/run" \
    QT_QPA_PLATFORM=offscreen VEXAPBX_PORTS="${ports-$link}" VEXAPBX_SCREENSHOT="$tmp/shot$1.png" \
    timeout 60 "$root/usr/bin/vexapbx") >"$tmp/console$1.log" 2>&1 ||
    fail "the console ended with status $?: $(cat "$tmp/console$1.log")"
}
data="$home/.local/share/vexapbx"
console 1
[ -d "$data" ] || fail "the first start made no data folder $data"
grep -q "Data folder $data created" "$data"/logarch/*/*.LOG ||
  fail "the month's log does not say where the data folder is"
ls "$data"/archive/*/*/*.CAP >/dev/null 2>&1 || fail "no capture file under $data/archive"
# The first start chose no port and remembered that.
[ "$(cat "$data/SerialPort.txt")" = $'\r' ] || fail "the first start remembered a port: $(cat "$data/SerialPort.txt")"
# The port chosen: Setings.ini with 38400 baud (index 7), the first port of
# the list, capture on, and the device's path.
printf '\x07\x00\x00\x00\x01\x00\x00\x00\x01\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  >"$data/Setings.ini"
printf '%s\r\n' "$link" >"$data/SerialPort.txt"
console 2
grep -q "PACKAGE TEST EXCHANGE" "$data"/archive/*/*/*.CAP ||
  fail "the capture file holds nothing from the exchange: $(cat "$tmp/console2.log")"
[ "$(snapshot)" = "$before" ] || fail "the console wrote into its installed tree:
$(diff <(echo "$before") <(snapshot))"
for f in Setings.ini Setings.str MetaKey.ini SerialPort.txt Tables archive logarch alarms arch.tmp; do
  [ ! -e "$home/$f" ] || fail "the console wrote $f into the folder it was started in"
done
# A remembered port that has gone away: the exchange stands at the saved
# index 0, but the device the user chose is gone, so nothing is opened.
home="$tmp/home-gone"
data="$home/.local/share/vexapbx"
mkdir -p "$data"
printf '\x07\x00\x00\x00\x01\x00\x00\x00\x01\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  >"$data/Setings.ini"
printf '%s\r\n' "$tmp/ttyGONE" >"$data/SerialPort.txt"
console 3
grep -q "No port open: $tmp/ttyGONE, chosen last, is not there" "$data"/logarch/*/*.LOG ||
  fail "the log does not name the missing device: $(cat "$data"/logarch/*/*.LOG)"
if grep -q "PACKAGE TEST EXCHANGE" "$data"/archive/*/*/*.CAP; then
  fail "the console opened the port at the saved index in place of the missing device"
fi
# A start from the menu (no VEXAPBX_PORTS): the remembered link to the
# exchange's pseudo-terminal is there, so it is opened.
home="$tmp/home-menu"
data="$home/.local/share/vexapbx"
mkdir -p "$data"
printf '%s\r\n' "$link" >"$data/SerialPort.txt"
ports="" console 4
grep -q "PACKAGE TEST EXCHANGE" "$data"/archive/*/*/*.CAP ||
  fail "a menu start did not open the remembered link $link: $(cat "$data"/logarch/*/*.LOG)"

# The pictures of the manual, from the unpacked tree.
if ! "$source/scripts/pictures" --root "$root" --out "$tmp/pictures" >"$tmp/pictures.log" 2>&1; then
  cat "$tmp/pictures.log"
  fail "the picture script failed"
fi
for name in console alarms-terminal telephone-trunk settings archive archive-find documentation telnet \
  alarm-list linemap; do
  png="$tmp/pictures/manual/img/$name.png"
  kind=$(file -b "$png" 2>/dev/null || true)
  case "$kind" in
    "PNG image data, "1[0-9][0-9][0-9]" x "[5-9][0-9][0-9]*) ;;
    *) fail "the picture $name is not a whole window: $kind" ;;
  esac
  cmp -s "$png" "$tmp/pictures/manual/img/console.png" && [ "$name" != console ] && [ "$name" != alarms-terminal ] &&
    fail "the picture $name is the main window's"
  grep -q "img/$name.png" "$root"/usr/share/vexapbx/manual/*.html || fail "the manual shows no $name.png"
done
echo "package test: $(basename "$deb") passed"
