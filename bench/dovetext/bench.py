"""Times the dovetext driver and pandoc on the same DOCX files (see run.sh)."""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SMALL = os.path.join(ROOT, "dovetext", "tests", "fixtures", "pandoc-sample.docx")
WORDS = ("alpha beta gamma delta epsilon zeta theta kappa lambda omicron sigma omega "
         "river stone cloud ember meadow lantern harbor quill parchment orchard").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def big_markdown(target_bytes):
    rng = random.Random(7)
    out, size, section = [], 0, 0
    while size < target_bytes:
        section += 1
        block = [f"## Section {section}\n",
                 f"{sentence(rng, 40)} **{sentence(rng, 3)}** {sentence(rng, 30)} "
                 f"*{sentence(rng, 2)}* [link](https://example.com/{section}).\n",
                 "".join(f"- {sentence(rng, 8)}\n" for _ in range(4)),
                 "".join(f"{i}. {sentence(rng, 8)}\n" for i in range(1, 4)),
                 "| a | b | c |\n|---|---|---|\n" +
                 "".join(f"| {sentence(rng, 3)} | {sentence(rng, 2)} | {sentence(rng, 4)} |\n"
                         for _ in range(3)),
                 f"{sentence(rng, 60)}\n"]
        text = "\n".join(block) + "\n"
        out.append(text)
        size += len(text)
    return "".join(out)


def unpacked_xml(path):
    with zipfile.ZipFile(path) as z:
        return sum(i.file_size for i in z.infolist() if i.filename.endswith((".xml", ".rels")))


def measure(cmd, runs):
    """Median wall seconds and CPU seconds (user + system) of `cmd` over `runs` runs, and
    its peak RSS in KiB."""
    walls, cpus, peaks = [], [], []
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        for _ in range(runs):
            t = time.perf_counter()
            pid = os.posix_spawnp(cmd[0], cmd, os.environ,
                                  file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                                (os.POSIX_SPAWN_DUP2, devnull, 2)])
            _, status, usage = os.wait4(pid, 0)
            walls.append(time.perf_counter() - t)
            if os.waitstatus_to_exitcode(status) != 0:
                raise RuntimeError(f"{cmd} failed")
            cpus.append(usage.ru_utime + usage.ru_stime)
    finally:
        os.close(devnull)
    # A spawned child's ru_maxrss can include the parent's pages from before exec; time(1)
    # forks a small process of its own, so its figure is the command's.
    res = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True)
    peaks.append(int(res.stderr.strip().splitlines()[-1]))
    return statistics.median(walls), statistics.median(cpus), max(peaks)


def main():
    tool = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        md = os.path.join(tmp, "big.md")
        big = os.path.join(tmp, "big.docx")
        with open(md, "w") as f:
            f.write(big_markdown(5 * 1024 * 1024))
        subprocess.run(["pandoc", "-f", "gfm", "-t", "docx", md, "-o", big], check=True)
        ok = True
        floor_wall, _, _ = measure(["/bin/true"], 50)
        print(f"process start floor (/bin/true): {floor_wall * 1000:.2f} ms wall")
        print(f"{'file':<6} {'docx B':>9} {'xml B':>10} {'tool':<9} {'wall ms':>9} {'cpu ms':>9} "
              f"{'peak MiB':>9}")
        for label, path, runs, peer_runs in (("small", SMALL, 50, 10), ("5MB", big, 5, 1)):
            xml = unpacked_xml(path)
            ours = measure([tool, path], runs)
            peer = measure(["pandoc", "-f", "docx", "-t", "gfm", path], peer_runs)
            for name, (wall, cpu, peak) in (("dovetext", ours), ("pandoc", peer)):
                print(f"{label:<6} {os.path.getsize(path):>9} {xml:>10} {name:<9} "
                      f"{wall * 1000:>9.2f} {cpu * 1000:>9.2f} {peak / 1024:>9.1f}")
            wall_x = peer[0] / ours[0]
            net_x = (peer[0] - floor_wall) / max(ours[0] - floor_wall, 1e-4)
            cpu_x = peer[1] / max(ours[1], 1e-4)
            ratio = ours[2] * 1024 / xml
            print(f"{label:<6} speed-up: wall {wall_x:.1f}x, wall less start floor {net_x:.1f}x, "
                  f"cpu {cpu_x:.1f}x (goal >= 20x); peak/xml {ratio:.2f} (goal < 4)")
            if label == "5MB":
                ok = ok and wall_x >= 20 and ratio < 4
        print("goals met" if ok else "GOALS NOT MET")
        return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
