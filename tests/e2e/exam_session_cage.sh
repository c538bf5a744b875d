#!/usr/bin/env bash
# The exam session as a school's workstation starts it, under cage's headless back end: the client,
# started by the session's launcher alone, fills the output; another Wayland client that takes the
# focus during the example test is recorded as one leave, which the result panel then shows.
# The window is driven through the accessibility bus, as scripts/screenshots.sh does.
#   [QORV_SHOT=FILE] exam_session_cage.sh CLIENT FOCUS_TAKER EXAM_SESSION  (exit 77: a tool is missing, skipped)
set -euo pipefail
client="$(realpath "$1")"
taker="$(realpath "$2")"
session="$(realpath "$3")"

for tool in cage grim convert dbus-run-session setpriv; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup.sh)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
chmod 755 "$work"
# cage refuses to run as root: as root the session runs as nobody, in a process table of its own (the
# client's single-instance rule would otherwise see clients that run elsewhere on the machine).
run=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$work/home" "$work/run"
  run=(unshare --pid --fork --kill-child --mount-proc setpriv --reuid=nobody --regid=nogroup --init-groups)
fi

# cage 0.1.4 hands the buffer of a client that covers the output straight to the output (direct
# scan-out); a screen copy then makes it compose one frame, which repaints only what changed since its
# last composed frame (wlroots 0.15 drops the damage gathered during scan-out), so grim gets the
# compositor's stale picture, black. With the output turned half a turn the client's buffer never
# matches the output's transform: every frame is composed, and grim sees what is on the output.
# The session's launcher is run as it is; only the cage it finds on PATH turns the output.
mkdir "$work/bin"
printf '#!/bin/sh\nexec "%s" -r -r "$@"\n' "$(command -v cage)" >"$work/bin/cage"
chmod 755 "$work/bin" "$work/bin/cage"
export PATH="$work/bin:$PATH"

export CLIENT="$client" TAKER="$taker" SESSION="$session" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QORV_EXAM_SESSION

# The session's own daemons talk on stdout and stderr: the test's output goes through 4 and 5.
rc=0
"${run[@]}" dbus-run-session -- bash -s 4>&1 5>&2 >/dev/null 2>&1 <<'SESSION' || rc=$?
exec 1>&4 2>&5 4>&- 5>&-
set -euo pipefail
cd "$HOME"
socket() { # waits for the compositor's socket, prints its name
  for _ in $(seq 200); do
    for s in "$XDG_RUNTIME_DIR"/wayland-*; do
      case "$s" in *.lock) ;; *) [ -S "$s" ] && { basename "$s"; return 0; } ;; esac
    done
    sleep 0.05
  done
  echo "the compositor did not start" >&2
  return 1
}
# The compositor's own ground, with no client on it.
mkdir -m 700 "$HOME/empty-run"
(
  export XDG_RUNTIME_DIR="$HOME/empty-run"
  cage -d -- sleep 60 >"$HOME/cage-empty.log" 2>&1 &
  empty=$!
  WAYLAND_DISPLAY="$(socket)" timeout 30 grim "$HOME/empty.png"
  kill "$empty"
  wait "$empty" 2>/dev/null || true
)

# The session, started as the display manager starts it.
"$SESSION" "$CLIENT" >"$HOME/session.log" 2>&1 &
cage=$!
export WAYLAND_DISPLAY="$(socket)"
status=0
/usr/bin/python3 - <<'DRIVER' || status=$?
import os, select, subprocess, sys, time
import pyatspi

HOME = os.environ["HOME"]
LOG = os.path.join(HOME, ".local/share/Kalmiro Zentiqa CL/Work/prova_en.qvev")


def fail(text):
    sys.exit("exam session: " + text)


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
    for _ in range(300):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "QorvClient":
                return a
        time.sleep(0.1)
    fail("the client did not appear on the accessibility bus")


def find(role, name=None, enabled=False, prefix=None):
    for node in nodes(app):
        if node.getRoleName() != role or not has(node, pyatspi.STATE_SHOWING):
            continue
        if name is not None and node.name != name:
            continue
        if prefix is not None and not (node.name or "").startswith(prefix):
            continue
        if not enabled or (has(node, pyatspi.STATE_ENABLED) and has(node, pyatspi.STATE_SENSITIVE)):
            return node
    return None


def wait(what, seconds=30, **kw):
    end = time.time() + seconds
    while time.time() < end:
        node = find(**kw)
        if node is not None:
            return node
        time.sleep(0.1)
    fail(f"no {what} within {seconds} s")


def press(node):
    node.queryAction().doAction(0)


def pixels(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    return tuple(map(int, size.split())), raw


app = application()
wait("example test button", role="push button", name="Example TEST", enabled=True)

# The client fills the output: hardly a pixel of the compositor's own ground is left.
(w, h), empty = pixels(os.path.join(HOME, "empty.png"))
ground = empty[0:3]
if empty.count(ground) < len(empty) // 4:
    fail("the empty compositor is not one colour")
shot = os.path.join(HOME, "session.png")
end = time.time() + 30
while True:  # until the client's first frame is on the output
    subprocess.run(["grim", shot], check=True, timeout=30)
    size, raw = pixels(shot)
    if size != (w, h):
        fail(f"the screenshot is {size}, the output {(w, h)}")
    ground_left = sum(1 for i in range(0, len(raw), 3) if raw[i:i + 3] == ground)
    if ground_left < w * h or time.time() > end:
        break
    time.sleep(0.2)
print(f"output {w}x{h}, pixels of the compositor's ground left: {ground_left}")
if ground_left > w * h // 100:
    fail(f"{ground_left} of {w * h} pixels are the compositor's ground: the client does not fill the output")
for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
    if raw[(y * w + x) * 3:(y * w + x) * 3 + 3] == ground:
        fail(f"the corner {x},{y} is the compositor's ground")

# The example test, under the student's name.
press(find("push button", "Example TEST"))
entry = wait("name box", role="text", name="Surname and Name: ")
entry.queryEditableText().setTextContents("Rossi Maria")
press(wait("OK button", role="push button", name="OK", enabled=True))
wait("test screen", role="push button", name="Answer")

# Another Wayland client takes the focus, then ends.
other = subprocess.Popen([os.environ["TAKER"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         env=dict(os.environ, QT_QPA_PLATFORM="wayland"))
ready, _, _ = select.select([other.stdout], [], [], 30)
if not ready or b"active" not in other.stdout.readline():
    fail("the other client never had the focus")
end = time.time() + 30
while not os.path.exists(LOG):
    if time.time() > end:
        fail("no leave began while the other client had the focus")
    time.sleep(0.1)
other.stdin.close()
other.wait(30)
notice = wait("notice of the leave", role="label", prefix="You left the test window at ")
print("notice:", notice.name)

# Every question skipped, to the result.
end = time.time() + 180
while find("label", "RESULT") is None:
    if time.time() > end:
        fail("no result within 180 s")
    for role, name in (("push button", "OK"), ("push button", "Skip"), ("push button", "Answer")):
        node = find(role, name, enabled=True)
        if node is not None:
            press(node)
            break
    time.sleep(0.3)

labels = [n.name for n in nodes(app) if n.getRoleName() == "label" and has(n, pyatspi.STATE_SHOWING)]
caption = "Times the test window was left:"
if caption not in labels:
    fail("the result panel does not show the leaves")
count = labels[labels.index(caption) + 1]
print("result panel:", caption, count)
lines = open(LOG, "rb").read().decode().splitlines()
print("log:", lines)
# What the client noticed of the machine (a virtual one, say) is a line with "-" for its length;
# the leaves are the other lines.
leaves = [line for line in lines if line.split(" ")[1:2] != ["-"]]
if count != "1" or len(leaves) != 1 or not leaves[0].endswith(" focus") or " ? " in leaves[0]:
    fail("one leave was expected on the panel and in the log")
DRIVER
kill "$cage" 2>/dev/null || true
wait "$cage" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  echo "session output:" >&2
  cat "$HOME/session.log" >&2
fi
exit "$status"
SESSION
# QORV_SHOT=FILE keeps the screenshot of the session (the picture on the exam session's page).
if [ -n "${QORV_SHOT:-}" ] && [ -f "$work/home/session.png" ]; then
  cp "$work/home/session.png" "$QORV_SHOT"
fi
exit "$rc"
