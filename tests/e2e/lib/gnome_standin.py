#!/usr/bin/env python3
"""A stand-in of GNOME's idle monitor and session manager on the session bus.

  gnome_standin.py WORK    answers from the files WORK/mutter-idle (idle time
                           in ms) and WORK/inhibited (1: idle inhibited, by
                           the inhibitor org.example.Player, "Playing a video")
  gnome_standin.py --hang  never answers, like a hung shell

Prints "ready" once it owns both names, and "idle N" for each idle time asked.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
HANG = sys.argv[1] == '--hang'
WORK = None if HANG else sys.argv[1]
kept = []  # the answers of a hung stand-in, never given
INHIBITOR = '/org/gnome/SessionManager/Inhibitor7'


def read(name):
    with open(f'{WORK}/{name}') as f:
        return int(f.read())


class Monitor(dbus.service.Object):
    @dbus.service.method('org.gnome.Mutter.IdleMonitor', out_signature='t', async_callbacks=('ok', 'err'))
    def GetIdletime(self, ok, err):
        if HANG:
            kept.append(ok)
            return
        idle = read('mutter-idle')
        print('idle', idle, flush=True)
        ok(idle)


class Session(dbus.service.Object):
    @dbus.service.method('org.gnome.SessionManager', in_signature='u', out_signature='b',
                         async_callbacks=('ok', 'err'))
    def IsInhibited(self, flags, ok, err):
        if HANG:
            kept.append(ok)
            return
        ok(bool(flags & 8) and read('inhibited') == 1)

    @dbus.service.method('org.gnome.SessionManager', out_signature='ao')
    def GetInhibitors(self):
        return [dbus.ObjectPath(INHIBITOR)] if read('inhibited') == 1 else dbus.Array([], signature='o')


class Inhibitor(dbus.service.Object):
    @dbus.service.method('org.gnome.SessionManager.Inhibitor', out_signature='s')
    def GetAppId(self):
        return 'org.example.Player'

    @dbus.service.method('org.gnome.SessionManager.Inhibitor', out_signature='s')
    def GetReason(self):
        return 'Playing a video'

    @dbus.service.method('org.gnome.SessionManager.Inhibitor', out_signature='u')
    def GetFlags(self):
        return 8 | 4  # idle and suspend


bus = dbus.SessionBus()
names = [dbus.service.BusName('org.gnome.Mutter.IdleMonitor', bus),
         dbus.service.BusName('org.gnome.SessionManager', bus)]
Monitor(bus, '/org/gnome/Mutter/IdleMonitor/Core')
Session(bus, '/org/gnome/SessionManager')
Inhibitor(bus, INHIBITOR)
print('ready', flush=True)
GLib.MainLoop().run()
