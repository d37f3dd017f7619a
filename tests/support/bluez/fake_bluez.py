#!/usr/bin/python3
"""Stand-in for BlueZ 5.66 ("org.bluez") on a private system-like D-Bus bus.

It implements just enough of BlueZ's D-Bus API for a BLE central to be
tested without radio hardware:

  /                                   org.freedesktop.DBus.ObjectManager
  /org/bluez                          org.bluez.AgentManager1 (accepts, does nothing)
  /org/bluez/hci0                     org.bluez.Adapter1
  /org/bluez/hci0/dev_C0_FF_EE_00_00_01            org.bluez.Device1  (the radio, in range)
  /org/bluez/hci0/dev_C0_FF_EE_00_00_02            org.bluez.Device1  (bonded, out of range)
  /org/bluez/hci0/dev_A0_B1_C2_D3_E4_F5            org.bluez.Device1  (--headset: a connected
                                                     classic audio headset, not a radio)
  .../dev_C0_FF_EE_00_00_01/service0010            org.bluez.GattService1   6E400001-...
  .../service0010/char0011                         org.bluez.GattCharacteristic1 6E400002 (write)
  .../service0010/char0013                         org.bluez.GattCharacteristic1 6E400003 (notify)
  .../service0010/char0013/desc0015                org.bluez.GattDescriptor1 0x2902 (CCCD)

The GATT objects appear during the first Connect. As in BlueZ 5.66 with its
default "[GATT] Cache = always", they stay exported after a disconnect, and a
client's StartNotify session survives it (BlueZ re-registers it on reconnect);
with --gatt-cache no they vanish on disconnect and sessions start afresh.

Every frame written to 6E400002 (write with response) is answered with one
notification on 6E400003, if notifications are on: by default the frame with
its first byte OR 0x80; or, if the test queued replies with QueueReplies, with
those frames, one notification each.

A test drives and inspects it through test.fakebluez.Control1 at /test/fakebluez
(same bus name): DropLink, Notify, SetAdapterPowered, SetConnectResult,
QueueReplies, Writes, RemoveRadio, ForgetRadioUuids, Quit, and for the application's tests
SetInRange and ConnectCalls (a radio that comes into range, the Connects asked),
SetGattLayout (a radio without the service or a characteristic), SetWriteResult
and SetWriteDelay (slow, failing or unanswered writes), MaxWritesInFlight,
SetAutoReply and the Written signal (so a test can answer writes itself).

Run with the bus address in DBUS_SYSTEM_BUS_ADDRESS. --ready-file PATH is
created once the name org.bluez is owned.  "--version" prints 5.66, like
bluetoothd.
"""
import argparse
import os
import signal
import sys

if "--version" in sys.argv[1:]:
    print("5.66")
    sys.exit(0)

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

OM = "org.freedesktop.DBus.ObjectManager"
PROPS = "org.freedesktop.DBus.Properties"
ADAPTER = "org.bluez.Adapter1"
DEVICE = "org.bluez.Device1"
GSERVICE = "org.bluez.GattService1"
GCHAR = "org.bluez.GattCharacteristic1"
GDESC = "org.bluez.GattDescriptor1"
AGENT_MGR = "org.bluez.AgentManager1"
CONTROL = "test.fakebluez.Control1"

SERVICE_UUID = "6e400001-b5a3-f393-e0a9-e50e24dcca9e"
RX_UUID = "6e400002-b5a3-f393-e0a9-e50e24dcca9e"   # app writes here
TX_UUID = "6e400003-b5a3-f393-e0a9-e50e24dcca9e"   # app gets notifications here
CCCD_UUID = "00002902-0000-1000-8000-00805f9b34fb"
OTHER_SERVICE_UUID = "0000180f-0000-1000-8000-00805f9b34fb"   # battery service
AUDIO_SINK_UUID = "0000110b-0000-1000-8000-00805f9b34fb"      # A2DP sink
HANDSFREE_UUID = "0000111e-0000-1000-8000-00805f9b34fb"

ADAPTER_PATH = "/org/bluez/hci0"
ATT_MAX_VALUE = 512

verbose = False


def log(*args):
    if verbose:
        print("fake-bluez:", *args, file=sys.stderr, flush=True)


def bluez_error(name, message=""):
    return dbus.DBusException(message, name="org.bluez.Error." + name)


def ms(delay, fn, *args):
    """Run fn(*args) once after delay milliseconds."""
    def once():
        fn(*args)
        return False
    return GLib.timeout_add(delay, once)


class Registry:
    """Objects under org.bluez that GetManagedObjects lists."""

    def __init__(self):
        self.objects = {}
        self.root = None

    def add(self, obj):
        self.objects[obj.path] = obj
        self.root.InterfacesAdded(dbus.ObjectPath(obj.path), obj.props)

    def remove(self, obj):
        if self.objects.pop(obj.path, None) is None:
            return
        obj.remove_from_connection()
        self.root.InterfacesRemoved(dbus.ObjectPath(obj.path),
                                    dbus.Array(list(obj.props.keys()), signature="s"))


class Root(dbus.service.Object):
    def __init__(self, bus, registry):
        super().__init__(bus, "/")
        self.registry = registry

    @dbus.service.method(OM, in_signature="", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return {dbus.ObjectPath(p): o.props for p, o in self.registry.objects.items()}

    @dbus.service.signal(OM, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        log("InterfacesAdded", path)

    @dbus.service.signal(OM, signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        log("InterfacesRemoved", path)


class PropObject(dbus.service.Object):
    """An object whose properties are served through org.freedesktop.DBus.Properties."""

    writable = set()

    def __init__(self, bus, path, iface, props):
        super().__init__(bus, path)
        self.path = path
        self.iface = iface
        self.props = {iface: dbus.Dictionary(props, signature="sv")}

    def p(self, name):
        return self.props[self.iface][name]

    def update(self, invalidated=(), **changes):
        mine = self.props[self.iface]
        changed = {}
        for k, v in changes.items():
            mine[k] = v
            changed[k] = v
        for k in invalidated:
            mine.pop(k, None)
        self.PropertiesChanged(self.iface, dbus.Dictionary(changed, signature="sv"),
                               dbus.Array(list(invalidated), signature="s"))

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, iface, name):
        try:
            return self.props[iface][name]
        except KeyError:
            raise dbus.DBusException("No such property '%s'" % name,
                                     name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return self.props.get(iface, dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(PROPS, in_signature="ssv", out_signature="")
    def Set(self, iface, name, value):
        if iface != self.iface or name not in self.writable:
            raise dbus.DBusException("Property '%s' is not writable" % name,
                                     name="org.freedesktop.DBus.Error.PropertyReadOnly")
        self.set_property(name, value)

    def set_property(self, name, value):
        self.update(**{name: value})

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        log("PropertiesChanged", self.path, dict(changed), list(invalidated))


class AgentManager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/bluez")

    @dbus.service.method(AGENT_MGR, in_signature="os", out_signature="")
    def RegisterAgent(self, agent, capability):
        pass

    @dbus.service.method(AGENT_MGR, in_signature="o", out_signature="")
    def UnregisterAgent(self, agent):
        pass

    @dbus.service.method(AGENT_MGR, in_signature="o", out_signature="")
    def RequestDefaultAgent(self, agent):
        pass


class Adapter(PropObject):
    writable = {"Powered", "Discoverable", "Pairable", "Alias"}

    def __init__(self, bus, world):
        super().__init__(bus, ADAPTER_PATH, ADAPTER, {
            "Address": dbus.String("00:1A:7D:DA:71:13"),
            "AddressType": dbus.String("public"),
            "Name": dbus.String("fake-hci0"),
            "Alias": dbus.String("fake-hci0"),
            "Class": dbus.UInt32(0),
            "Powered": dbus.Boolean(world.args.powered),
            "PowerState": dbus.String("on" if world.args.powered else "off"),
            "Discoverable": dbus.Boolean(False),
            "DiscoverableTimeout": dbus.UInt32(180),
            "Pairable": dbus.Boolean(True),
            "PairableTimeout": dbus.UInt32(0),
            "Discovering": dbus.Boolean(False),
            "UUIDs": dbus.Array([], signature="s"),
            "Modalias": dbus.String("usb:v1D6Bp0246d0542"),
            "Roles": dbus.Array(["central", "peripheral"], signature="s"),
        })
        self.world = world
        self.filter = {}
        self.rssi_timer = None
        self.discovery_starts = 0

    def set_property(self, name, value):
        if name == "Powered":
            self.world.set_powered(bool(value))
        else:
            self.update(**{name: value})

    @dbus.service.method(ADAPTER, in_signature="", out_signature="")
    def StartDiscovery(self):
        if not self.p("Powered"):
            raise bluez_error("NotReady", "Resource Not Ready")
        if self.p("Discovering"):
            raise bluez_error("InProgress", "Operation already in progress")
        self.discovery_starts += 1
        self.update(Discovering=dbus.Boolean(True))
        ms(self.world.args.scan_delay_ms, self.world.radio_seen)
        self.rssi_timer = GLib.timeout_add(self.world.args.rssi_period_ms, self.world.rssi_tick)

    @dbus.service.method(ADAPTER, in_signature="", out_signature="")
    def StopDiscovery(self):
        if not self.p("Discovering"):
            raise bluez_error("Failed", "No discovery started")
        self.stop_scan()

    def stop_scan(self):
        if self.rssi_timer:
            GLib.source_remove(self.rssi_timer)
            self.rssi_timer = None
        if self.p("Discovering"):
            self.update(Discovering=dbus.Boolean(False))
            self.world.scan_stopped()

    @dbus.service.method(ADAPTER, in_signature="a{sv}", out_signature="")
    def SetDiscoveryFilter(self, properties):
        self.filter = dict(properties)
        log("SetDiscoveryFilter", self.filter)

    @dbus.service.method(ADAPTER, in_signature="", out_signature="as")
    def GetDiscoveryFilters(self):
        return ["UUIDs", "RSSI", "Pathloss", "Transport", "DuplicateData", "Discoverable", "Pattern"]

    @dbus.service.method(ADAPTER, in_signature="o", out_signature="")
    def RemoveDevice(self, path):
        dev = self.world.devices.get(str(path))
        if dev is None:
            raise bluez_error("DoesNotExist", "Does Not Exist")
        dev.drop(reason="removed")
        dev.forget_gatt()
        self.world.registry.remove(dev)
        del self.world.devices[str(path)]


class Descriptor(PropObject):
    def __init__(self, bus, path, char):
        super().__init__(bus, path, GDESC, {
            "UUID": dbus.String(CCCD_UUID),
            "Characteristic": dbus.ObjectPath(char.path),
            "Value": dbus.Array([], signature="y"),
            "Flags": dbus.Array(["read", "write"], signature="s"),
            "Handle": dbus.UInt16(0x15),
        })
        self.char = char

    @dbus.service.method(GDESC, in_signature="a{sv}", out_signature="ay")
    def ReadValue(self, options):
        on = bool(self.char.p("Notifying")) and self.char.registered
        return dbus.ByteArray(b"\x01\x00" if on else b"\x00\x00")

    @dbus.service.method(GDESC, in_signature="aya{sv}", out_signature="")
    def WriteValue(self, value, options):
        # BlueZ refuses direct CCCD writes: clients must use StartNotify/StopNotify.
        raise bluez_error("NotPermitted", "Write not permitted")


class Characteristic(PropObject):
    def __init__(self, bus, path, service, uuid, flags, handle, device):
        props = {
            "UUID": dbus.String(uuid),
            "Service": dbus.ObjectPath(service.path),
            "Value": dbus.Array([], signature="y"),
            "Flags": dbus.Array(flags, signature="s"),
            "Handle": dbus.UInt16(handle),
            "MTU": dbus.UInt16(247),
        }
        if "notify" in flags:
            props["Notifying"] = dbus.Boolean(False)
            props["NotifyAcquired"] = dbus.Boolean(False)
        if "write" in flags:
            props["WriteAcquired"] = dbus.Boolean(False)
        super().__init__(bus, path, GCHAR, props)
        self.device = device
        self.flags = flags
        self.sessions = {}       # sender -> name-owner watch
        self.registered = False  # sessions registered on the current link

    @dbus.service.method(GCHAR, in_signature="a{sv}", out_signature="ay")
    def ReadValue(self, options):
        if "read" not in self.flags:
            raise bluez_error("NotPermitted", "Read not permitted")
        return dbus.ByteArray(bytes(self.p("Value")))

    @dbus.service.method(GCHAR, in_signature="aya{sv}", out_signature="",
                         async_callbacks=("ok", "err"))
    def WriteValue(self, value, options, ok, err):
        kind = str(options.get("type", "request"))
        if "write" not in self.flags and "write-without-response" not in self.flags:
            return err(bluez_error("NotPermitted", "Write not permitted"))
        frame = bytes(value)
        if len(frame) > ATT_MAX_VALUE:
            return err(bluez_error("InvalidValueLength", "Invalid Length"))
        world = self.device.world
        world.writes.append((frame, kind))
        log("WriteValue", frame.hex(), kind)
        if world.write_result == "fail":
            return err(bluez_error("Failed", "Operation failed with ATT error: 0x0e"))
        world.in_flight += 1
        world.max_in_flight = max(world.max_in_flight, world.in_flight)
        if world.write_result == "hang":
            return

        def done():
            world.in_flight -= 1
            ok()
            world.control.Written(dbus.ByteArray(frame))
            # The device answers after the write response went back.
            if world.auto_reply:
                ms(world.args.reply_delay_ms, self.device.answer, frame)
        ms(world.write_delay_ms, done)

    # Notify sessions are per D-Bus client, as in BlueZ 5.66 src/gatt-client.c
    # (characteristic_start_notify / _stop_notify / notify_client_disconnect).
    @dbus.service.method(GCHAR, in_signature="", out_signature="", sender_keyword="sender")
    def StartNotify(self, sender=None):
        if "notify" not in self.flags and "indicate" not in self.flags:
            raise bluez_error("NotSupported", "Operation is not supported")
        if sender in self.sessions:
            # registered on the current link: success; else re-registration pending
            if self.device.p("Connected") and self.registered:
                return
            raise bluez_error("InProgress", "In Progress")
        watch = self.connection.watch_name_owner(
            sender, lambda owner, s=sender: owner or self._session_gone(s))
        self.sessions[sender] = watch
        if self.device.p("Connected"):
            self.registered = True
            if not self.p("Notifying"):
                self.update(Notifying=dbus.Boolean(True))
        # disconnected: success now, registered when the link is back (as BlueZ)

    @dbus.service.method(GCHAR, in_signature="", out_signature="", sender_keyword="sender")
    def StopNotify(self, sender=None):
        if sender not in self.sessions:
            raise bluez_error("Failed", "No notify session started")
        self._session_gone(sender)

    def _session_gone(self, sender):
        watch = self.sessions.pop(sender, None)
        if watch is not None:
            watch.cancel()
        if not self.sessions and self.p("Notifying"):
            self.update(Notifying=dbus.Boolean(False))

    def link_up(self):
        self.registered = True
        if self.sessions and not self.p("Notifying"):
            self.update(Notifying=dbus.Boolean(True))

    def link_down(self):
        # BlueZ clears the registrations but keeps the sessions and Notifying
        self.registered = False

    def drop_sessions(self):
        for sender in list(self.sessions):
            w = self.sessions.pop(sender)
            w.cancel()

    def notify(self, frame):
        """One notification: BlueZ signals it as a change of Value (each time,
        even if the value is the same: src/gatt-client.c notify_cb)."""
        if not (self.sessions and self.registered and self.device.p("Connected")):
            log("notification dropped, notifications are off:", frame.hex())
            return False
        self.update(Value=dbus.Array(frame, signature="y"))
        return True


class Service(PropObject):
    def __init__(self, bus, path, device, uuid=None):
        super().__init__(bus, path, GSERVICE, {
            "UUID": dbus.String(uuid or SERVICE_UUID),
            "Device": dbus.ObjectPath(device.path),
            "Primary": dbus.Boolean(True),
            "Includes": dbus.Array([], signature="o"),
            "Handle": dbus.UInt16(0x10),
        })


class Device(PropObject):
    def __init__(self, bus, world, address, name, paired=False, rssi=None, has_gatt=True):
        path = ADAPTER_PATH + "/dev_" + address.replace(":", "_")
        props = {
            "Address": dbus.String(address),
            "AddressType": dbus.String("random"),
            "Name": dbus.String(name),
            "Alias": dbus.String(name),
            "Appearance": dbus.UInt16(0),
            "Icon": dbus.String(""),
            "Paired": dbus.Boolean(paired),
            "Bonded": dbus.Boolean(paired),
            "Trusted": dbus.Boolean(paired),
            "Blocked": dbus.Boolean(False),
            "LegacyPairing": dbus.Boolean(False),
            "Connected": dbus.Boolean(False),
            "ServicesResolved": dbus.Boolean(False),
            "UUIDs": dbus.Array([SERVICE_UUID] if paired else [], signature="s"),
            "Adapter": dbus.ObjectPath(ADAPTER_PATH),
            "ManufacturerData": dbus.Dictionary({}, signature="qv"),
            "ServiceData": dbus.Dictionary({}, signature="sv"),
            "AdvertisingFlags": dbus.ByteArray(b"\x06"),
            "WakeAllowed": dbus.Boolean(False),
        }
        if rssi is not None:
            props["RSSI"] = dbus.Int16(rssi)
            props["TxPower"] = dbus.Int16(4)
        super().__init__(bus, path, DEVICE, props)
        self.bus = bus
        self.world = world
        self.has_gatt = has_gatt
        self.gatt = []          # exported GATT objects while connected
        self.rx = self.tx = None
        self.pending = None     # (ok, err) of a Connect in progress

    # -- Device1 methods --------------------------------------------------
    @dbus.service.method(DEVICE, in_signature="", out_signature="",
                         async_callbacks=("ok", "err"))
    def Connect(self, ok, err):
        world = self.world
        if not world.adapter.p("Powered"):
            return err(bluez_error("NotReady", "Resource Not Ready"))
        if self.p("Connected"):
            return ok()
        if self.pending:
            return err(bluez_error("InProgress", "In Progress"))
        world.connect_calls += 1
        result = world.connect_result
        if result == "fail" or not self.has_gatt or self.path not in world.in_range:
            # What BlueZ answers when an LE connection attempt times out.
            ms(world.args.connect_delay_ms, err,
               bluez_error("Failed", "le-connection-abort-by-local"))
            return
        if result == "hang":
            self.pending = (ok, err)
            return
        self.pending = (ok, err)
        ms(world.args.connect_delay_ms, self._link_up)

    def _link_up(self):
        if not self.pending:
            return
        ok, _ = self.pending
        self.pending = None
        self.update(Connected=dbus.Boolean(True))
        ok()
        ms(self.world.args.resolve_delay_ms, self._resolve_services)

    def _resolve_services(self):
        if not self.p("Connected"):
            return
        if not self.gatt:   # first connection, or --gatt-cache no
            reg = self.world.registry
            layout = self.world.gatt_layout
            # "no-service": the radio offers only some other service.
            svc = Service(self.bus, self.path + "/service0010", self,
                          OTHER_SERVICE_UUID if layout == "no-service" else SERVICE_UUID)
            self.rx = Characteristic(self.bus, svc.path + "/char0011", svc, RX_UUID,
                                     ["write"], 0x11, self)
            self.tx = Characteristic(self.bus, svc.path + "/char0013", svc, TX_UUID,
                                     ["notify"], 0x13, self)
            cccd = Descriptor(self.bus, self.tx.path + "/desc0015", self.tx)
            self.gatt = [svc]
            if layout != "no-chars":
                self.gatt.append(self.rx)
            if layout not in ("no-tx", "no-chars"):
                self.gatt += [self.tx, cccd]
            for o in self.gatt:
                reg.add(o)
        self.tx.link_up()   # BlueZ re-registers kept notify sessions on reconnect
        self.update(UUIDs=dbus.Array([SERVICE_UUID], signature="s"),
                    ServicesResolved=dbus.Boolean(True))

    @dbus.service.method(DEVICE, in_signature="", out_signature="")
    def Disconnect(self):
        if self.pending:
            _, err = self.pending
            self.pending = None
            err(bluez_error("Failed", "Cancelled"))
        self.drop(reason="local")

    @dbus.service.method(DEVICE, in_signature="", out_signature="",
                         async_callbacks=("ok", "err"))
    def Pair(self, ok, err):
        if self.p("Paired"):
            return err(bluez_error("AlreadyExists", "Already Exists"))
        self.update(Paired=dbus.Boolean(True), Bonded=dbus.Boolean(True))
        ok()

    @dbus.service.method(DEVICE, in_signature="", out_signature="")
    def CancelPairing(self):
        pass

    # -- link state --------------------------------------------------------
    def drop(self, reason):
        """Link goes down (local Disconnect, link loss, power off, removal)."""
        if not self.p("Connected"):
            return
        log("link down:", reason)
        if self.p("ServicesResolved"):
            self.update(ServicesResolved=dbus.Boolean(False))
        if self.tx:
            self.tx.link_down()
        if self.world.args.gatt_cache == "no" or reason == "removed":
            self.forget_gatt()
        self.update(Connected=dbus.Boolean(False))

    def forget_gatt(self):
        if self.tx:
            self.tx.drop_sessions()
        for o in reversed(self.gatt):
            self.world.registry.remove(o)
        self.gatt = []
        self.rx = self.tx = None

    def answer(self, frame):
        if self.tx is None or not self.p("Connected"):
            return
        queued = self.world.queued_replies
        replies = queued.pop(0) if queued else [self.world.default_reply(frame)]
        for r in replies:
            self.tx.notify(r)


class Control(dbus.service.Object):
    """Test-only knobs; not part of BlueZ."""

    def __init__(self, bus, world):
        super().__init__(bus, "/test/fakebluez")
        self.world = world

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def DropLink(self):
        self.world.radio.drop(reason="link loss")

    @dbus.service.method(CONTROL, in_signature="ay", out_signature="b")
    def Notify(self, frame):
        tx = self.world.radio.tx
        return bool(tx and tx.notify(bytes(frame)))

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def SetAdapterPowered(self, on):
        self.world.set_powered(bool(on))

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetConnectResult(self, result):
        if result not in ("ok", "fail", "hang"):
            raise dbus.DBusException("ok|fail|hang", name="org.freedesktop.DBus.Error.InvalidArgs")
        self.world.connect_result = result

    @dbus.service.method(CONTROL, in_signature="sb", out_signature="")
    def SetInRange(self, path, in_range):
        """A Connect to the device at path reaches it, or times out as one out of range does."""
        if in_range:
            self.world.in_range.add(str(path))
        else:
            self.world.in_range.discard(str(path))

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def ConnectCalls(self):
        """Device1.Connect calls that BlueZ took (not those refused at once)."""
        return self.world.connect_calls

    @dbus.service.method(CONTROL, in_signature="aay", out_signature="")
    def QueueReplies(self, frames):
        """The next write is answered with these frames, one notification each."""
        self.world.queued_replies.append([bytes(f) for f in frames])

    @dbus.service.method(CONTROL, in_signature="", out_signature="a(ays)")
    def Writes(self):
        return [(dbus.ByteArray(f), k) for f, k in self.world.writes]

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def RemoveRadio(self):
        w = self.world
        w.radio.drop(reason="removed")
        w.radio.forget_gatt()
        w.registry.remove(w.radio)
        w.devices.pop(w.radio.path, None)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def ForgetRadioUuids(self):
        """The radio's UUIDs go empty, as for a device whose services BlueZ has not listed."""
        self.world.radio.update(UUIDs=dbus.Array([], signature="s"))

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetGattLayout(self, layout):
        """full | no-service | no-tx | no-chars; takes effect at the next service resolution."""
        if layout not in ("full", "no-service", "no-tx", "no-chars"):
            raise dbus.DBusException("full|no-service|no-tx|no-chars",
                                     name="org.freedesktop.DBus.Error.InvalidArgs")
        self.world.gatt_layout = str(layout)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetWriteResult(self, result):
        if result not in ("ok", "fail", "hang"):
            raise dbus.DBusException("ok|fail|hang", name="org.freedesktop.DBus.Error.InvalidArgs")
        self.world.write_result = str(result)

    @dbus.service.method(CONTROL, in_signature="u", out_signature="")
    def SetWriteDelay(self, delay_ms):
        self.world.write_delay_ms = int(delay_ms)

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def DiscoveryStarts(self):
        return self.world.adapter.discovery_starts

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def MaxWritesInFlight(self):
        return self.world.max_in_flight

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def SetAutoReply(self, on):
        self.world.auto_reply = bool(on)

    @dbus.service.signal(CONTROL, signature="ay")
    def Written(self, frame):
        pass

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def Quit(self):
        ms(10, self.world.loop.quit)


class World:
    def __init__(self, bus, args, loop):
        self.args = args
        self.bus = bus
        self.loop = loop
        self.writes = []
        self.queued_replies = []
        self.connect_result = args.connect_result
        self.connect_calls = 0
        self.gatt_layout = "full"
        self.write_result = "ok"
        self.write_delay_ms = 0
        self.in_flight = 0
        self.max_in_flight = 0
        self.auto_reply = True
        self.registry = Registry()
        self.registry.root = Root(bus, self.registry)
        self.agent_manager = AgentManager(bus)
        self.adapter = Adapter(bus, self)
        self.registry.objects[self.adapter.path] = self.adapter
        self.devices = {}
        self.in_range = set()
        # A radio bonded earlier, now out of range: known to BlueZ, no RSSI.
        bonded = Device(bus, self, "C0:FF:EE:00:00:02", "Quorvane-0002", paired=True)
        self.registry.objects[bonded.path] = bonded
        self.devices[bonded.path] = bonded
        if args.headset:
            # The user's own headset, paired and connected over BR/EDR; it offers no radio service.
            headset = Device(bus, self, "A0:B1:C2:D3:E4:F5", "Headphones", paired=True, has_gatt=False)
            headset.props[DEVICE].update({
                "AddressType": dbus.String("public"),
                "Class": dbus.UInt32(0x240404),
                "Icon": dbus.String("audio-headset"),
                "UUIDs": dbus.Array([AUDIO_SINK_UUID, HANDSFREE_UUID], signature="s"),
                "Connected": dbus.Boolean(True),
                "ServicesResolved": dbus.Boolean(True),
            })
            self.registry.objects[headset.path] = headset
            self.devices[headset.path] = headset
        # The radio in range: BlueZ learns of it only once a scan sees it.
        self.radio = Device(bus, self, "C0:FF:EE:00:00:01", "Quorvane-0001", rssi=-60)
        self.radio.remove_from_connection()
        self.rssi = -60
        self.control = Control(bus, self)

    def radio_seen(self):
        if not self.adapter.p("Discovering"):
            return
        r = self.radio
        if r.path not in self.devices:
            r.add_to_connection(self.bus, r.path)
            self.devices[r.path] = r
            self.in_range.add(r.path)
            r.props[DEVICE]["RSSI"] = dbus.Int16(self.rssi)
            r.props[DEVICE]["UUIDs"] = dbus.Array([SERVICE_UUID], signature="s")
            self.registry.add(r)
        else:
            self.in_range.add(r.path)
            r.update(RSSI=dbus.Int16(self.rssi))

    def rssi_tick(self):
        r = self.radio
        if r.path in self.devices and self.adapter.p("Discovering"):
            self.rssi = -60 if self.rssi != -60 else -64
            r.update(RSSI=dbus.Int16(self.rssi))
        return True

    def scan_stopped(self):
        # BlueZ invalidates RSSI/TxPower of found devices when discovery ends.
        r = self.radio
        if r.path in self.devices and "RSSI" in r.props[DEVICE]:
            r.update(invalidated=("RSSI", "TxPower"))

    def set_powered(self, on):
        # BlueZ 5.66 order (src/adapter.c set_mode): PowerState goes to the
        # transition first, the links drop, then Powered and PowerState settle.
        a = self.adapter
        if bool(a.p("Powered")) == on:
            return
        a.update(PowerState=dbus.String("off-enabling" if on else "on-disabling"))
        if not on:
            a.stop_scan()
            for d in list(self.devices.values()):
                d.drop(reason="power off")
        a.update(Powered=dbus.Boolean(on), PowerState=dbus.String("on" if on else "off"))

    @staticmethod
    def default_reply(frame):
        if not frame:
            return b""
        return bytes([frame[0] | 0x80]) + frame[1:]


def main():
    global verbose
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--ready-file", help="create this file once org.bluez is owned")
    ap.add_argument("--powered", type=int, default=1)
    ap.add_argument("--connect-result", default="ok", choices=("ok", "fail", "hang"))
    ap.add_argument("--scan-delay-ms", type=int, default=50)
    ap.add_argument("--rssi-period-ms", type=int, default=200)
    ap.add_argument("--connect-delay-ms", type=int, default=30)
    ap.add_argument("--resolve-delay-ms", type=int, default=30)
    ap.add_argument("--reply-delay-ms", type=int, default=5)
    ap.add_argument("--gatt-cache", default="always", choices=("always", "no"),
                    help="BlueZ main.conf [GATT] Cache: 'always' (default) keeps GATT objects "
                         "and notify sessions across reconnects; 'no' drops them")
    ap.add_argument("--headset", action="store_true", help="add a connected classic audio headset")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()
    verbose = args.verbose

    if not os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"):
        sys.exit("fake-bluez: DBUS_SYSTEM_BUS_ADDRESS is not set; refusing to touch the real system bus")

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    loop = GLib.MainLoop()
    World(bus, args, loop)
    name = dbus.service.BusName("org.bluez", bus, do_not_queue=True)  # noqa: F841 (keeps the name)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    bus.call_on_disconnection(lambda _conn: loop.quit())
    if args.ready_file:
        with open(args.ready_file, "w") as f:
            f.write("%d\n" % os.getpid())
    log("ready on", os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    loop.run()


if __name__ == "__main__":
    main()
