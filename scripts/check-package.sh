#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made (or the one named):
#
#   bash scripts/check-package.sh [FILE.deb]
#       lintian (no error), desktop-file-validate, appstreamcli on the installed tree, the icon sizes,
#       the camera and web modules beside the client (which itself links neither Qt Multimedia, ZXing
#       nor Qt Network), the exam session (its session file, launcher, set-up command and the
#       packages it needs). Less than a minute.
#
#   bash scripts/check-package.sh --install [FILE.deb]
#       The same, then on a clean Debian 12 root (debootstrap, as root): apt-get install ./FILE.deb
#       with its dependencies and no recommended package; the client, started by a student under
#       Xvfb, shows its window, copies the example tests from where the package put them into the
#       student's folder, and they load; nothing changed under /usr or /etc while it ran;
#       the exam session's files are in place; kalmiro-zentiqa-client-exam-setup refuses odd input
#       and changes nothing then, and its set-up (against stand-in LightDM and GDM configurations)
#       followed by --undo leaves /etc, /home and /var/lib as they were; apt-get purge leaves no
#       file of the package, and with its dependencies removed the root is as it was. A few
#       minutes: the first run makes the root (kept in build/package-check/ as a tarball, unpacked
#       afresh each run); the packages downloaded are kept there too.
#
# The last lines give each part's outcome: "package checks: clean" (or "N failed"), then with
# --install "install check: passed", "failed", or "skipped, <reason>" where this machine cannot run
# it (not root, no namespaces or chroot, no Debian archive). Exit status: 0 all passed, 1 a check
# failed, 2 no package, 77 the package checks passed and the install check could not run here.
set -euo pipefail
install_check=0
if [ "${1:-}" = "--install" ]; then
  install_check=1
  shift
fi
deb="${1:+$(realpath -m "$1")}"
cd "$(dirname "$0")/.."
# shellcheck source=package.sh
source scripts/package.sh
deb="${deb:-$(ls -t build/release/package/*.deb 2>/dev/null | head -n1 || true)}"
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "no package: run bash scripts/package.sh first, or name the .deb" >&2
  exit 2
fi
deb="$(realpath "$deb")"
pkg="$(dpkg-deb -f "$deb" Package)"
version="$(dpkg-deb -f "$deb" Version)"
echo "== $pkg $version ($deb)"

need_packages lintian desktop-file-utils appstream file binutils shellcheck

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 --display-info "$deb" || fail "lintian reports an error"

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"

echo "== desktop entry"
desktops=("$tree"/usr/share/applications/*.desktop)
[ -f "${desktops[0]}" ] || fail "no desktop entry"
for d in "${desktops[@]}"; do
  [ -f "$d" ] || continue
  desktop-file-validate "$d" || fail "desktop-file-validate $(basename "$d")"
done

echo "== AppStream"
# No network: the maker's web address is not asked for.
appstreamcli validate-tree --no-net --explain "$tree" || fail "appstreamcli validate-tree"

echo "== icons"
icon="$(sed -n 's/^Icon=//p' "${desktops[0]}")"
shopt -s nullglob
for png in "$tree"/usr/share/icons/hicolor/*x*/apps/"$icon".png; do
  size="$(basename "$(dirname "$(dirname "$png")")")"
  dims="$(file -b "$png" | sed -nE 's/.*PNG image data, ([0-9]+) x ([0-9]+).*/\1x\2/p')"
  [ "$dims" = "$size" ] || fail "${png#"$tree"} is ${dims:-not a PNG}, not $size"
done
shopt -u nullglob
[ -f "$tree/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no 48x48 icon $icon"

echo "== the camera module"
# The client loads the camera (Qt Multimedia) and the QR decoder (ZXing) from a module beside itself when
# a scan starts, so a start never loads either.
program_dir="$tree/usr/lib/$pkg"
if [ ! -f "$program_dir/qorv-camera.so" ]; then
  fail "no qorv-camera.so beside the client"
elif ! readelf -d "$program_dir/qorv-camera.so" | grep -q 'NEEDED.*libQt6Multimedia'; then
  fail "qorv-camera.so does not link Qt Multimedia"
elif ! readelf -d "$program_dir/qorv-camera.so" | grep -q 'NEEDED.*libZXing'; then
  fail "qorv-camera.so does not link ZXing"
fi
if readelf -d "$program_dir/QorvClient" | grep -q 'NEEDED.*Multimedia'; then
  fail "the client links Qt Multimedia itself"
fi
if readelf -d "$program_dir/QorvClient" | grep -q 'NEEDED.*libZXing'; then
  fail "the client links ZXing itself"
fi

echo "== the web module"
# The client loads Qt Network (and the Kerberos and proxy libraries it brings) from a module beside itself
# when the teacher look-up or the update check first goes to the web, so a start never loads it.
if [ ! -f "$program_dir/qorv-web.so" ]; then
  fail "no qorv-web.so beside the client"
elif ! readelf -d "$program_dir/qorv-web.so" | grep -q 'NEEDED.*libQt6Network'; then
  fail "qorv-web.so does not link Qt Network"
fi
if readelf -d "$program_dir/QorvClient" | grep -q 'NEEDED.*libQt6Network'; then
  fail "the client links Qt Network itself"
fi

echo "== the exam session"
# A login session of its own: the client alone under the kiosk compositor, started by a launcher
# beside it; a set-up command for the school's admin, with its man page.
session="$tree/usr/share/wayland-sessions/$pkg-exam.desktop"
launcher="/usr/lib/$pkg/exam-session"
setup_cmd="/usr/sbin/$pkg-exam-setup"
if [ ! -f "$session" ]; then
  fail "no session file ${session#"$tree"}"
else
  desktop-file-validate "$session" || fail "desktop-file-validate $(basename "$session")"
  [ "$(sed -n 's/^Exec=//p' "$session")" = "$launcher" ] || fail "the session does not run $launcher"
  # The display managers offer the session only where cage is installed.
  [ "$(sed -n 's/^TryExec=//p' "$session")" = "cage" ] || fail "the session has no TryExec=cage"
fi
for script in "$launcher" "$setup_cmd"; do
  if [ ! -f "$tree$script" ] || [ ! -x "$tree$script" ]; then
    fail "$script missing or not executable"
  else
    shellcheck "$tree$script" || fail "shellcheck $script"
  fi
done
grep -q "exec cage -d -- " "$tree$launcher" 2>/dev/null || fail "$launcher does not start cage without -s"
[ -f "$tree/usr/share/man/man8/$pkg-exam-setup.8.gz" ] || fail "no man page for $pkg-exam-setup"
relations="$(dpkg-deb -f "$deb" Depends), $(dpkg-deb -f "$deb" Recommends)"
for need in cage qt6-wayland; do
  grep -Eq "(^|, )$need( |,|$)" <<<"$relations" || fail "neither Depends nor Recommends names $need"
done

[ "$failures" -eq 0 ] && echo "package checks: clean" || echo "package checks: $failures failed"
if [ "$install_check" -eq 0 ]; then
  exit $((failures > 0))
fi

# ------------------------------------------------------------------------------------------------
# On a clean Debian 12 root.

# This machine cannot run the install check: said plainly, and counted as skipped, not passed.
skip_install() { # reason
  echo "install check: skipped, $1"
  exit $((failures > 0 ? 1 : 77))
}
if [ "$(id -u)" -ne 0 ]; then
  echo "the install check needs root (debootstrap, chroot): sudo bash $0 --install $deb" >&2
  skip_install "it needs root (debootstrap, chroot)"
fi
unshare --mount --propagation private --pid --fork --mount-proc true 2>/dev/null ||
  skip_install "no mount and process namespaces here (unshare failed)"
chroot / true 2>/dev/null || skip_install "chroot is not allowed here"
need_packages debootstrap xvfb x11-utils || skip_install "debootstrap, Xvfb or xwininfo cannot be installed"
work="$PWD/build/package-check"
base="$work/debian12-minbase.tar"
root="$work/root"
archives="$work/archives" # downloaded packages, reused by the next run
mkdir -p "$work" "$archives/partial"
start_time=$SECONDS

if [ ! -f "$base" ]; then
  echo "== debootstrap: a minimal Debian 12 root (once)"
  rm -rf "$work/base"
  if ! debootstrap --variant=minbase bookworm "$work/base" "${DEBIAN_MIRROR:-http://deb.debian.org/debian}" \
    >"$work/debootstrap.log" 2>&1; then
    tail -n 20 "$work/debootstrap.log" >&2
    rm -rf "$work/base"
    skip_install "debootstrap could not make a Debian 12 root (see $work/debootstrap.log)"
  fi
  # The archive's security updates too, as a school's machine would have them.
  printf 'deb %s bookworm main\ndeb %s bookworm-updates main\ndeb http://deb.debian.org/debian-security bookworm-security main\n' \
    "${DEBIAN_MIRROR:-http://deb.debian.org/debian}" "${DEBIAN_MIRROR:-http://deb.debian.org/debian}" \
    >"$work/base/etc/apt/sources.list"
  rm -rf "$work/base/var/cache/apt/archives"/*.deb
  tar -C "$work/base" -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf "$work/base"
fi

rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
display=":$((90 + RANDOM % 100))"

# The mounts and the processes live in namespaces of their own: they go when the check ends, however
# it ends. In its own process table the client sees no other program of its name (one copy per
# machine), and none of the processes of this machine can be mistaken for it.
export root display pkg
install_failed=0
unshare --mount --propagation private --pid --fork --mount-proc bash -s "$(basename "$deb")" "$archives" <<'INSIDE' || install_failed=1
set -euo pipefail
debname="$1"
archives="$2"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# Everything in the root apart from what apt, dpkg and the logs keep about themselves, the student's
# and root's own folders and the places that are not files.
snapshot() {
  chroot "$root" find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run \
    -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache -o -path /var/log \
    -o -path /home/student -o -path /root \) -prune -o -print | sort
}
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t sysfs sysfs "$root/sys"
mount --bind "$archives" "$root/var/cache/apt/archives"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

in_root useradd --create-home --uid 2000 student
in_root apt-get update -q >/dev/null
before="$(mktemp)"
snapshot >"$before"

echo "== apt-get install ./$debname (no recommended packages)"
in_root apt-get install -y -q --no-install-recommends "/tmp/$debname" | tail -n 3
[ "$(in_root dpkg-query -W -f='${Status}' "$pkg")" = "install ok installed" ] || fail "not installed"
installed="$(mktemp)"
in_root dpkg-query -L "$pkg" >"$installed"
program="$(readlink -f "$root/usr/bin/kalmiro-zentiqa-client")"
program="${program#"$root"}"
echo "client: /usr/bin/kalmiro-zentiqa-client -> $program"
if in_root ldd "$program" | grep 'not found'; then fail "libraries missing"; fi

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
stamp="$root/tmp/before-start"

# Starts the client as a user of the root and waits for its window; sets client (the chroot) and pid
# (the client itself).
start_client() { # user, home
  touch "$stamp"
  sleep 1 # file times are coarse: anything written from here on is newer
  chroot "$root" runuser -u "$1" -- env -i HOME="$2" DISPLAY="$display" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    /usr/bin/kalmiro-zentiqa-client >"$root/tmp/client.log" 2>&1 &
  client=$!
  local window=""
  for _ in $(seq 60); do
    window="$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -E '"Kalmiro Zentiqa CLIENT' | head -n1 || true)"
    [ -n "$window" ] && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.5
  done
  if [ -n "$window" ]; then
    echo "window: $(sed -E 's/^ +//' <<<"$window")"
  else
    fail "no window of the client started by $1"
    cat "$root/tmp/client.log"
  fi
  pid="$(pgrep -n -f '^/usr/bin/kalmiro-zentiqa-client$' || true)"
  [ -z "$pid" ] || echo "process $pid: $(readlink "/proc/$pid/exe" | sed "s#^$root##")"
}
stop_client() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
}
nothing_written() {
  local written
  written="$(find "$root/usr" "$root/etc" -newer "$stamp" 2>/dev/null | sed "s#^$root##")"
  [ -z "$written" ] || fail "written under /usr or /etc at run time: $written"
}

echo "== the client under Xvfb ($display), started by a student"
start_client student /home/student

echo "== the example tests"
work="$root/home/student/.local/share/Kalmiro Zentiqa CL/Work"
for name in prova_en prova_it prova_pt; do
  shipped="$root/usr/share/$pkg/$name.qvty"
  if [ ! -f "$work/$name.qvty" ]; then
    fail "$name.qvty not in the student's work folder"
  elif ! cmp -s "$shipped" "$work/$name.qvty"; then
    fail "$name.qvty in the work folder differs from the package's"
  elif ! in_root runuser -u student -- testfile-inspect test "/home/student/.local/share/Kalmiro Zentiqa CL/Work/$name.qvty" >/dev/null; then
    fail "$name.qvty does not load"
  else
    echo "$name.qvty: copied from /usr/share/$pkg/ and loads"
  fi
done
nothing_written
stop_client

# Root could write anywhere: the program still leaves /usr alone.
echo "== the client started by root"
start_client root /root
nothing_written
stop_client
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true

echo "== the exam session"
session="/usr/share/wayland-sessions/$pkg-exam.desktop"
if [ -f "$root$session" ]; then
  desktop-file-validate "$root$session" && echo "$session: valid" || fail "$session does not validate"
else
  fail "no $session"
fi
launcher="$(sed -n 's/^Exec=//p' "$root$session" 2>/dev/null || true)"
if [ -n "$launcher" ] && in_root test -x "$launcher"; then
  echo "launcher: $launcher"
else
  fail "the session's launcher ${launcher:-(none)} is not an executable"
fi
setup_cmd="/usr/sbin/$pkg-exam-setup"
in_root test -x "$setup_cmd" || fail "no $setup_cmd"

# Display managers are too heavy to install here: stand-ins with the files LightDM and GDM read, as
# their Debian packages ship them (LightDM's drop-in folder does not exist until someone makes it).
mkdir -p "$root/etc/lightdm" "$root/etc/gdm3"
printf '[LightDM]\n\n[Seat:*]\n#autologin-user=\n#autologin-session=\n' >"$root/etc/lightdm/lightdm.conf"
printf '%s\n' '# GDM configuration storage' '' '[daemon]' '# Uncomment the line below to force the login screen to use Xorg' \
  '#WaylandEnable=false' '' '# Enabling automatic login' '#  AutomaticLoginEnable = true' '#  AutomaticLogin = user1' '' \
  '[security]' '' '[xdmcp]' '' '[chooser]' '' '[debug]' '#Enable=true' >"$root/etc/gdm3/daemon.conf"
install -d -m 0755 "$root/var/lib/AccountsService"
install -d -m 0700 "$root/var/lib/AccountsService/users"

# What the set-up may touch, with each file's checksum, mode and owner. The shadow tools' own backups
# (/etc/passwd- and the like) are left out: every account change rewrites them.
state() {
  (cd "$root" && find etc home var/lib var/mail var/spool usr/local \
    \( -path var/lib/apt -o -path var/lib/dpkg -o -name '*-' -path 'etc/*' \) -prune -o \
    -printf '%p %y %m %U:%G %l\n' | sort)
  (cd "$root" && find etc home var/lib var/mail var/spool usr/local \
    \( -path var/lib/apt -o -path var/lib/dpkg -o -name '*-' -path 'etc/*' \) -prune -o \
    -type f -print0 | sort -z | xargs -0 sha256sum)
}
setup_state="$(mktemp)"
unchanged() { # what was done
  if state | cmp -s - "$setup_state"; then
    echo "$1: nothing changed"
  else
    fail "$1 changed the root:"
    state | diff "$setup_state" - | grep '^[<>]' | head -n 20 >&2 || true
  fi
}
exam_setup() { # as root in the root
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$setup_cmd" "$@"
}
refused() { # what is refused, the reason expected (a pattern), arguments...
  local what="$1" reason="$2" out rc=0
  shift 2
  out="$(exam_setup "$@" 2>&1)" || rc=$?
  if [ "$rc" -eq 0 ]; then
    fail "exam-setup was not refused: $what"
  elif ! grep -Eq "$reason" <<<"$out"; then
    fail "exam-setup refused $what for another reason than '$reason': $out"
  else
    echo "refused, $what: $(grep -Em1 "$reason" <<<"$out" | head -c 160)"
  fi
}

echo "== $pkg-exam-setup: refusals"
state >"$setup_state"
# Without cage and the Wayland platform (recommended, not installed here yet).
refused "a set-up without cage" 'needs cage' --account exam --autologin
unchanged "a set-up without cage"
in_root apt-get install -y -q --no-install-recommends cage qt6-wayland | tail -n 1
# Recommended by the package: autoremove takes them away with it.
in_root apt-mark auto cage qt6-wayland >/dev/null
state >"$setup_state"
out="$(exam_setup)" || fail "exam-setup without options failed"
grep -q '^Usage: ' <<<"$out" || fail "exam-setup without options prints no usage"
for name in 'exam;touch /tmp/x' '$(id)' '-rf' 'Exam' '1exam' '' 'ex am' '../etc' 'student' 'root' \
  "$(printf 'exam\nroot')" "$(head -c 40 /dev/zero | tr '\0' a)"; do
  refused "the account name $(printf '%q' "$name")" 'not a valid account name|exists already' \
    --account "$name" --no-text-consoles
done
refused "an unknown option" 'unknown argument' --account exam --bogus
refused "--autologin without an account" 'needs --account' --autologin
refused "--undo with another option" 'takes no other option' --undo --account exam
# A sysctl file read after the set-up's own would set SysRq back.
sysctl_made=0
[ -d "$root/etc/sysctl.d" ] || { mkdir "$root/etc/sysctl.d" && sysctl_made=1; }
printf 'kernel.sysrq = 1\n' >"$root/etc/sysctl.d/99-local.conf"
refused "a later sysctl file that sets kernel.sysrq" '99-local.conf sets kernel.sysrq itself' --account exam --no-text-consoles
rm "$root/etc/sysctl.d/99-local.conf"
[ "$sysctl_made" -eq 0 ] || rmdir "$root/etc/sysctl.d"
out="$(chroot "$root" runuser -u student -- "$setup_cmd" --account exam 2>&1)" &&
  fail "exam-setup ran for a user who is not root"
grep -q 'needs root' <<<"$out" && echo "refused, a user who is not root" || fail "not refused for not being root: $out"
unchanged "the refusals and the usage"
[ ! -e "$root/tmp/x" ] || fail "an account name ran a command"
exam_setup --dry-run --account exam --autologin --no-text-consoles >/dev/null || fail "exam-setup --dry-run failed"
unchanged "exam-setup --dry-run"

# A set-up that fails half way stops and says to undo; --status tells it apart from a finished one and
# a new set-up is refused; --undo takes back what was done, what the failing step left with it.
failed_setup() { # what fails
  local failed_state rc=0 out
  failed_state="$(mktemp)"
  state >"$failed_state"
  out="$(exam_setup --account exam --autologin --no-text-consoles 2>&1)" || rc=$?
  sed 's/^/    /' <<<"$out"
  if [ "$rc" -eq 0 ]; then
    fail "a set-up went on after $1"
  elif ! grep -q "stopped before it finished" <<<"$out" || ! grep -qF -- "--undo to take it back" <<<"$out"; then
    fail "a set-up stopped by $1 does not say to run --undo"
  fi
  out="$(exam_setup --status)"
  grep -q '^Partly set up (interrupted)' <<<"$out" && echo "--status: $(head -n1 <<<"$out")" ||
    fail "--status after $1: $out"
  refused "a set-up after a failed one" 'stopped before it finished' --account exam2 --no-text-consoles
  out="$(exam_setup --undo 2>&1)" || fail "--undo after $1 failed: $out"
  sed 's/^/    /' <<<"$out"
  if state | cmp -s - "$failed_state"; then
    echo "--undo after $1: nothing left of the set-up"
  else
    fail "--undo after $1 left the root changed:"
    state | diff "$failed_state" - | grep '^[<>]' | head -n 20 >&2 || true
  fi
  out="$(exam_setup --status)"
  grep -q '^Not set up' <<<"$out" || fail "--status after undoing the set-up stopped by $1: $out"
}
state_parent="/var/lib/$pkg"
kept_dir="$state_parent/kept"
[ ! -e "$root$state_parent" ] || fail "$state_parent exists before any set-up"

# The original of daemon.conf is larger than the room left where it is kept (a full /var).
echo "== $pkg-exam-setup: the copy of an original fails half way"
daemon_conf_before="$(mktemp)"
cp -p "$root/etc/gdm3/daemon.conf" "$daemon_conf_before"
for i in $(seq 3000); do printf '# a long comment of a local configuration, line %d\n' "$i"; done >>"$root/etc/gdm3/daemon.conf"
mkdir "$root$state_parent"
mount -t tmpfs -o size=64k,mode=0755 small-var "$root$state_parent"
failed_setup "a copy of an original that failed half way"
umount "$root$state_parent"
rmdir "$root$state_parent"
cp -p "$daemon_conf_before" "$root/etc/gdm3/daemon.conf"

# The last file written does not fit (a full /etc): its half-written file goes too.
echo "== $pkg-exam-setup: a file that cannot be written"
mkdir "$root/etc/sysctl.d"
mount -t tmpfs -o size=4k,mode=0755 small-etc "$root/etc/sysctl.d"
cat /dev/zero >"$root/etc/sysctl.d/00-filler" 2>/dev/null || true
failed_setup "a full /etc/sysctl.d"
umount "$root/etc/sysctl.d"
rmdir "$root/etc/sysctl.d"
unchanged "the failed set-ups and their undo"

echo "== $pkg-exam-setup --account exam --autologin --no-text-consoles"
out="$(exam_setup --account exam --autologin --no-text-consoles 2>&1)" || fail "exam-setup failed"
sed 's/^/    /' <<<"$out"
lightdm_dropin=/etc/lightdm/lightdm.conf.d/50-$pkg-exam.conf
accounts_file=/var/lib/AccountsService/users/exam
logind_dropin=/etc/systemd/logind.conf.d/50-$pkg-exam.conf
sysctl_dropin=/etc/sysctl.d/50-$pkg-exam.conf
for written in "writing $lightdm_dropin" "changing /etc/gdm3/daemon.conf" "writing $accounts_file" "writing $logind_dropin" \
  "writing $sysctl_dropin"; do
  grep -qF "$written" <<<"$out" && echo "printed: $written" || fail "not printed: $written"
done
groups="$(in_root id -nG exam 2>/dev/null || true)"
[ "$groups" = "exam" ] && echo "account exam, groups: $groups" || fail "account exam: groups '$groups'"
ini_value() { # file, section, key: the value in force
  awk -v s="[$2]" -v k="$3" '/^[[:space:]]*\[/ { in_s = ($0 == s) } in_s && $0 ~ "^" k "=" { sub("^" k "=", ""); v = $0 } END { print v }' "$root$1"
}
expect() { # file, section, key, value
  local got
  got="$(ini_value "$1" "$2" "$3" 2>/dev/null || true)"
  [ "$got" = "$4" ] && echo "$1 [$2] $3=$4" || fail "$1 [$2] $3 is '$got', not '$4'"
}
expect "$lightdm_dropin" 'Seat:*' autologin-user exam
expect "$lightdm_dropin" 'Seat:*' autologin-session "$pkg-exam"
expect /etc/gdm3/daemon.conf daemon AutomaticLoginEnable true
expect /etc/gdm3/daemon.conf daemon AutomaticLogin exam
expect "$accounts_file" User Session "$pkg-exam"
expect "$logind_dropin" Login NAutoVTs 0
# Keyboard control (4) off, Debian's other SysRq functions (438) kept.
sysrq="$(sed -n 's/^kernel\.sysrq = //p' "$root$sysctl_dropin" 2>/dev/null || true)"
[ "$sysrq" = 434 ] && echo "$sysctl_dropin: kernel.sysrq = $sysrq" || fail "$sysctl_dropin: kernel.sysrq is '$sysrq', not 434"
home_mode="$(in_root stat -c '%a %U' /home/exam 2>/dev/null || true)"
[ "$home_mode" = "700 exam" ] && echo "/home/exam: $home_mode" || fail "/home/exam is '$home_mode', not '700 exam'"
refused "a second set-up" 'already set up' --account exam2 --no-text-consoles
out="$(exam_setup --status)"
grep -q "^    user exam$" <<<"$out" || fail "exam-setup --status does not list the account"

echo "== $pkg-exam-setup --undo"
out="$(exam_setup --undo --dry-run)" || fail "exam-setup --undo --dry-run failed"
grep -q "^removing the account exam and its home folder /home/exam (it holds no answers" <<<"$out" ||
  fail "--undo --dry-run does not say it removes the home: $out"
exam_setup --undo || fail "exam-setup --undo failed"
unchanged "the set-up and --undo"
out="$(exam_setup --undo)"
grep -q '^Nothing to undo' <<<"$out" || fail "a second --undo does not say there is nothing to undo"
[ ! -e "$root$sysctl_dropin" ] || fail "$sysctl_dropin left by --undo"

# Answers saved locally and not sent yet, their time histories and the leave logs outlive --undo: the
# home that holds them is moved whole into a folder only root enters, each file as it was.
echo "== $pkg-exam-setup --undo with answers in the exam home"
exam_setup --account exam --autologin --no-text-consoles >/dev/null || fail "a set-up after --undo failed"
data="/home/exam/.local/share/Kalmiro Zentiqa CL"
planted=("Work/4711.qvry" "Work/4711.qvhy" "Work/4711.qvev" "History/4699.qvry")
planted_copy="$(mktemp -d)"
in_root runuser -u exam -- mkdir -p "$data/Work" "$data/History"
for f in "${planted[@]}"; do
  head -c 3000 /dev/urandom >"$planted_copy/${f//\//_}"
  in_root runuser -u exam -- sh -c 'cat >"$1"' sh "$data/$f" <"$planted_copy/${f//\//_}"
done
planted_state="$(mktemp)"
state >"$planted_state"
out="$(exam_setup --undo --dry-run)" || fail "--undo --dry-run failed"
grep -q "4711.qvry" <<<"$out" && grep -q "its home folder is kept, moved to $kept_dir/exam-" <<<"$out" &&
  echo "--undo --dry-run: says it would keep the home" || fail "--undo --dry-run does not say it keeps the home: $out"
state | cmp -s - "$planted_state" || fail "--undo --dry-run changed the root"
out="$(exam_setup --undo 2>&1)" || fail "--undo with answers failed: $out"
sed 's/^/    /' <<<"$out"
kept="$(sed -n 's/^kept: //p' <<<"$out")"
if [[ "$kept" != "$kept_dir/exam-"* ]] || [ ! -d "$root$kept" ]; then
  fail "--undo printed no kept folder under $kept_dir: $out"
else
  for f in "${planted[@]}"; do
    cmp -s "$planted_copy/${f//\//_}" "$root$kept/.local/share/Kalmiro Zentiqa CL/$f" && echo "kept as it was: $kept/.../$f" ||
      fail "$f not kept as it was in $kept"
  done
  kept_mode="$(stat -c '%a %U:%G' "$root$kept_dir")"
  [ "$kept_mode" = "700 root:root" ] && echo "$kept_dir: $kept_mode" || fail "$kept_dir is $kept_mode, not 700 root:root"
fi
in_root getent passwd exam >/dev/null && fail "--undo with answers left the account exam"
out="$(exam_setup --status)"
grep -qx "    $kept" <<<"$out" && echo "--status names the kept home" || fail "--status does not name the kept home $kept: $out"
[ ! -e "$root/home/exam" ] || fail "--undo with answers left /home/exam"
# What the school keeps is the school's to remove; the rest of the root is as before.
rm -rf "$root$kept_dir"
[ ! -d "$root$state_parent" ] || rmdir "$root$state_parent"
unchanged "the set-up, answers planted, --undo, the kept home removed"
out="$(exam_setup --status)"
grep -q '^Not set up' <<<"$out" || fail "--status after --undo: $out"
rm -rf "$root/etc/lightdm" "$root/etc/gdm3" "$root/var/lib/AccountsService"

echo "== apt-get purge"
in_root apt-get purge -y -q "$pkg" | tail -n 1
left=""
while IFS= read -r path; do
  [ "$path" = "/." ] && continue
  # Folders also used by other packages stay; the package's own go.
  if [ -L "$root$path" ] || [ -f "$root$path" ]; then
    left+="$path"$'\n'
  elif [ -d "$root$path" ] && [[ "$path" == *"/$pkg" || "$path" == *"/$pkg/"* ]]; then
    left+="$path"$'\n'
  fi
done <"$installed"
[ -z "$left" ] || fail "left by purge: $left"
[ ! -e "$root/etc/$pkg" ] || fail "/etc/$pkg left by purge"

echo "== apt-get autoremove --purge: the root as it was"
in_root apt-get autoremove --purge -y -q | tail -n 1
after="$(mktemp)"
snapshot >"$after"
if ! diff "$before" "$after" >/dev/null; then
  fail "the root differs from before the install:"
  diff "$before" "$after" | grep '^[<>]' | head -n 40 >&2
fi
exit $((failures > 0))
INSIDE

echo "install check: $((SECONDS - start_time)) s"
[ "$failures" -eq 0 ] && echo "package checks: clean" || echo "package checks: $failures failed"
[ "$install_failed" -eq 0 ] && echo "install check: passed" || echo "install check: failed"
exit $((failures > 0 || install_failed > 0))
