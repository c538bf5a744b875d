#!/usr/bin/env bash
# Makes the README's pictures from the real window under Xvfb: the access screen, a question, the
# confirm card and the result of the English example test, as docs/images/*.png. Run it again when
# the look of these screens changes:
#   bash scripts/screenshots.sh
# The client is build/default's (only the client and the example tests are built), or $CLIENT.
# The window is driven as an assistive tool drives it, through the accessibility bus: buttons by
# their names, the choice by the arrow keys.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=package.sh
source scripts/package.sh
bash scripts/setup.sh >/dev/null
need_packages xdotool

client="${CLIENT:-}"
if [ -z "$client" ]; then
  export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
  [ -f build/default/build.ninja ] || cmake --preset default >/dev/null
  cmake --build build/default --target QorvClient example_tests >/dev/null
  client=build/default/bin/QorvClient
fi
client="$(realpath "$client")"
out="$PWD/docs/images"
mkdir -p "$out"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# A fresh user: English, no settings, the example tests copied at the start.
export CLIENT_PATH="$client" OUT="$out" HOME="$home" LANG=C.UTF-8 LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset XDG_RUNTIME_DIR DISPLAY WAYLAND_DISPLAY

# One copy of the client runs per machine: as root, in a process table of its own, so a client
# running elsewhere on the machine does not stop this one.
ns=()
[ "$(id -u)" -ne 0 ] || ns=(unshare --pid --fork --mount --propagation private --mount-proc)

# The session's own daemons talk on stdout and stderr: the script's output goes through 4 and 5.
"${ns[@]}" dbus-run-session -- bash -s 4>&1 5>&2 >/dev/null 2>&1 <<'SESSION'
exec 1>&4 2>&5 4>&- 5>&-
set -euo pipefail
# A free display: Xvfb writes the number it took.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$HOME/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$HOME/display" ] && break; sleep 0.1; done
[ -s "$HOME/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$HOME/display")"
"$CLIENT_PATH" >"$HOME/client.log" 2>&1 &
client=$!
status=0
/usr/bin/python3 - <<'DRIVER' || status=$?
import os, subprocess, sys, time
import pyatspi

OUT = os.environ["OUT"]


def fail(text):
    sys.exit("screenshots: " + text)


def nodes(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


def has(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def application():
    for _ in range(150):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "QorvClient":
                return app
        time.sleep(0.1)
    fail("the client did not appear on the accessibility bus")


def find(role, name, enabled=False, inside=None):
    for node in nodes(inside or app):
        if node.getRoleName() == role and node.name == name and has(node, pyatspi.STATE_SHOWING):
            if not enabled or (has(node, pyatspi.STATE_ENABLED) and has(node, pyatspi.STATE_SENSITIVE)):
                return node
    return None


def wait(role, name, enabled=False, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        node = find(role, name, enabled)
        if node is not None:
            return node
        time.sleep(0.1)
    fail(f"no {role} {name!r} within {seconds} s")


def press(node):
    node.queryAction().doAction(0)


def alert_button(name):
    for node in nodes(app):
        if node.getRoleName() == "alert" and has(node, pyatspi.STATE_SHOWING):
            button = find("push button", name, inside=node)
            if button is not None:
                return button
    return None


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True)


window = None


def shot(name):
    time.sleep(0.6)  # let the last repaint land
    # No dates in the file, so an unchanged screen gives an unchanged picture.
    subprocess.run(["import", "-window", window, "-define", "png:exclude-chunks=date,time", "-strip",
                    os.path.join(OUT, name)], check=True)
    print("docs/images/" + name)


app = application()
window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Kalmiro Zentiqa CLIENT$"],
                        check=True, capture_output=True, text=True).stdout.split()[0]
example = wait("push button", "Example TEST", enabled=True)
shot("access.png")

press(example)
wait("text", "Surname and Name: ")
subprocess.run(["xdotool", "type", "--delay", "40", "Rossi Maria"], check=True)
press(wait("push button", "OK", enabled=True))

# The first question: the answer button unlocks after two seconds; the arrow keys choose D).
answer = wait("push button", "Answer", enabled=True)
keys("Down", "Down", "Down")
shot("question.png")
press(answer)
validate = wait("push button", "Validate", enabled=True)
shot("confirm.png")
press(validate)

# The other questions as they come, answers as they stand; a warning about keywords not inserted
# is passed with OK.
end = time.time() + 120
while find("label", "RESULT") is None:
    if time.time() > end:
        fail("no result within 120 s")
    ok = alert_button("OK")
    if ok is not None:
        press(ok)
    elif (validate := find("push button", "Validate", enabled=True)) is not None:
        press(validate)
    elif (answer := find("push button", "Answer", enabled=True)) is not None:
        press(answer)
    time.sleep(0.4)
shot("result.png")
DRIVER
kill "$client" 2>/dev/null || true
wait "$client" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  echo "client output:" >&2
  cat "$HOME/client.log" >&2
fi
exit "$status"
SESSION
