#!/usr/bin/env python3
"""A desktop notification server (org.freedesktop.Notifications) for the tests.

Runs on the bus named by DBUS_SESSION_BUS_ADDRESS, prints "ready" once it owns
its name, and prints one line "notify<TAB>summary<TAB>body" for each
notification it is sent.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last_id = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        body = body.replace("\n", " ")
        print(f"notify\t{summary}\t{body}", flush=True)
        self.last_id += 1
        return self.last_id

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ("test", "clackwise", "1", "1.2")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus)
    bus.request_name(NAME)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del server


if __name__ == "__main__":
    sys.exit(main())
