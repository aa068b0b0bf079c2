#!/usr/bin/python3
"""Owns the X clipboard with several targets at once, as a program that copies a picture
together with its text does, until it is killed or another program takes the clipboard.

    set_clipboard.py TARGET=FILE...      e.g. image/png=pic.png text/plain=alt.txt

Prints "ready" once it owns the clipboard. A text/plain target is also offered as
UTF8_STRING and STRING.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

offers = {}
for arg in sys.argv[1:]:
    target, _, path = arg.partition("=")
    with open(path, "rb") as f:
        data = f.read()
    names = [target] + (["UTF8_STRING", "STRING", "text/plain;charset=utf-8"]
                        if target == "text/plain" else [])
    for name in names:
        offers[name] = data

owner = Gtk.Invisible()
clipboard = Gdk.SELECTION_CLIPBOARD


def on_get(widget, selection, info, time):
    name = list(offers)[info]
    selection.set(Gdk.Atom.intern(name, False), 8, offers[name])


owner.connect("selection-get", on_get)
owner.connect("selection-clear-event", lambda *a: Gtk.main_quit())
for i, name in enumerate(offers):
    Gtk.selection_add_target(owner, clipboard, Gdk.Atom.intern(name, False), i)
if not Gtk.selection_owner_set(owner, clipboard, Gdk.CURRENT_TIME):
    sys.exit("could not own the clipboard")
print("ready", flush=True)
Gtk.main()
