#!/usr/bin/env bash
# package_test.sh BUILD_DIR EXPECTED_FILES: makes the Debian package from BUILD_DIR into a
# temporary folder; checks it with lintian, desktop-file-validate and appstreamcli, its file
# list against EXPECTED_FILES and its control data. Exit 77 (skipped) when a checker is missing.
set -euo pipefail
build=$1
expected=$2

for tool in cpack dpkg-deb dpkg-shlibdeps file lintian desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (KORVEL_WITH_PACKAGE=1 scripts/setup.sh installs it)"
        exit 77
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || {
    cat "$tmp/cpack.log"
    echo "FAIL: cpack"
    exit 1
}
debs=("$tmp"/out/korvel-service_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# lintian: no errors (warnings are printed for the record).
if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1; then
    fail "lintian reports errors"
fi
cat "$tmp/lintian.log"

# The files the package installs, directories left out.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$tmp/files.txt"
if ! diff -u <(sort "$expected") "$tmp/files.txt"; then
    fail "the package's files differ from the expected ones (- expected, + in the package)"
fi

dpkg-deb -x "$deb" "$tmp/root"
for entry in "$tmp"/root/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry" || fail "desktop-file-validate $(basename "$entry")"
done
# --no-net: the screenshot is fetched from its published address only with network.
for meta in "$tmp"/root/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net "$meta" || fail "appstreamcli validate $(basename "$meta")"
done

# Control data: library dependencies computed from the binaries, the udev reload scripts.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6widgets6 libqt6serialport6 libqt6sql6-sqlite libhidapi-hidraw0 libzip4 libc6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
grep -q '\bqt6-translations-l10n\b' <<<"$recommends" || fail "Recommends lacks qt6-translations-l10n"
dpkg-deb -e "$deb" "$tmp/control"
for script in postinst postrm; do
    [ -x "$tmp/control/$script" ] || fail "no executable $script"
    grep -q 'udevadm control --reload-rules' "$tmp/control/$script" || fail "$script does not reload udev"
done

# The installed binaries carry no debugging symbols and answer --version without a display.
for program in korvel-cli korvel-sim korvel-mkfw korvel-service; do
    bin="$tmp/root/usr/bin/$program"
    file "$bin" | grep -q 'stripped' && ! file "$bin" | grep -q 'not stripped' || fail "$program is not stripped"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" --version | grep -q 'v\.' ||
        fail "$program --version"
done

exit $failed
