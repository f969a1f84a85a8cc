#!/usr/bin/env python3
"""Boots a stick made by Brevane in qemu and drives its boot menu.

The stick is made by the stage driver, by `brevane-cli write --image`, or through the
window (`--window`): the real brevane on the X server of $DISPLAY, driven with the
keyboard, writing through its writer process; then its files are compared with those
of the stick `brevane-cli write --image` makes from the same choices.

The stick is made from an image in the newer layout whose /system/kernel is Debian's
current kernel and whose /system/ramdisk.dok is a tiny initramfs: its init prints a
marker line and powers the machine off. The test waits for the boot menu on the serial
console, types "2" and Enter (the first installer entry, console=ttyS0) and expects the
marker within the time bound.

The kernel package is fetched with apt-get download (never installed) and only its
kernel image is kept, in the cache folder, so it is fetched once per build tree.
"""

import argparse
import gzip
import os
import re
import select
import shutil
import subprocess
import sys
import time

MARKER = "BREVANE-E2E: installer ramdisk reached"
MENU = "Available options:"
PROMPT = "boot:"
# The boot loader mirrors its screen on the serial line with cursor movements between
# the characters of a line, so the text is matched with the escape sequences taken out.
ESCAPE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")


def log(text):
    print(f"[boot_test] {text}", flush=True)


def run(command, cwd=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}")
    return result.stdout


def kernel_package():
    """The versioned package that Debian's linux-image-amd64 currently depends on."""
    for attempt in range(2):
        try:
            out = run(["apt-cache", "depends", "linux-image-amd64"])
            for line in out.splitlines():
                line = line.strip()
                if line.startswith("Depends:") and line.split()[1].startswith("linux-image-"):
                    return line.split()[1]
        except RuntimeError:
            pass
        if attempt == 0:
            log("package lists lack the kernel; running apt-get update")
            run(["apt-get", "update", "-qq"])
    raise RuntimeError("cannot tell which linux-image-*-amd64 package is current")


def fetch_kernel(cache):
    """Path of the cached kernel image, downloading its package the first time."""
    kernel = os.path.join(cache, "vmlinuz")
    if os.path.exists(kernel):
        return kernel
    os.makedirs(cache, exist_ok=True)
    package = kernel_package()
    download = os.path.join(cache, "download")
    shutil.rmtree(download, ignore_errors=True)
    os.makedirs(download)
    log(f"fetching {package}")
    try:
        run(["apt-get", "download", package], cwd=download)
    except RuntimeError:
        run(["apt-get", "update", "-qq"])
        run(["apt-get", "download", package], cwd=download)
    debs = [f for f in os.listdir(download) if f.endswith(".deb")]
    if len(debs) != 1:
        raise RuntimeError(f"apt-get download left {debs}")
    # Only the kernel image is needed: the package's modules take hundreds of MB.
    tree = os.path.join(download, "tree")
    os.makedirs(tree)
    deb = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", os.path.join(download, debs[0])], stdout=subprocess.PIPE)
    tar = subprocess.run(["tar", "-x", "-C", tree, "--wildcards", "./boot/vmlinuz-*"], stdin=deb.stdout)
    deb.stdout.close()
    if deb.wait() != 0 or tar.returncode != 0:
        raise RuntimeError(f"cannot unpack the kernel from {debs[0]}")
    images = os.listdir(os.path.join(tree, "boot"))
    if len(images) != 1:
        raise RuntimeError(f"{debs[0]} holds {images}")
    shutil.move(os.path.join(tree, "boot", images[0]), kernel + ".part")
    os.replace(kernel + ".part", kernel)
    with open(os.path.join(cache, "vmlinuz.package"), "w") as f:
        f.write(f"{package} {debs[0]}\n")
    shutil.rmtree(download)
    return kernel


def cpio_newc(entries):
    """A newc cpio archive of (name, mode, data, rdev major, rdev minor) entries, built
    here so that the console device node needs no root rights."""
    out = bytearray()

    def add(ino, name, mode, data=b"", major=0, minor=0):
        name_bytes = name.encode() + b"\0"
        fields = [ino, mode, 0, 0, 1, 0, len(data), 0, 0, major, minor, len(name_bytes), 0]
        out.extend(b"070701" + b"".join(b"%08X" % f for f in fields))
        out.extend(name_bytes)
        out.extend(b"\0" * (-len(out) % 4))
        out.extend(data)
        out.extend(b"\0" * (-len(out) % 4))

    for ino, (name, mode, data, major, minor) in enumerate(entries, start=1):
        add(ino, name, mode, data, major, minor)
    add(0, "TRAILER!!!", 0)
    return bytes(out)


def make_ramdisk(path, busybox):
    init = (
        "#!/bin/busybox sh\n"
        f"/bin/busybox echo '{MARKER}'\n"
        "/bin/busybox poweroff -f\n"
    ).encode()
    with open(busybox, "rb") as f:
        busybox_bytes = f.read()
    entries = [
        ("bin", 0o040755, b"", 0, 0),
        ("dev", 0o040755, b"", 0, 0),
        ("dev/console", 0o020600, b"", 5, 1),
        ("bin/busybox", 0o100755, busybox_bytes, 0, 0),
        ("init", 0o100755, init, 0, 0),
    ]
    with open(path, "wb") as f:
        f.write(gzip.compress(cpio_newc(entries), 9))


def make_iso(work, kernel, busybox):
    tree = os.path.join(work, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    base = os.path.join(tree, "system", "base")
    os.makedirs(base)
    shutil.copyfile(kernel, os.path.join(tree, "system", "kernel"))
    make_ramdisk(os.path.join(tree, "system", "ramdisk.dok"), busybox)
    with open(os.path.join(base, "VERSION"), "w") as f:
        f.write("Halvern R82.10\n")
    with open(os.path.join(base, "SETUP"), "w") as f:
        f.write("AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\nPCI_FLAG=no\nANACONDA2_FLAG=yes\n")
    iso = os.path.join(work, "image.iso")
    if os.path.exists(iso):
        os.remove(iso)
    run(["xorriso", "-outdev", iso, "-rockridge", "on", "-map", tree, "/", "-commit"])
    return iso


def ntfs_files(image, work):
    """Every path on the image's NTFS partition (at 1 MiB), folders with a trailing "/"."""
    part = os.path.join(work, "partition.img")
    run(["dd", f"if={image}", f"of={part}", "bs=1M", "skip=1", "conv=sparse", "status=none"])
    listing = subprocess.run(["ntfsls", "-R", "-F", "-p", "/", part], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, check=True).stdout
    os.remove(part)
    files, prefix = set(), ""
    for line in listing.splitlines():
        # ntfsls remarks on the trailing "/" that -F puts on folder names.
        if not line or line in ("./", "../") or line.startswith("Unnormalized path"):
            continue
        if line.startswith("/") and line.endswith(":"):
            prefix = "" if line == "/:" else line[1:-1] + "/"
            continue
        files.add(prefix + line)
    return files


def make_with_window(args, iso, stick):
    """The stick written through the window; with --cli, checked against the CLI's."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import window_driver

    # A user of its own: no settings, recent lists or running instance from before.
    home = os.path.join(args.work, "home")
    shutil.rmtree(home, ignore_errors=True)
    runtime = os.path.join(home, "runtime")
    temp = os.path.join(home, "tmp")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(temp)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=runtime,
               TMPDIR=temp, QT_QPA_PLATFORM="xcb", QT_QPA_PLATFORMTHEME="")
    status = window_driver.write_through_window(args.window, iso, stick, env, log)
    if status != 0:
        raise RuntimeError(f"the window ended with {status}")
    if not args.cli:
        return
    reference = os.path.join(args.work, "reference.img")
    if os.path.exists(reference):
        os.remove(reference)
    run([args.cli, "write", "--iso", iso, "--image", reference, "--yes", "--boot-option", "1"])
    made, expected = ntfs_files(stick, args.work), ntfs_files(reference, args.work)
    os.remove(reference)
    if made != expected:
        raise RuntimeError(f"the sticks differ: only the window's has {sorted(made - expected)}, "
                           f"only the CLI's has {sorted(expected - made)}")
    log(f"the window's stick holds the same {len(made)} files and folders as the CLI's")


class Console:
    """qemu's serial console on its standard input and output."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.raw = ""
        self.text = ""

    def wait_for(self, needle, deadline, since=0):
        """Reads until needle shows after position since; its end, or -1 at the deadline
        or when qemu ends first."""
        fd = self.process.stdout.fileno()
        while True:
            found = self.text.find(needle, since)
            if found >= 0:
                return found + len(needle)
            left = deadline - time.monotonic()
            if left <= 0:
                return -1
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                return -1
            sys.stdout.write(chunk.decode("latin-1"))
            sys.stdout.flush()
            self.raw += chunk.decode("latin-1")
            self.text = ESCAPE.sub("", self.raw)

    def type(self, keys):
        self.process.stdin.write(keys.encode())
        self.process.stdin.flush()

    def ended_by(self, deadline):
        try:
            self.process.wait(timeout=max(0, deadline - time.monotonic()))
            return True
        except subprocess.TimeoutExpired:
            return False

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--make-stick", help="the stage driver that makes the stick")
    parser.add_argument("--cli", help="brevane-cli: make the stick with `write --image` instead")
    parser.add_argument("--boot-option", type=int, default=1,
                        help="with --cli: the menu entry to make the default; then Enter boots it")
    parser.add_argument("--window", help="brevane: make the stick through the window, on $DISPLAY")
    parser.add_argument("--write-arg", action="append", default=[], help="with --cli: one more argument of write")
    parser.add_argument("--stick", help="where to make the stick image (default: in the work folder)")
    parser.add_argument("--work", required=True)
    parser.add_argument("--cache", required=True)
    parser.add_argument("--busybox", default="/bin/busybox")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()

    tools = ["qemu-system-x86_64", "xorriso", "apt-get", "dpkg-deb"] + (["xwininfo", "ntfsls"] if args.window else [])
    for tool in tools:
        if shutil.which(tool) is None:
            log(f"{tool} is missing (scripts/setup.sh installs it)")
            return 1
    os.makedirs(args.work, exist_ok=True)
    kernel = fetch_kernel(args.cache)
    iso = make_iso(args.work, kernel, args.busybox)
    stick = args.stick or os.path.join(args.work, "stick.img")
    if os.path.exists(stick):
        os.remove(stick)
    started = time.monotonic()
    if args.window:
        make_with_window(args, iso, stick)
    elif args.cli:
        print(run([args.cli, "write", "--iso", iso, "--image", stick, "--yes",
                   "--boot-option", str(args.boot_option)] + args.write_arg), end="")
    else:
        print(run([args.make_stick, iso, stick, str(128 << 20)]), end="")
    log(f"stick made in {time.monotonic() - started:.1f} s")

    command = ["qemu-system-x86_64", "-m", "512", "-nographic", "-no-reboot",
               "-drive", f"file={stick},format=raw"]
    log(" ".join(command))
    started = time.monotonic()
    deadline = started + args.timeout
    console = Console(command)
    try:
        menu = console.wait_for(MENU, deadline)
        if menu < 0:
            log("FAIL: the boot menu did not show")
            return 1
        log(f"menu after {time.monotonic() - started:.1f} s")
        # The menu reads the keyboard once it prompts; a moment's grace when the prompt
        # text is not seen.
        console.wait_for(PROMPT, min(deadline, time.monotonic() + 5), menu)
        # The written default entry boots with a bare Enter; otherwise choose the
        # first installer entry by its number.
        console.type("\r" if args.cli and not args.window and args.boot_option != 1 else "2\r")
        if console.wait_for(MARKER, deadline, menu) < 0:
            log("FAIL: the ramdisk's marker did not show")
            return 1
        log(f"marker after {time.monotonic() - started:.1f} s")
        if not console.ended_by(min(deadline, time.monotonic() + 30)):
            log("FAIL: the machine did not power off")
            return 1
        log(f"powered off after {time.monotonic() - started:.1f} s")
        return 0
    finally:
        console.stop()


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as error:
        log(f"FAIL: {error}")
        sys.exit(1)
