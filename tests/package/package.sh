#!/usr/bin/env bash
# The Debian packages and the installation, checked without installing
# anything on this machine:
#  1. scripts/package builds kvirl_<version>_amd64.deb in its own build tree
#     (and kvirl-web_<version>_all.deb, of build-web/ when the web build is
#     there, otherwise of a stand-in folder that also holds build files that
#     must stay out);
#  2. the packages hold exactly the files they must, with the version of the
#     project and the dependencies dpkg-shlibdeps found;
#  3. the programs run from a tree unpacked with dpkg-deb -x: the usage
#     text, a GIF the same as the one this build's kvirl-record records;
#  4. lintian finds no error and no warning that is not overridden, the
#     desktop entry and the AppStream metadata validate;
#  5. cmake --install of this build tree into a DESTDIR, with a prefix that
#     holds a space and a dollar sign: every file lands under DESTDIR and the
#     prefix, and the desktop entry, started the way desktops start it,
#     finds the installed program and figures.
set -euo pipefail
: "${KVIRL_SOURCE_DIR:?}" "${KVIRL_BUILD_DIR:?}" "${KVIRL_VERSION:?}" "${KVIRL_APP_ID:?}"

for tool in dpkg-deb lintian desktop-file-validate appstreamcli gio file; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup package installs it)"; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-package-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

src=$KVIRL_SOURCE_DIR
version=$KVIRL_VERSION
id=$KVIRL_APP_ID
record=${KVIRL_RECORD:-$KVIRL_BUILD_DIR/kvirl-record}
has_import=0
[[ -f $src/tools/import/CMakeLists.txt ]] && has_import=1

# --- 1. the packages -----------------------------------------------------------
# The web page: the real web build when it is there; otherwise a stand-in
# with the files of a page and, beside them, what a build tree holds.
if [[ -f $src/build-web/index.html ]]; then
  web=$src/build-web
  web_standin=0
else
  web=$tmp/web
  web_standin=1
  mkdir -p "$web/figures" "$web/CMakeFiles/kvirl.dir" "$web/pc"
  printf '<!doctype html>\n<html lang="nb"><head><meta charset="utf-8"><title>KVIRL</title></head><body><canvas id="screen"></canvas><script src="kvirl.js"></script></body></html>\n' >"$web/index.html"
  printf 'console.log("kvirl");\n' >"$web/kvirl.js"
  printf '\0asm\1\0\0\0' >"$web/kvirl.wasm"
  cp "$src/figures/cube.txt" "$web/figures/"
  printf '["cube.txt"]\n' >"$web/figures/samples.json"
  for junk in CMakeCache.txt build.ninja cmake_install.cmake CMakeFiles/kvirl.dir/kvirl.cpp.o pc/libkvirl_pc.a pc/cmake_install.cmake; do
    printf 'build file\n' >"$web/$junk"
  done
fi

status=0
CMAKE_BUILD_PARALLEL_LEVEL=2 "$src/scripts/package" --no-setup -B "$tmp/build" -o "$tmp/out" --web "$web" \
  >"$tmp/package.log" 2>&1 || status=$?
if ((status != 0)); then
  tail -n 60 "$tmp/package.log"
  echo "FAIL: scripts/package ended with status $status"
  exit 1
fi
deb=$tmp/out/kvirl_${version}_amd64.deb
web_deb=$tmp/out/kvirl-web_${version}_all.deb
for package in "$deb" "$web_deb"; do
  [[ -f $package ]] || { echo "FAIL: scripts/package made no $(basename "$package"):"; ls -l "$tmp/out"; exit 1; }
done
ok "scripts/package made $(basename "$deb") and $(basename "$web_deb")"

# --- 2. what the packages hold -------------------------------------------------
# control FIELD WANT DEB
control() {
  local got
  got=$(dpkg-deb -f "$3" "$1")
  [[ $got == "$2" ]] && ok "$(basename "$3"): $1 $got" || fail "$(basename "$3"): $1 is \"$got\", want \"$2\""
}
control Package kvirl "$deb"
control Version "$version" "$deb"
control Architecture amd64 "$deb"
control Package kvirl-web "$web_deb"
control Version "$version" "$web_deb"
control Architecture all "$web_deb"
depends=$(dpkg-deb -f "$deb" Depends)
# (GIFs are written by the program itself: no giflib among them.)
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done
ok "Depends (from dpkg-shlibdeps): $depends"

grep -qF "kvirl_${version}_amd64.deb" "$src/README.md" ||
  fail "README's Installing names no kvirl_${version}_amd64.deb"

# compare_contents DEB WANT_FILE: the package's files (not directories) must
# be exactly those listed, all owned by root.
compare_contents() {
  local package=$1 want=$2 name
  name=$(basename "$package")
  dpkg-deb -c "$package" >"$tmp/listing"
  awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$tmp/listing" | sort >"$tmp/got"
  sort -o "$want" "$want"
  if cmp -s "$tmp/got" "$want"; then
    ok "$name holds exactly its $(wc -l <"$want") files"
  else
    fail "$name: files differ from the expected (< in the package, > expected):"
    diff "$tmp/got" "$want" | grep '^[<>]' | head -n 40
  fi
  if awk '$2 != "root/root"' "$tmp/listing" | grep -q .; then
    fail "$name: entries not owned by root:"; awk '$2 != "root/root"' "$tmp/listing" | head
  fi
}

{
  echo usr/bin/kvirl
  echo usr/bin/kvirl-record
  ((has_import)) && echo usr/bin/kvirl-import
  (cd "$src" && find figures -name '*.txt' -type f) | sed 's|^|usr/share/kvirl/|'
  (cd "$src/docs" && ls -- *.1) | sed 's|^\(.*\)$|usr/share/man/man1/\1.gz|'
  echo "usr/share/applications/$id.desktop"
  echo "usr/share/metainfo/$id.metainfo.xml"
  for size in 16 32 48 64 128 256; do echo "usr/share/icons/hicolor/${size}x${size}/apps/kvirl.png"; done
  echo usr/share/doc/kvirl/README.md
  echo usr/share/doc/kvirl/copyright
  echo usr/share/doc/kvirl/changelog.gz
  echo usr/share/lintian/overrides/kvirl
} >"$tmp/want-kvirl"
compare_contents "$deb" "$tmp/want-kvirl"

# The installed README is the user's: the programs, installed paths, man
# pages; none of the tree's scripts/, build/ or docs/.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/kvirl/README.md >"$tmp/installed-readme"
cmp -s "$tmp/installed-readme" "$src/packaging/README.md" || fail "the installed README is not packaging/README.md"
if grep -nE '(scripts|build|docs)/' "$tmp/installed-readme"; then fail "the installed README names paths of the source tree"; fi
for part in kvirl-record kvirl-import /usr/share/kvirl/figures "man kvirl" kvirl-web; do
  grep -qF -- "$part" "$tmp/installed-readme" || fail "the installed README does not name $part"
done
ok "the installed README is the user's"

web_docs=(usr/share/doc/kvirl-web/copyright usr/share/doc/kvirl-web/changelog.gz usr/share/lintian/overrides/kvirl-web)
if ((web_standin)); then
  # The stand-in's page, and none of its build files.
  { printf 'usr/share/kvirl-web/%s\n' index.html kvirl.js kvirl.wasm figures/cube.txt figures/samples.json; printf '%s\n' "${web_docs[@]}"; } >"$tmp/want-web"
  compare_contents "$web_deb" "$tmp/want-web"
else
  # The real web build: its page, scripts and modules are there; nothing
  # that a build tree holds is.
  dpkg-deb -c "$web_deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' >"$tmp/got"
  (cd "$web" && find . -maxdepth 1 -type f \( -name index.html -o -name '*.js' -o -name '*.wasm' -o -name '*.css' \) &&
    find ./figures -maxdepth 1 -type f \( -name '*.txt' -o -name samples.json \)) |
    sed 's|^\./|usr/share/kvirl-web/|' >"$tmp/want-web"
  printf '%s\n' "${web_docs[@]}" >>"$tmp/want-web"
  missing=$(grep -vxF -f "$tmp/got" "$tmp/want-web" || true)
  [[ -z $missing ]] || fail "kvirl-web lacks: $missing"
  built=$(grep -E '/CMakeFiles/|\.(o|a|ninja|cmake)$|/CMakeCache\.txt$|/\.ninja_' "$tmp/got" || true)
  [[ -z $built ]] || fail "kvirl-web holds build files: $built"
  if [[ -z $missing && -z $built ]]; then ok "kvirl-web holds the page of build-web/, its samples and their list, and no build files"; fi

  # The installed page works: the tree unpacked from the package, served
  # on 127.0.0.1 and opened in headless Chromium, lists every sample and
  # runs one (tests/web/installed_page.mjs).
  web_root=$tmp/web-root
  dpkg-deb -x "$web_deb" "$web_root"
  if command -v node >/dev/null && [[ -e $src/tests/web/node_modules/puppeteer-core/package.json ]]; then
    status=0
    KVIRL_WEB_DIR=$web_root/usr/share/kvirl-web KVIRL_RECORD=$record KVIRL_SOURCE_DIR=$src \
      timeout 300 node "$src/tests/web/installed_page.mjs" >"$tmp/installed-page.log" 2>&1 || status=$?
    if ((status == 0)); then
      ok "the installed kvirl-web page, served and opened in Chromium: every sample listed, a sample runs"
    else
      fail "the installed kvirl-web page in Chromium: status $status"; tail -n 40 "$tmp/installed-page.log"
    fi
  else
    fail "the installed kvirl-web page is not tried: node or tests/web's puppeteer-core is missing (the web tests' setup installs it)"
  fi
fi

# --- 3. the programs, unpacked -------------------------------------------------
root=$tmp/root
dpkg-deb -x "$deb" "$root"
figures=$root/usr/share/kvirl/figures
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/kvirl" >"$tmp/usage" 2>&1 </dev/null || status=$?
if ((status == 0)) && grep -q '^Syntaks: KVIRL <filnavn1>' "$tmp/usage"; then
  ok "unpacked kvirl prints its usage text"
else
  fail "unpacked kvirl without arguments: status $status, output:"; head -n 30 "$tmp/usage"
fi

# The same 50 frames of the sample figures, from the unpacked and from this
# build's kvirl-record: the same GIF, byte for byte.
args=(--aspect --frames 50 --keys QQWWWE)
status=0
"$root/usr/bin/kvirl-record" "${args[@]}" --gif "$tmp/packaged.gif" \
  "$figures/globe.txt" "$figures/cube.txt" "$figures/axes.txt" >"$tmp/record.out" 2>&1 || status=$?
built_status=0
"$record" "${args[@]}" --gif "$tmp/built.gif" \
  "$src/figures/globe.txt" "$src/figures/cube.txt" "$src/figures/axes.txt" >"$tmp/built.out" 2>&1 || built_status=$?
if ((built_status != 0)); then
  fail "this build's kvirl-record ($record): status $built_status:"; cat "$tmp/built.out"
elif ((status != 0)); then
  fail "unpacked kvirl-record: status $status:"; cat "$tmp/record.out"
elif [[ $(head -c 6 "$tmp/packaged.gif") != GIF89a ]]; then
  fail "unpacked kvirl-record wrote no GIF"
elif ! cmp -s "$tmp/packaged.gif" "$tmp/built.gif"; then
  fail "unpacked kvirl-record's GIF differs from this build's"
else
  ok "unpacked kvirl-record records the sample figures ($(stat -c %s "$tmp/packaged.gif") bytes, as this build's)"
fi

# The version the recorder reports, where it reports one, is the package's.
status=0
"$root/usr/bin/kvirl-record" --version >"$tmp/version" 2>&1 || status=$?
if ((status == 0)); then
  grep -qF "$version" "$tmp/version" && ok "kvirl-record --version: $(head -n 1 "$tmp/version")" ||
    fail "kvirl-record --version says \"$(head -n 1 "$tmp/version")\", the package is $version"
fi

if ((has_import)); then
  printf 'v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n' >"$tmp/triangle.obj"
  status=0
  "$root/usr/bin/kvirl-import" "$tmp/triangle.obj" >"$tmp/triangle.txt" 2>"$tmp/import.err" || status=$?
  if ((status == 0)) && "$root/usr/bin/kvirl-record" "$tmp/triangle.txt" >/dev/null 2>&1; then
    ok "unpacked kvirl-import makes a figure that loads"
  else
    fail "unpacked kvirl-import: status $status"; cat "$tmp/import.err"
  fi
fi

# The desktop entry of the package starts /usr/bin/kvirl --from-menu (the
# menu started it) on figures the package holds; its icon is there in
# every size, each of that size.
desktop=$root/usr/share/applications/$id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
read -r -a exec_words <<<"$exec_line"
# It shows the sample figures when started from the menu and the files it
# is opened on otherwise: kvirl --default-figure F ... -- %F.
[[ ${exec_words[0]} == /usr/bin/kvirl ]] || fail "desktop entry runs \"${exec_words[0]}\", not /usr/bin/kvirl"
[[ ${exec_words[1]} == --from-menu ]] || fail "desktop entry does not tell kvirl that the menu started it: $exec_line"
exec_words=("${exec_words[0]}" "${exec_words[@]:2}")
[[ ${exec_words[-2]} == -- && ${exec_words[-1]} == %F ]] || fail "desktop entry does not end in \"-- %F\": $exec_line"
defaults=0
for ((i = 1; i + 2 < ${#exec_words[@]}; i += 2)); do
  if [[ ${exec_words[i]} != --default-figure ]]; then
    fail "desktop entry: \"${exec_words[i]}\" where --default-figure belongs: $exec_line"
    break
  fi
  [[ -f $root${exec_words[i + 1]} ]] || fail "desktop entry names ${exec_words[i + 1]}, which the package lacks"
  defaults=$((defaults + 1))
done
((defaults >= 1)) || fail "desktop entry names no figure: $exec_line"
ok "desktop entry: $exec_line"
grep -qx 'Icon=kvirl' "$desktop" || fail "desktop entry's icon is not kvirl"
for size in 16 32 48 64 128 256; do
  description=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/kvirl.png")
  [[ $description == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "icon ${size}x${size}: $description"
done
ok "icons: 16 to 256 pixels square"

# The metadata's screenshot: an https address (not fetched here) of the
# picture that the build drew, 640 x 480 as the metadata says.
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
screenshot_url=$(sed -n 's|.*<image type="source" width="640" height="480">\(https://[^<]*\)</image>.*|\1|p' "$metainfo")
[[ -n $screenshot_url ]] || fail "metadata has no 640 x 480 https screenshot"
description=$(file -b "$tmp/build/packaging/screenshot.png")
[[ $description == "PNG image data, 640 x 480,"* ]] || fail "screenshot: $description"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "metadata has no release $version"
ok "metadata: screenshot $screenshot_url, release $version"

# The icon scaler refuses a frame with nothing drawn (it would make a
# black square), sizes it cannot make and a missing file, each with its
# message, and leaves no icon behind.
scaler=$KVIRL_BUILD_DIR/packaging/kvirl-icon-scale
printf '0,0,0,0\n' >"$tmp/nothing.txt"
"$record" --aspect --png "$tmp/blank.png" "$tmp/nothing.txt" >/dev/null 2>&1
scaler_cases=(
  "$tmp/blank.png|16|nothing is drawn"
  "$KVIRL_BUILD_DIR/packaging/icon-frame.png|4|size must be 8 to 1024"
  "$KVIRL_BUILD_DIR/packaging/icon-frame.png|16x|size must be 8 to 1024"
  "$tmp/missing.png|16|No such file"
)
for case in "${scaler_cases[@]}"; do
  IFS='|' read -r frame size message <<<"$case"
  status=0
  "$scaler" "$frame" "$size" "$tmp/icon.png" 2>"$tmp/scaler.err" || status=$?
  if ((status != 1)) || [[ -e $tmp/icon.png ]] || ! grep -q "^kvirl-icon-scale: .*$message" "$tmp/scaler.err"; then
    fail "kvirl-icon-scale $(basename "$frame") $size: status $status, \"$(cat "$tmp/scaler.err")\"; want 1, \"$message\", no icon"
  fi
  rm -f "$tmp/icon.png"
done
ok "kvirl-icon-scale refuses a blank frame, bad sizes and a missing file"

# --- 4. lintian and the validators ---------------------------------------------
for package in "$deb" "$web_deb"; do
  status=0
  lintian --fail-on error,warning --display-info "$package" >"$tmp/lintian" 2>&1 || status=$?
  grep -v 'running with root privileges' "$tmp/lintian" | sed 's/^/  lintian: /' || true
  ((status == 0)) && ok "lintian $(basename "$package"): no error, no warning" ||
    fail "lintian $(basename "$package"): status $status"
done
desktop-file-validate "$desktop" >"$tmp/dfv" 2>&1 && [[ ! -s $tmp/dfv ]] && ok "desktop-file-validate" ||
  { fail "desktop-file-validate:"; cat "$tmp/dfv"; }
appstreamcli validate --no-net --strict "$metainfo" >"$tmp/as" 2>&1 && ok "appstreamcli validate --no-net --strict" ||
  { fail "appstreamcli validate:"; cat "$tmp/as"; }
appstreamcli validate-tree --no-net --strict "$root" >"$tmp/as" 2>&1 && ok "appstreamcli validate-tree --no-net --strict" ||
  { fail "appstreamcli validate-tree:"; cat "$tmp/as"; }

# --- 5. cmake --install with DESTDIR and an awkward prefix ----------------------
prefix="$tmp/my prefix\$HOME"
dest=$tmp/dest
status=0
DESTDIR=$dest cmake --install "$KVIRL_BUILD_DIR" --prefix "$prefix" >"$tmp/install.log" 2>&1 || status=$?
if ((status != 0)); then
  fail "cmake --install: status $status"; tail -n 20 "$tmp/install.log"
else
  installed=$dest$prefix
  [[ -e $prefix ]] && fail "cmake --install wrote to the prefix itself, not under DESTDIR"
  outside=$(find "$dest" -type f -not -path "$installed/*" | head -n 5)
  [[ -z $outside ]] || fail "installed outside DESTDIR + prefix: $outside"
  sed 's|^usr/||; s|\.gz$||' "$tmp/want-kvirl" | grep -v -e '^share/lintian/' -e '^share/doc/kvirl/changelog$' >"$tmp/want-install"
  (cd "$installed" && find . -type f | sed 's|^\./||' | sort) >"$tmp/got-install"
  sort -o "$tmp/want-install" "$tmp/want-install"
  if cmp -s "$tmp/got-install" "$tmp/want-install"; then
    ok "cmake --install: exactly the $(wc -l <"$tmp/want-install") files under DESTDIR + prefix"
  else
    fail "cmake --install: files differ (< installed, > expected):"
    diff "$tmp/got-install" "$tmp/want-install" | grep '^[<>]' | head -n 40
  fi
  installed_desktop=$installed/share/applications/$id.desktop
  grep -qxF "$prefix/share/applications/$id.desktop" "$KVIRL_BUILD_DIR/install_manifest.txt" ||
    fail "the install manifest lacks the desktop entry"
  desktop-file-validate "$installed_desktop" >"$tmp/dfv" 2>&1 && [[ ! -s $tmp/dfv ]] ||
    { fail "desktop-file-validate of the installed entry:"; cat "$tmp/dfv"; }

  # Started as a desktop starts it (GLib parses the Exec line), the entry
  # must reach the installed program and figures under the prefix. The
  # prefix is made to exist by a link to the DESTDIR tree; the program is
  # swapped for kvirl-record of the same folder, which saves what it drew
  # (and has no --from-menu).
  ln -s "$installed" "$prefix"
  # kvirl-record takes the default figures as figures: the desktop's
  # launch without files.
  sed -e 's|/bin/kvirl\([" ]\)|/bin/kvirl-record\1|' -e 's| --from-menu||' -e '/^Exec=/s| --default-figure | |g' \
    -e '/^Exec=/s| -- %F$||' -e "/^Exec=/s|\$| --png $tmp/launched.png|" \
    "$installed_desktop" >"$tmp/probe.desktop"
  env -u DISPLAY -u WAYLAND_DISPLAY gio launch "$tmp/probe.desktop" >"$tmp/gio.log" 2>&1 || true
  for _ in $(seq 100); do
    [[ -s $tmp/launched.png ]] && break
    sleep 0.1
  done
  "$record" --png "$tmp/direct.png" "$src/figures/globe.txt" "$src/figures/cube.txt" "$src/figures/axes.txt" >/dev/null 2>&1
  if [[ ! -s $tmp/launched.png ]]; then
    fail "the installed desktop entry, launched, drew nothing: $(grep Exec= "$tmp/probe.desktop")"; cat "$tmp/gio.log"
  elif ! cmp -s "$tmp/launched.png" "$tmp/direct.png"; then
    fail "the installed desktop entry drew other figures than globe, cube and axes"
  else
    ok "the installed desktop entry starts the program on the installed figures under \"$prefix\""
  fi
  rm -f "$prefix"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
