#!/usr/bin/env python3
"""Peak memory of the window and of its writer process while an ISO is written to a
disk image file through the window (the e2e driver types into the real brevane).

    xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/window_memory.py \\
        --brevane build/release/src/ui/brevane --work /tmp/window-memory [--size-mib 2048]

Both figures are VmHWM from /proc/<pid>/status, read every 0.1 s until each process
ends (the peak only grows, so the last reading is the peak). The ISO is the newer
layout with one file of random data making up the size.
"""

import argparse
import os
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import window_driver  # noqa: E402


def peak_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class Watcher:
    """Follows the window and every child it starts until the window ends."""

    def __init__(self, process):
        self.process = process
        self.window = 0
        self.writers = {}
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.process.poll() is None:
            self.window = max(self.window, peak_kib(self.process.pid) or 0)
            for child in children(self.process.pid):
                self.writers[child] = max(self.writers.get(child, 0), peak_kib(child) or 0)
            time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--brevane", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--size-mib", type=int, default=2048)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "tree", "system", "base")
    os.makedirs(tree)
    with open(os.path.join(tree, "VERSION"), "w") as f:
        f.write("Halvern R82.10\n")
    with open(os.path.join(tree, "SETUP"), "w") as f:
        f.write("AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\nPCI_FLAG=no\nANACONDA2_FLAG=yes\n")
    subprocess.run(["dd", "if=/dev/urandom", f"of={os.path.join(work, 'tree', 'system', 'data.bin')}", "bs=1M",
                    f"count={args.size_mib}", "status=none"], check=True)
    iso = os.path.join(work, "release.iso")
    subprocess.run(["xorriso", "-outdev", iso, "-rockridge", "on", "-map", os.path.join(work, "tree"), "/",
                    "-commit"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(os.path.join(work, "tree"))

    home = os.path.join(work, "home")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(os.path.join(home, "tmp"))
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=runtime,
               TMPDIR=os.path.join(home, "tmp"), QT_QPA_PLATFORM="xcb", QT_QPA_PLATFORMTHEME="")
    watched = {}
    image = os.path.join(work, "stick.img")
    started = time.monotonic()
    status = window_driver.write_through_window(
        os.path.abspath(args.brevane), iso, image, env, print,
        on_job=lambda process: watched.setdefault("watcher", Watcher(process)))
    watcher = watched["watcher"]
    watcher.thread.join()
    print(f"ISO {os.path.getsize(iso) / 2**30:.2f} GiB, image {os.path.getsize(image) / 2**30:.2f} GiB, "
          f"{time.monotonic() - started:.1f} s, window exit {status}")
    print(f"window peak (VmHWM): {watcher.window / 1024:.1f} MiB")
    for pid, kib in watcher.writers.items():
        print(f"writer {pid} peak (VmHWM): {kib / 1024:.1f} MiB")
    os.remove(iso)
    os.remove(image)
    return 0 if status == 0 and watcher.writers else 1


if __name__ == "__main__":
    sys.exit(main())
