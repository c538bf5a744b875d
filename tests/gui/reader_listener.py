#!/usr/bin/python3
# Listens on the accessibility bus as a screen reader does and prints, one JSON line each, the events
# of one application with what a reader would read back about their source at that moment.
#   reader_listener.py APPLICATION EVENT...   (EVENT as pyatspi names them: "object:state-changed:showing")
# It prints {"ready": true} once its listeners are registered, and ends when its standard input
# closes, or after a bound, so that it never outlives the test that started it.
import json
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

LIFETIME_S = 600


def text_of(getter):
    try:
        value = getter()
        return "" if value is None else str(value)
    except Exception:  # the object may be gone by the time the reader asks
        return None


def on_event(event):
    source = event.source
    app = text_of(lambda: source.getApplication().name)
    if app != sys.argv[1] and sys.argv[1] != "*":
        return
    data = event.any_data
    if hasattr(data, "getRoleName"):
        data = text_of(data.getRoleName)
    line = {
        "type": event.type,
        "role": text_of(source.getRoleName),
        "name": text_of(lambda: source.name),
        "description": text_of(lambda: source.description),
        "detail1": event.detail1,
        "data": data if isinstance(data, (str, int, float, bool)) or data is None else str(data),
    }
    print(json.dumps(line, ensure_ascii=False), flush=True)


def end(*_):
    pyatspi.Registry.stop()
    return False


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: reader_listener.py APPLICATION EVENT...")
    pyatspi.Registry.registerEventListener(on_event, *sys.argv[2:])
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_ERR | GLib.IO_IN, lambda *_: end() if not os.read(sys.stdin.fileno(), 4096) else True)
    GLib.timeout_add_seconds(LIFETIME_S, end)
    print(json.dumps({"ready": True}), flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
