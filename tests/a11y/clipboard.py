#!/usr/bin/python3
# Holds TEXT as the clipboard of the desktop in $DISPLAY until it is ended (or for an hour): a test
# pastes a path with Ctrl+V instead of typing it key by key.
#   usage: clipboard.py TEXT      (prints "ready" once the clipboard is its own)
import sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_text(sys.argv[1], -1)
Gdk.Display.get_default().sync()  # the X server knows the owner
print("ready", flush=True)
GLib.timeout_add_seconds(3600, Gtk.main_quit)
Gtk.main()
