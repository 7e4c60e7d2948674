#!/usr/bin/env python3
"""quillmar-cli repairing an offline Windows of real size, against the floor of any such repair.

An offline Windows is generated once by bench/hive_generator (a SOFTWARE hive of about 100 MB,
20 users with an NTUSER.DAT of about 10 MB each, lock-down values planted in every hive) and kept
in the build tree under the generator's version, so that later runs reuse it. Each repetition
works on a fresh copy of it and measures, side by side and alternated:

  ours   quillmar-cli fix --offline MOUNT --deep --user all --backup FILE (its exit code must be
         0, and a status afterwards must find nothing)
  floor  bench/hive_floor on the same hives in the same order: each opened for writing through
         hivex, written back whole and closed, and nothing else
  and, for reference only, the floor with every hive opened before the first is written, as
  quillmar-cli must (it reads every hive before it changes any): the part of our time that
  comes from holding them all at once rather than from what we do with them.

CPU time (user + system of the child, which other processes on a shared machine touch less than
wall time) and peak memory (the child's largest resident set). Targets: our CPU time at most
1.3 times the floor's, our peak memory at most 1.5 times the hives' total size. Writes the table,
and SUMMARY rows for ./benchmark's closing table into RESULTS/offline_hives.txt.

  offline_hives.py BUILD_DIR RESULTS_DIR [--repetitions N] [--scale S]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys

CPU_TARGET = 1.3
MEMORY_TARGET = 1.5


def run(command, log):
    """Runs `command`; its exit code, CPU seconds (user + system) and peak RSS in bytes."""
    with open(log, "wb") as out:
        child = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def generated_set(build, scale):
    """The pristine offline Windows for this generator's version, made when missing."""
    generator = os.path.join(build, "bench", "hive_generator")
    version = subprocess.run([generator, "--version"], check=True, capture_output=True,
                             text=True).stdout.strip()
    home = os.path.join(build, "bench", "offline_hives")
    pristine = os.path.join(home, f"v{version}-scale{scale:g}")
    if os.path.isfile(os.path.join(pristine, ".complete")):
        return home, pristine
    # Sets of other versions are of no more use.
    if os.path.isdir(home):
        for name in os.listdir(home):
            if name.startswith("v"):
                shutil.rmtree(os.path.join(home, name), ignore_errors=True)
    making = pristine + ".making"
    shutil.rmtree(making, ignore_errors=True)
    os.makedirs(making)
    print(f"generating the offline Windows (generator version {version}) in {pristine} ...",
          flush=True)
    subprocess.run([generator, making, f"{scale:g}"], check=True)
    open(os.path.join(making, ".complete"), "w").close()
    os.rename(making, pristine)
    return home, pristine


def hives(mount):
    """The hives quillmar-cli opens, in its order: SOFTWARE, then each user's NTUSER.DAT and
    UsrClass.dat, users in the order of their profiles' SIDs."""
    users = sorted(os.listdir(os.path.join(mount, "Users")))
    found = [os.path.join(mount, "Windows", "System32", "config", "SOFTWARE")]
    for user in users:
        home = os.path.join(mount, "Users", user)
        found.append(os.path.join(home, "NTUSER.DAT"))
        classes = os.path.join(home, "AppData", "Local", "Microsoft", "Windows", "UsrClass.dat")
        if os.path.exists(classes):
            found.append(classes)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("results")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    cli = os.path.join(build, "cli", "quillmar-cli")
    floor = os.path.join(build, "bench", "hive_floor")
    home, pristine = generated_set(build, args.scale)
    work = os.path.join(home, "work")
    mount = os.path.join(work, "mount")
    backup = os.path.join(work, "backup.reg")
    total = sum(os.path.getsize(h) for h in hives(pristine))

    def fresh_copy():
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        shutil.copytree(pristine, mount)
        # On the disk, as the hives of a mounted partition are, so that no writing of the copy
        # runs alongside the measured program.
        os.sync()

    ours_cpu, ours_rss, floor_cpu, floor_rss, all_open_cpu = [], [], [], [], []
    problems = []
    order = ["ours", "floor", "all-open"]
    # One round first that is not counted: the memory the programs need is then memory the
    # system has handed out before (in a virtual machine, memory touched for the first time costs
    # the host's work too, and would land on whichever program came first).
    fresh_copy()
    run([cli, "fix", "--offline", mount, "--deep", "--user", "all", "--backup", backup],
        os.path.join(home, "warm-up.log"))
    for rep in range(args.repetitions):
        # Alternated, and each on a copy of the pristine set as fresh as the others'.
        for which in order[rep % 3:] + order[:rep % 3]:
            fresh_copy()
            log = os.path.join(home, f"{which}.log")
            if which == "ours":
                rc, cpu, rss = run([cli, "fix", "--offline", mount, "--deep", "--user", "all",
                                    "--backup", backup], log)
                if rc != 0:
                    problems.append(f"fix exited {rc} (see {log})")
                status_rc, _, _ = run([cli, "status", "--offline", mount, "--user", "all"],
                                      os.path.join(home, "status.log"))
                if status_rc != 0:
                    problems.append(f"status after the fix exited {status_rc}: something is "
                                    f"left (see {os.path.join(home, 'status.log')})")
                ours_cpu.append(cpu)
                ours_rss.append(rss)
            else:
                options = ["--all-open"] if which == "all-open" else []
                rc, cpu, rss = run([floor] + options + hives(mount), log)
                if rc != 0:
                    problems.append(f"hive_floor {' '.join(options)} exited {rc} (see {log})")
                if which == "floor":
                    floor_cpu.append(cpu)
                    floor_rss.append(rss)
                else:
                    all_open_cpu.append(cpu)
            print(f"  repetition {rep + 1} {which:8}: {cpu:.3f} s CPU, {rss / 2**20:.0f} MB peak",
                  flush=True)
    shutil.rmtree(work, ignore_errors=True)

    cpu, base_cpu = statistics.median(ours_cpu), statistics.median(floor_cpu)
    rss, base_rss = statistics.median(ours_rss), statistics.median(floor_rss)
    all_open = statistics.median(all_open_cpu)
    count = len(hives(pristine))
    load = os.getloadavg()
    mb = 2**20
    print(f"\n{count} hives, {total / mb:.0f} MB; median of {args.repetitions} repetitions; "
          f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
    print(f"  {'':28}{'CPU time':>10}{'peak memory':>14}")
    print(f"  {'quillmar-cli fix':28}{cpu:>8.3f} s{rss / mb:>11.0f} MB")
    print(f"  {'floor (open, commit, close)':28}{base_cpu:>8.3f} s{base_rss / mb:>11.0f} MB")
    print(f"  {'ratio':28}{cpu / base_cpu:>9.2f}x{rss / total:>10.2f}x of the hives")
    print(f"  {'floor, all hives open first':28}{all_open:>8.3f} s   (reference: ours is "
          f"{cpu / all_open:.2f}x of it)")
    for p in problems:
        print("PROBLEM: " + p)

    ok = not problems
    rows = [
        (f"offline fix --deep, {count} hives of {total / mb:.0f} MB: CPU (native)",
         f"{cpu:.3f} s", f"floor {base_cpu:.3f} s", f"{cpu / base_cpu:.2f}x",
         f"<= {CPU_TARGET:g}x", ok and cpu <= CPU_TARGET * base_cpu),
        (f"offline fix --deep, {count} hives: peak memory (native)", f"{rss / mb:.0f} MB",
         f"hives {total / mb:.0f} MB", f"{rss / total:.2f}x", f"<= {MEMORY_TARGET:g}x",
         ok and rss <= MEMORY_TARGET * total),
        (f"offline fix --deep vs the floor with every hive open first: CPU (native)",
         f"{cpu:.3f} s", f"{all_open:.3f} s", f"{cpu / all_open:.2f}x", "reference", "(reference)"),
    ]
    os.makedirs(args.results, exist_ok=True)
    with open(os.path.join(args.results, "offline_hives.txt"), "w") as out:
        for measure, ours, base, ratio, target, met in rows:
            verdict = met if isinstance(met, str) else "met" if met else "NOT MET"
            out.write("|".join(["SUMMARY", measure, ours, base, ratio, target, verdict]) + "\n")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
