#!/usr/bin/env python3
"""The window's write through the real pkexec, polkit and a root writer.

A user of the test's own runs an installed copy of brevane on the X server of
$DISPLAY. A test build's window reads its drive list from the tree that
BREVANE_TEST_SYSFS_ROOT names, where a fresh loop device is described as a USB
stick. The operator's route: the ISO typed into step 1, the stick chosen, "Go!",
"yes". The window is no root, so it starts `pkexec <copy>/brevane-cli write
--protocol`, which polkit allows through a rule the test adds for that user alone.
pkexec clears the environment: the root writer judges the loop device by the real
/sys, and refuses it as not removable; the window shows that refusal. With the
rule gone (and no authentication agent) pkexec refuses, and the window says that
an administrator is needed. The loop device's bytes are the same at the end.

Without pkexec the first case would show another text: a writer that ran as the
user would keep its lock of the target in the user's runtime folder, where the test
puts a lock file of root's alone beforehand, so that writer could not take it; the
root writer keeps its locks in /run/brevane.

A test build's window also records the text of every box it shows in the file
BREVANE_TEST_MESSAGE_LOG names; the test reads the boxes' texts there.

Needs root (it adds a user, a polkit action and rule, a loop device) and starts the
system bus and polkitd only when they are not running. Everything it adds goes
again however the test ends, killed outright too (see Undo); the rule would stop
granting anything a quarter of an hour later anyway.
"""

import argparse
import fcntl
import hashlib
import json
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
BUS_SOCKET = "/run/dbus/system_bus_socket"
POLKITD = "/usr/lib/polkit-1/polkitd"
ACTIONS = "/usr/share/polkit-1/actions"
RULES = "/etc/polkit-1/rules.d"
ACTION_ID = "com.halvern.Brevane.e2e{pid}"
ACTION_FILE = ACTIONS + "/com.halvern.Brevane.e2e{pid}.policy"
RULES_FILE = RULES + "/60-brevane-e2e-{pid}.rules"
USER = "bvpk{pid}"
NOT_ADMINISTRATOR = "You must be an administrator in order to use Brevane."
MAIN_TITLE = "Halvern Brevane"
BOX_TITLE = "Brevane"


def log(text):
    print(f"[pkexec_chain] {text}", flush=True)


def run(command, check=True, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}")
    return result


def wait_until(what, test, timeout, step=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if test():
            return
        time.sleep(step)
    raise RuntimeError(f"{what} not within {timeout} s")


def started_at(pid):
    """The process's start time in clock ticks, or None when it has ended (a zombie
    has ended): with the pid, it names the process and not a later one of that pid."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return None if fields[0] == "Z" else int(fields[19])


class Undo:
    """What the test added, taken away in reverse order by a process of its own once
    the test has ended in whatever way: also when it was killed outright, or when
    Xlib ended it with exit() because the X server went. The steps reach it through
    a pipe whose writing end only the test holds; its end is the signal. A step that
    fails is reported and the others still run."""

    def __init__(self):
        read, self.pipe = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.pipe)
            os.setsid()  # out of reach of a signal to the test's process group
            with os.fdopen(read) as f:
                steps = [json.loads(line) for line in f]
            for step in reversed(steps):
                try:
                    self.undo(*step)
                except Exception as e:  # noqa: BLE001 - every step gets its chance
                    log(f"cleanup: {step} failed: {e}")
            os._exit(0)
        os.close(read)

    @staticmethod
    def undo(kind, *args):
        if kind == "end":  # a process, when it is still the one that was started
            pid, start, leftover = args
            if start is not None and started_at(pid) == start:
                os.kill(pid, signal.SIGTERM)
                wait_until(f"the end of process {pid}", lambda: started_at(pid) != start, 10)
            if leftover and os.path.exists(leftover):
                os.remove(leftover)
        elif kind == "remove":
            if os.path.lexists(args[0]):
                os.remove(args[0])
        elif kind == "tree":
            shutil.rmtree(args[0])
        elif kind == "run":
            run(args[0])

    def add(self, kind, *args):
        os.write(self.pipe, (json.dumps([kind, *args]) + "\n").encode())

    def end_process(self, pid, leftover=None):
        self.add("end", pid, started_at(pid), leftover)

    def run(self):
        os.close(self.pipe)
        os.waitpid(self.pid, 0)


def bus_answers():
    with socket.socket(socket.AF_UNIX) as s:
        try:
            s.connect(BUS_SOCKET)
            return True
        except OSError:
            return False


def polkit_on_bus():
    out = run(["dbus-send", "--system", "--print-reply=literal", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
               "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.PolicyKit1"], check=False).stdout
    return "true" in out


def start_system_bus(undo):
    if bus_answers():
        log("the system bus is running")
        return
    os.makedirs(os.path.dirname(BUS_SOCKET), exist_ok=True)
    if not any(os.path.exists(p) for p in ("/etc/machine-id", "/var/lib/dbus/machine-id")):
        # As the package would have made it on a machine with an init system.
        run(["dbus-uuidgen", "--ensure"])
    # A socket file without a bus is what a bus that was killed left.
    if os.path.exists(BUS_SOCKET):
        os.remove(BUS_SOCKET)
    out = run(["dbus-daemon", "--system", "--nopidfile", "--fork", "--print-pid"]).stdout
    pid = int(re.findall(r"^(\d+)$", out, re.M)[-1])
    undo.end_process(pid, leftover=BUS_SOCKET)
    wait_until("the system bus", bus_answers, 10)
    log(f"started the system bus ({pid})")


def start_polkitd(undo):
    if polkit_on_bus():
        log("polkitd is running")
        return
    daemon = subprocess.Popen([POLKITD, "--no-debug"], start_new_session=True)
    undo.end_process(daemon.pid)
    wait_until("polkitd on the system bus", polkit_on_bus, 20)
    log(f"started polkitd ({daemon.pid})")


def make_iso(path):
    """A release the window and the writer recognise, small enough to be made in a moment."""
    tree = path + ".tree"
    os.makedirs(os.path.join(tree, "system", "base"))
    with open(os.path.join(tree, "system", "kernel"), "wb") as f:
        f.write(os.urandom(1 << 20))
    with open(os.path.join(tree, "system", "ramdisk.dok"), "wb") as f:
        f.write(os.urandom(1 << 18))
    with open(os.path.join(tree, "system", "base", "VERSION"), "w") as f:
        f.write("Halvern R82.10\n")
    with open(os.path.join(tree, "system", "base", "SETUP"), "w") as f:
        f.write("AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\nPCI_FLAG=no\nANACONDA2_FLAG=yes\n")
    run(["xorriso", "-outdev", path, "-rockridge", "on", "-map", tree, "/", "-commit"])
    shutil.rmtree(tree)
    os.chmod(path, 0o644)


def describe_as_stick(sys_root, name):
    """A sysfs tree in which the loop device `name` is a removable USB stick."""
    scsi = f"{sys_root}/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0-{name}"
    usb = f"{sys_root}/devices/pci0000:00/0000:00:14.0/usb2/2-1"
    disk = f"{scsi}/block/{name}"
    os.makedirs(disk)
    os.makedirs(f"{sys_root}/block")
    files = {f"{usb}/idVendor": "0781", f"{usb}/serial": "E2EPKEXEC0001", f"{scsi}/vendor": "E2E",
             f"{scsi}/model": "Stick", f"{scsi}/type": "0", f"{disk}/removable": "1"}
    for attribute in ("dev", "size"):
        with open(f"/sys/block/{name}/{attribute}") as f:
            files[f"{disk}/{attribute}"] = f.read().strip()
    for path, text in files.items():
        with open(path, "w") as f:
            f.write(text + "\n")
    os.symlink(scsi, f"{disk}/device")
    os.symlink(disk, f"{sys_root}/block/{name}")


def device_digest(device):
    digest = hashlib.sha256()
    with open(device, "rb") as f:
        while chunk := f.read(1 << 20):
            digest.update(chunk)
    return digest.hexdigest()


def hold_lock_as_root(undo, device, runtime):
    """Makes the lock file that a writer running as the user would take for the
    device one that only root may open."""
    path = f"{runtime}/brevane-{os.path.basename(device)}.lock"
    fd = os.open(path, os.O_RDONLY | os.O_CREAT | os.O_NOFOLLOW, 0o600)
    try:
        # A stale file from an earlier write is taken over, not one in use.
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        os.fchown(fd, 0, 0)
        os.fchmod(fd, 0o600)
    finally:
        os.close(fd)
    undo.add("remove", path)


def authorised(action_id, subject_pid):
    return run(["pkcheck", "--action-id", action_id, "--process", str(subject_pid)], check=False).returncode == 0


class Window:
    """One run of the installed window as the test user, driven up to the box that
    ends the write."""

    def __init__(self, display, command, log_path, undo):
        self.display, self.command, self.log_path, self.undo = display, command, log_path, undo

    def boxes(self):
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path, errors="replace") as f:
            return [line.rstrip("\n").split("\t", 1) for line in f if line.strip()]

    def write_refused_with(self, iso, shots):
        """Goes the operator's route to the stick and returns the first box's text."""
        # The window makes it, as the user, who could not write a file of root's.
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        process = subprocess.Popen(self.command, start_new_session=True)  # no terminal for pkexec to prompt on
        self.undo.end_process(process.pid)
        d = self.display
        try:
            main = d.wait_window(MAIN_TITLE, 60, process)
            d.point_at(main)
            d.type(iso)
            d.key("Return")  # the path is detected
            time.sleep(1.0)
            d.key("d", ["Alt_L"])  # "Select &destination drive:"
            d.key("Home")  # the first entry: the only stick
            d.point_at(main)
            d.key("Return")  # "Go!"
            warning = d.wait_window("Warning", 60, process)
            d.point_at(warning)
            d.type("yes")
            d.key("Return")
            box = d.wait_window(BOX_TITLE, 60, process)
            boxes = self.boxes()
            if len(boxes) != 1:
                raise RuntimeError(f"expected the job's one box, the window showed {boxes}")
            caption, text = boxes[0]
            text = text.replace("\\n", "\n")
            log(f"the window's box ({caption}): {text!r}")
            d.point_at(box)
            d.key("Return")
            d.wait_gone(box, 30)
            # Back to the main window alone: the progress window has gone.
            def main_window_alone():
                return [w.id for w in d.windows() if w.name == MAIN_TITLE] == [main.id]

            wait_until("the main window alone", main_window_alone, 30)
            d.point_at(main)
            d.key("Escape")  # Exit asks first
            question = d.wait_window(BOX_TITLE, 30, process)
            d.point_at(question)
            d.key("y")
            status = process.wait(timeout=30)
            if status != 0:
                raise RuntimeError(f"the window ended with {status}")
            return text
        except Exception:
            d.screenshot(shots)
            log(f"the screen is in {shots}; the boxes were {self.boxes()}")
            raise
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--window", required=True, help="the built brevane")
    parser.add_argument("--cli", required=True, help="the built brevane-cli")
    parser.add_argument("--policy", required=True, help="the polkit action's template")
    parser.add_argument("--test-switches", required=True, help="whether the build has the test switches (ON/OFF)")
    parser.add_argument("--shots", required=True, help="where the screen goes when a case fails (PNG)")
    args = parser.parse_args()

    if os.geteuid() != 0:
        log("skipped: needs root (a user, a polkit rule and a loop device of its own)")
        return SKIP
    if args.test_switches.upper() not in ("ON", "1", "TRUE", "YES"):
        log("skipped: the window of a build without BREVANE_TEST_SWITCHES cannot be shown a stick")
        return SKIP
    for tool in ("dbus-daemon", "dbus-send", "pkexec", "pkcheck", "xhost", "xwininfo", "xorriso", "losetup",
                 "setpriv", "useradd"):
        if not shutil.which(tool):
            raise RuntimeError(f"{tool} is missing; scripts/setup.sh installs it")

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import window_driver

    # ^C and TERM end the test through its finally; after a KILL (ctest's timeout)
    # Undo's own process still takes everything away.
    def end(signum, _frame):
        raise SystemExit(128 + signum)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, end)

    pid = os.getpid()
    undo = Undo()
    try:
        start_system_bus(undo)
        start_polkitd(undo)

        # The programs where the test user reaches them, as an installation has them.
        work = tempfile.mkdtemp(prefix=f"brevane-pkexec-{pid}-", dir="/var/tmp")
        undo.add("tree", work)
        os.chmod(work, 0o755)
        for program in (args.window, args.cli):
            installed = os.path.join(work, os.path.basename(program))
            shutil.copyfile(program, installed)
            os.chmod(installed, 0o755)
        window, cli = os.path.join(work, "brevane"), os.path.join(work, "brevane-cli")
        iso = os.path.join(work, "release.iso")
        make_iso(iso)

        user = USER.format(pid=pid)
        home = os.path.join(work, "home")
        undo.add("run", ["userdel", user])
        run(["useradd", "--no-create-home", "--home-dir", home, "--shell", "/bin/sh", user])
        account = pwd.getpwnam(user)
        for folder in (home, f"{home}/runtime", f"{home}/tmp"):
            os.makedirs(folder, mode=0o700)
            os.chown(folder, account.pw_uid, account.pw_gid)

        action_id = ACTION_ID.format(pid=pid)
        with open(args.policy) as f:
            action = f.read()
        action = action.replace("@BREVANE_CLI_INSTALLED@", os.path.realpath(cli))
        action = re.sub(r'<action id="[^"]*">', f'<action id="{action_id}">', action)
        action_file = ACTION_FILE.format(pid=pid)
        undo.add("remove", action_file)
        with open(action_file, "w") as f:
            f.write(action)
        os.chmod(action_file, 0o644)

        # The grant ends with the test, and on its own a quarter of an hour later
        # should the test be killed before it takes the grant away.
        expiry_ms = int((time.time() + 900) * 1000)
        rules_file = RULES_FILE.format(pid=pid)
        undo.add("remove", rules_file)
        with open(rules_file, "w") as f:
            f.write("polkit.addRule(function(action, subject) {\n"
                    f'  if (action.id == "{action_id}" && subject.user == "{user}" && Date.now() < {expiry_ms})\n'
                    "    return polkit.Result.YES;\n"
                    "});\n")
        os.chmod(rules_file, 0o644)

        # Connected first: the X server forgets its access list when its last client
        # goes, as xhost's own connection would be.
        display = window_driver.Display()
        run(["xhost", f"+SI:localuser:{user}"])
        undo.add("run", ["xhost", f"-SI:localuser:{user}"])

        backing = os.path.join(work, "stick.img")
        with open(backing, "wb") as f:
            f.truncate(256 << 20)
        os.chmod(backing, 0o600)
        loop = run(["losetup", "--find", "--show", backing]).stdout.strip()
        undo.add("run", ["losetup", "-d", loop])
        sys_root = os.path.join(work, "sys")
        describe_as_stick(sys_root, os.path.basename(loop))
        hold_lock_as_root(undo, loop, f"{home}/runtime")
        before = device_digest(loop)
        log(f"user {user}, action {action_id}, stick {loop}")

        # A process of the user's, for asking polkit what it would answer that user.
        subject = subprocess.Popen(["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}",
                                    "--init-groups", "sleep", "600"], start_new_session=True)
        undo.end_process(subject.pid)
        wait_until("polkit's grant to the test user", lambda: authorised(action_id, subject.pid), 30, 0.5)

        message_log = os.path.join(home, "boxes.log")
        env = [f"HOME={home}", f"XDG_CONFIG_HOME={home}/.config", f"XDG_RUNTIME_DIR={home}/runtime",
               f"TMPDIR={home}/tmp", f"DISPLAY={os.environ['DISPLAY']}", "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
               "LANG=C.UTF-8", "QT_QPA_PLATFORM=xcb", f"BREVANE_TEST_SYSFS_ROOT={sys_root}",
               f"BREVANE_TEST_MESSAGE_LOG={message_log}"]
        command = ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}", "--init-groups",
                   "env", "-i", *env, window]
        runs = Window(display, command, message_log, undo)
        shots = args.shots

        started = time.monotonic()
        text = runs.write_refused_with(iso, shots)
        # The root writer's own look at the real /sys; a writer run as the user would
        # have found its lock file of the target closed to it.
        if loop not in text or "removable" not in text or NOT_ADMINISTRATOR in text:
            raise RuntimeError(f"granted: the window showed {text!r}, not the root writer's refusal of {loop}")
        log(f"granted: the root writer refused {loop} ({time.monotonic() - started:.1f} s)")

        os.remove(rules_file)
        wait_until("polkit's refusal once the rule has gone", lambda: not authorised(action_id, subject.pid), 30, 0.5)
        started = time.monotonic()
        text = runs.write_refused_with(iso, shots)
        if text != NOT_ADMINISTRATOR:
            raise RuntimeError(f"not granted: the window showed {text!r}, not {NOT_ADMINISTRATOR!r}")
        log(f"not granted: the window said an administrator is needed ({time.monotonic() - started:.1f} s)")

        if device_digest(loop) != before:
            raise RuntimeError(f"{loop} changed")
        log(f"{loop} holds what it held before")
        return 0
    finally:
        undo.run()


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as e:
        log(f"FAILED: {e}")
        sys.exit(1)
