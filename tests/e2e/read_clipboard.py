#!/usr/bin/python3
"""Prints the clipboard's text/html content (GTK 3 through PyGObject), or nothing."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

data = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_contents(Gdk.Atom.intern("text/html", False))
sys.stdout.write(data.get_data().decode("utf-8", "replace") if data else "")
