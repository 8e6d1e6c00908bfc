#!/usr/bin/python3
"""Reads the client's AT-SPI tree for the accessibility tests (tests/support/atspi.mjs).

One JSON request per line on stdin, one JSON answer per line on stdout:
  {"op": "tree"}                  the client's tree: role, name, text, value, states, children
  {"op": "tree", "fresh": true}   the same, every name asked of the client anew
  {"op": "cache"}                 from now on keep names as a screen reader does: asked once per
                                  object, then changed only by the client's name-change events
  {"op": "listen"}                start keeping children-changed, text-changed, focus, pressed,
                                  property-change and window-activate events
  {"op": "events"}                the events kept since the last call (kept ones are dropped);
                                  focus and activation events with their object's states and
                                  its ancestors' roles
  {"op": "focused"}               every object of the client, showing or not, that holds the
                                  focused state: role, name, states and its ancestors' roles
The main loop keeps running between requests so that events are delivered as they happen.
"""
import faulthandler
import json
import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP_NAME = "lumora"
STATES = {
    "showing": Atspi.StateType.SHOWING,
    "focused": Atspi.StateType.FOCUSED,
    "focusable": Atspi.StateType.FOCUSABLE,
    "sensitive": Atspi.StateType.SENSITIVE,
    "pressed": Atspi.StateType.PRESSED,
    "checked": Atspi.StateType.CHECKED,
    "invalid": Atspi.StateType.INVALID_ENTRY,
    "required": Atspi.StateType.REQUIRED,
}
# A client that stops answering fails a call in seconds, not in D-Bus's default 25 s per call
# (a tree read makes hundreds of them).
CALL_TIMEOUT_MS = 5000
EVENTS = (
    "object:children-changed",
    "object:text-changed",
    "object:state-changed:focused",
    "object:state-changed:pressed",
    "object:property-change",
    "window:activate",
)
FOCUS_EVENTS = ("object:state-changed:focused", "window:activate")
MAX_DEPTH = 80
kept = []


def interfaces_of(node):
    try:
        return set(node.get_interfaces() or [])
    except Exception:
        return set()


def text_of(node, interfaces=None):
    if "Text" not in (interfaces if interfaces is not None else interfaces_of(node)):
        return None
    count = Atspi.Text.get_character_count(node)
    return Atspi.Text.get_text(node, 0, count) if count else ""


def value_of(node, interfaces):
    if "Value" not in interfaces:
        return None
    return {
        "now": Atspi.Value.get_current_value(node),
        "min": Atspi.Value.get_minimum_value(node),
        "max": Atspi.Value.get_maximum_value(node),
    }


def attributes_of(node):
    try:
        return dict(node.get_attributes() or {})
    except Exception:
        return {}


def describe(node, depth=0):
    """The node and its subtree; None for a node that went away while it was read (the page
    replaces nodes as it redraws)."""
    try:
        states = node.get_state_set()
        item = {
            "role": node.get_role_name(),
            "name": node.get_name() or "",
            "description": node.get_description() or "",
            "states": [key for key, state in STATES.items() if states.contains(state)],
            "attributes": attributes_of(node),
        }
        interfaces = interfaces_of(node)
        text = text_of(node, interfaces)
        if text is not None:
            item["text"] = text
        value = value_of(node, interfaces)
        if value is not None:
            item["value"] = value
        count = node.get_child_count()
    except GLib.Error:
        return None
    if depth < MAX_DEPTH:
        children = []
        for i in range(count):
            try:
                child = node.get_child_at_index(i)
            except GLib.Error:
                continue
            described = describe(child, depth + 1) if child is not None else None
            if described is not None:
                children.append(described)
        item["children"] = children
    return item


def client():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == APP_NAME:
            return app
    return None


def on_event(event):
    # Only kept here: asking the client about the event's objects from inside the event's own
    # dispatch can wait on the client forever. They are read when the events are asked for.
    added = event.any_data if isinstance(event.any_data, Atspi.Accessible) else None
    kept.append((event.type, event.detail1, event.source, added))


def read_event(kind, detail, source, added):
    try:
        role = source.get_role_name()
        name = source.get_name() or ""
        attributes = attributes_of(source)
        text = text_of(source) if kind.startswith("object:text-changed") else None
    except GLib.Error:  # gone already
        role, name, attributes, text = "", "", {}, None
    child = None
    if kind.startswith("object:children-changed") and added is not None:
        try:
            child = {"role": added.get_role_name(), "text": text_of(added) or ""}
        except GLib.Error:
            child = None
    read = {
        "type": kind,
        "detail1": detail,
        "role": role,
        "name": name,
        "live": attributes.get("container-live") or attributes.get("live") or "",
        "text": text,
        "added": child,
    }
    if kind.startswith(FOCUS_EVENTS):
        # Where the focus went, as asked now (the states may have changed since).
        read["states"] = states_of(source)
        read["ancestors"] = ancestors_of(source)
    return read


listener = Atspi.EventListener.new(on_event)


def focused_below(node, depth=0, found=None):
    """Every object under `node` holding the focused state, hidden subtrees too: a screen reader
    follows focus wherever it lands, showing or not."""
    found = [] if found is None else found
    try:
        if node.get_state_set().contains(Atspi.StateType.FOCUSED):
            found.append(node)
        count = node.get_child_count()
    except GLib.Error:
        return found
    if depth < MAX_DEPTH:
        for i in range(count):
            try:
                child = node.get_child_at_index(i)
            except GLib.Error:
                continue
            if child is not None:
                focused_below(child, depth + 1, found)
    return found


def ancestors_of(node):
    chain = []
    try:
        parent = node.get_parent()
        while parent is not None and len(chain) < MAX_DEPTH:
            chain.append(parent.get_role_name())
            parent = parent.get_parent()
    except GLib.Error:
        pass
    return chain


def states_of(node):
    try:
        held = node.get_state_set()
    except GLib.Error:
        return []
    return [key for key, state in STATES.items() if held.contains(state)]


def focus_of(node):
    try:
        return {
            "role": node.get_role_name(),
            "name": node.get_name() or "",
            "states": states_of(node),
            "attributes": attributes_of(node),
            "ancestors": ancestors_of(node),
        }
    except GLib.Error:
        return None


def answer(request):
    op = request.get("op")
    if op == "tree":
        app = client()
        if app is not None and request.get("fresh"):
            app.clear_cache()
        return {"tree": describe(app) if app is not None else None}
    if op == "focused":
        app = client()
        if app is None:
            return {"error": "the client is not on the bus"}
        found = [focus_of(node) for node in focused_below(app)]
        return {"focused": [item for item in found if item is not None]}
    if op == "listen":
        for kind in EVENTS:
            listener.register(kind)
        return {"ok": True}
    if op == "cache":
        app = client()
        if app is None:
            return {"error": "the client is not on the bus"}
        app.set_cache_mask(Atspi.Cache.NAME)
        return {"ok": True}
    if op == "events":
        taken = list(kept)
        kept.clear()
        return {"events": [read_event(*event) for event in taken]}
    return {"error": f"unknown op {op!r}"}


def on_line(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    try:
        reply = answer(json.loads(line))
    except Exception as error:  # a failed read answers with its message; the probe goes on
        reply = {"error": f"{type(error).__name__}: {error}"}
    sys.stdout.write(json.dumps(reply) + "\n")
    sys.stdout.flush()
    return True


# Where a read is stuck, for the test's message (the test sends SIGUSR1 when an answer is late).
faulthandler.register(signal.SIGUSR1, file=sys.stderr)
Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)
sys.stdout.write(json.dumps({"ready": True}) + "\n")
sys.stdout.flush()
loop.run()
