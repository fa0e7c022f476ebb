#!/usr/bin/env bash
# package-test.sh BUILD_DIR SOURCE_DIR
# Exit 77 (skipped) only for the installation part: without root, or when a
# vorel package is already on the machine, even as left-over settings (it is
# the user's, not ours to replace or purge).
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
installed_by_us=false
user_existed=false
data_existed=false
getent passwd vorel-server >/dev/null && user_existed=true
[ -e /var/lib/vorel-server ] && data_existed=true
apt_options=(-y -qq -o DPkg::Lock::Timeout=300 -o Dpkg::Use-Pty=0)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    if [ -n "${server_pid:-}" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    if $installed_by_us; then
        DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_options[@]}" vorel vorel-server \
            >"$work/purge.log" 2>&1 || cat "$work/purge.log" >&2
        $data_existed || rm -rf /var/lib/vorel-server
        $user_existed || deluser --quiet --system vorel-server >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# --- build -------------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
client=$(echo "$work"/out/vorel_*.deb)
server=$(echo "$work"/out/vorel-server_*.deb)
[ -f "$client" ] && [ -f "$server" ] || fail "packages missing: $(ls "$work/out")"

# --- dpkg-deb: names, dependencies, contents ------------------------------------
field() { dpkg-deb --field "$1" "$2"; }
[ "$(field "$client" Package)" = vorel ] || fail "client package name"
[ "$(field "$server" Package)" = vorel-server ] || fail "server package name"
client_depends=$(field "$client" Depends)
server_depends=$(field "$server" Depends)
for dep in libqt6widgets6 libqt6keychain1 libmpg123-0 libsdl2-2.0-0 libcurl4 zlib1g libicu72 \
    libsoundtouch1 libsodium23; do
    [[ "$client_depends" == *"$dep "* ]] || fail "vorel does not depend on $dep: $client_depends"
done
for dep in libmicrohttpd12 libsqlite3-0 libsodium23 adduser; do
    [[ "$server_depends" == *"$dep"* ]] || fail "vorel-server does not depend on $dep: $server_depends"
done
[[ "$client_depends" != *libmicrohttpd* ]] || fail "vorel depends on the server's libmicrohttpd"
# The interface is Chinese: a font for it is a dependency, not a recommendation.
[[ "$client_depends" == *"fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei"* ]] ||
    fail "vorel does not depend on a CJK font: $client_depends"

dpkg-deb --contents "$client" | awk '{print $6}' >"$work/client.files"
dpkg-deb --contents "$server" | awk '{print $6}' >"$work/server.files"
for f in ./usr/bin/VorelX ./usr/bin/vorel-lesson ./usr/libexec/vorel/Starter \
    ./usr/share/applications/org.vorel.VorelX.desktop \
    ./usr/share/metainfo/org.vorel.VorelX.metainfo.xml \
    ./usr/share/mime/packages/org.vorel.VorelX.xml \
    ./usr/share/icons/hicolor/scalable/apps/org.vorel.VorelX.svg \
    ./usr/share/icons/hicolor/16x16/apps/org.vorel.VorelX.png \
    ./usr/share/icons/hicolor/48x48/apps/org.vorel.VorelX.png \
    ./usr/share/icons/hicolor/256x256/apps/org.vorel.VorelX.png \
    ./usr/share/man/man1/VorelX.1.gz ./usr/share/man/man1/vorel-lesson.1.gz \
    ./usr/share/doc/vorel/copyright; do
    grep -qxF "$f" "$work/client.files" || fail "vorel lacks $f"
done
for f in ./usr/bin/vorel-server ./lib/systemd/system/vorel-server.service \
    ./etc/default/vorel-server ./usr/share/doc/vorel-server/copyright; do
    grep -qxF "$f" "$work/server.files" || fail "vorel-server lacks $f"
done
dpkg-deb --control "$server" "$work/control"
grep -qxF /etc/default/vorel-server "$work/control/conffiles" || fail "settings not a conffile"
[ -x "$work/control/postinst" ] || fail "postinst not executable"

# Icons are drawn at their size.
dpkg-deb -x "$client" "$work/root"
file "$work/root/usr/share/icons/hicolor/48x48/apps/org.vorel.VorelX.png" | grep -q "48 x 48" ||
    fail "48x48 icon has another size"

# --- lintian, appstream, desktop entry --------------------------------------------
lintian -I --suppress-tags-from-file "$source/packaging/lintian-accepted-tags" "$client" "$server" \
    >"$work/lintian.log" 2>&1 || true
if grep -E '^[EWIXP]: ' "$work/lintian.log"; then
    fail "lintian tags above are not in packaging/lintian-accepted-tags"
fi
metainfo="$work/root/usr/share/metainfo/org.vorel.VorelX.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
# Addresses come from the build (VOREL_HOMEPAGE) or are left out; never a stand-in.
if grep -nE 'example\.(org|com|net)|@[A-Z_]+@' "$metainfo"; then
    fail "placeholder in the metainfo"
fi
desktop-file-validate "$work/root/usr/share/applications/org.vorel.VorelX.desktop" ||
    fail "desktop-file-validate"

# --- the service's sandbox ------------------------------------------------------------
dpkg-deb -x "$server" "$work/server-root"
unit="$work/server-root/lib/systemd/system/vorel-server.service"
systemd-analyze security --offline=yes --threshold=20 "$unit" >"$work/security.log" 2>&1 ||
    { cat "$work/security.log" >&2; fail "the unit's exposure is above 2.0"; }
grep -F "Overall exposure level" "$work/security.log"

# --- installation -------------------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the packages needs root" >&2
    exit 77
fi
if dpkg-query -W -f='${Status}\n' vorel vorel-server 2>/dev/null | grep -qE ' (installed|unpacked|half-|triggers-|config-files)'; then
    echo "SKIP: vorel or vorel-server is installed already; not replacing it" >&2
    exit 77
fi
installed_by_us=true
DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" --no-install-recommends \
    "$client" "$server" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "install"; }
if grep -i "warning" "$work/install.log"; then
    fail "the installation warns"
fi

[[ "$(/usr/bin/VorelX --version)" == "VorelX $(field "$client" Version)-"* ]] ||
    fail "VorelX --version: $(/usr/bin/VorelX --version)"
/usr/bin/vorel-lesson --help >/dev/null || fail "vorel-lesson --help failed"
/usr/bin/vorel-server --help | grep -q "vorel-server serve" || fail "vorel-server --help"

[ "$(getent passwd vorel-server | cut -d: -f6,7)" = "/var/lib/vorel-server:/usr/sbin/nologin" ] ||
    fail "system user: $(getent passwd vorel-server)"
[ "$(stat -c '%U:%G %a' /var/lib/vorel-server)" = "vorel-server:vorel-server 750" ] ||
    fail "data folder: $(stat -c '%U:%G %a' /var/lib/vorel-server)"
[ -L /etc/systemd/system/multi-user.target.wants/vorel-server.service ] || fail "unit not enabled"

systemd-analyze verify /lib/systemd/system/vorel-server.service >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "systemd-analyze verify"; }
if grep -q vorel-server "$work/verify.log"; then
    cat "$work/verify.log" >&2
    fail "systemd-analyze verify reports the unit"
fi

# The service's command as its user, on a free loopback port: it creates its
# database in the data folder and answers.
runuser -u vorel-server -- /usr/bin/vorel-server serve --data /var/lib/vorel-server \
    --listen 127.0.0.1:0 >"$work/serve.log" 2>&1 &
server_pid=$!
url=""
for _ in $(seq 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/Vorel/QuorinV7.php' "$work/serve.log" || true)
    [ -n "$url" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$url" ] || { cat "$work/serve.log" >&2; fail "server did not start"; }
status=$(curl -s -o /dev/null -w '%{http_code}' -X POST --data-binary '' "$url")
[[ "$status" =~ ^[2-4][0-9][0-9]$ ]] || fail "server answered $status"
[ -s /var/lib/vorel-server/vorel.sqlite ] || fail "no database in /var/lib/vorel-server"
kill "$server_pid"
wait "$server_pid" || true
server_pid=""

# The file managers' MIME database knows the lesson files.
if command -v update-mime-database >/dev/null; then
    [ -f /usr/share/mime/application/x-vorel-info.xml ] || fail "*.info type not registered"
fi

DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_options[@]}" vorel vorel-server \
    >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "purge"; }
installed_by_us=false
[ ! -e /usr/bin/VorelX ] && [ ! -e /lib/systemd/system/vorel-server.service ] ||
    fail "files left after purge"
[ ! -e /etc/systemd/system/multi-user.target.wants/vorel-server.service ] ||
    fail "unit still enabled after purge"
$data_existed || rm -rf /var/lib/vorel-server
$user_existed || deluser --quiet --system vorel-server >/dev/null 2>&1 || true
echo "packages built, checked, installed, run and removed"
